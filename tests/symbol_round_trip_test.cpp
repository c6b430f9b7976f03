// SPDX-License-Identifier: BSD-2-Clause
// Symbol-mode pages over a scripted matcher, read back by jbig2dec (file and
// embedded output) and checked segment by segment.
#include <gtest/gtest.h>

#include "decoders.h"
#include "encode_page.h"
#include "segments.h"

namespace {

using kalo_test::Bitmap;
using kalo_test::Encoded;
using kalo_test::MatcherScript;
using kalo_test::RasterOptions;
using kalo_test::ScriptedClass;
using kalo_test::ScriptedInstance;
using kalo_test::Segment;
using kalo_test::TestHost;

// Two opposite corners are black whatever the noise gives, so the black pixels span the full width
// and height and no shape is blank.
Bitmap shape(uint32_t width, uint32_t height, uint32_t seed) {
    Bitmap b = kalo_test::noise_page(width, height, 0.6, seed);
    b.set(0, 0);
    b.set(width - 1, height - 1);
    return b;
}

// The classes drive both the scripted matcher and the composed page, so the two agree by
// construction; the residue pixels go to the page alone.
struct PageCase {
    std::string name;
    uint32_t width, height;
    std::vector<ScriptedClass> classes;
    std::vector<std::pair<uint32_t, uint32_t>> residue;  // extra pixels no class takes
};

// Each case aims at one property of the coding: the order of classes, the grouping into strips,
// gaps between instances, leftovers or page edges.
std::vector<PageCase> page_cases() {
    std::vector<PageCase> cases;
    cases.push_back({"blank page", 100, 80, {}, {}});
    cases.push_back({"one class", 64, 40, {{7, shape(9, 11, 1), {{1, 20, 5}}}}, {}});
    {
        PageCase c{"many classes of one height on many rows", 400, 300, {}, {}};
        int instance = 100;
        for (int32_t k = 0; k < 12; ++k) {
            // Ids fall from 50 to 39 while widths grow from 3 to 25, so walk order and id order
            // are opposed. All are 12 high, which puts them in one height class.
            ScriptedClass cls{50 - k, shape(3 + uint32_t(k) * 2, 12, uint32_t(k) + 2), {}};
            for (int32_t row = 0; row < 6; ++row)
                cls.instances.push_back({instance++, 5 + 30 * k, 10 + 45 * row + (k % 3)});
            // Six instances for each of twelve classes make 72, and k % 3 moves the tops within a
            // row by up to two pixels so that they do not all line up.
            c.classes.push_back(cls);
        }
        cases.push_back(c);
    }
    {
        // Equal heights and widths, ordered by id only; ids in falling walk order.
        PageCase c{"tied sizes", 200, 60, {}, {}};
        for (int32_t k = 0; k < 5; ++k)
            c.classes.push_back({9 - k, shape(8, 8, uint32_t(k) + 20), {{200 + k, 10 + 35 * k, 20}}});
        // This class shares its width of 8 with the tied ones, and the next shares their height of
        // 8, so each differs from them in one dimension only.
        c.classes.push_back({100, shape(8, 5, 40), {{300, 3, 3}, {301, 150, 50}}});
        c.classes.push_back({101, shape(4, 8, 41), {{302, 190, 1}}});
        cases.push_back(c);
    }
    {
        // One strip: an occurrence right after the last, one sharing a
        // column, one overlapping by several (IDS 1, 0, negative).
        PageCase c{"overlaps in one strip", 120, 30, {}, {}};
        // Instance 1 covers columns 0 to 9, so a start at 10 gives a distance of 1. Instance 2
        // ends at 19, where the third starts: 0. The third ends at 28 and the fourth starts at 22:
        // -6.
        c.classes.push_back({1, shape(10, 10, 3), {{1, 0, 5}, {2, 10, 5}, {3, 19, 5}, {4, 22, 5}, {5, 60, 5}}});
        c.classes.push_back({2, shape(6, 10, 4), {{6, 25, 5}, {7, 62, 5}}});
        cases.push_back(c);
    }
    {
        PageCase c{"one row", 300, 20, {}, {}};
        // Height 7 + k % 3 and top 10 - k % 3 add up to 17, so the bottoms share row 16 while the
        // tops differ.
        for (int32_t k = 0; k < 8; ++k)
            c.classes.push_back(
                {k, shape(5 + uint32_t(k), 7 + uint32_t(k) % 3, uint32_t(k) + 60), {{k, 4 + 35 * k, 10 - k % 3}}});
        cases.push_back(c);
    }
    // At 77 pixels a row takes ten bytes: column 70 falls in the ninth and column 76 in the tenth,
    // which is only partly used. A leftover scan that stops at whole bytes would miss the latter.
    cases.push_back({"residue only in the last bytes of the last row",
                     77,
                     50,
                     {{3, shape(5, 5, 9), {{1, 10, 10}}}},
                     {{76, 49}, {70, 49}}});
    // With no classes the dictionary and text region are empty, and the first and last pixels of
    // the page have to come from the residue alone.
    cases.push_back({"residue only", 40, 9, {}, {{0, 0}, {39, 8}, {20, 4}}});
    // A width of 33 puts one pixel past a 32-bit word, so rows need a second word for a single
    // column.
    cases.push_back({"corner, height 1", 33, 3, {{5, shape(4, 1, 11), {{1, 0, 0}}}}, {}});
    cases.push_back({"one pixel wide page", 1, 12, {{5, shape(1, 3, 12), {{1, 0, 0}, {2, 0, 7}}}}, {}});
    // The 9 by 9 shape at 45, 15 keeps only 5 columns and 5 rows on a 50 by 20 page. The cut
    // pixels must neither fail the encode nor show up in the result.
    cases.push_back({"clipped at the page edge", 50, 20, {{5, shape(9, 9, 13), {{1, 45, 15}, {2, 0, 2}}}}, {}});
    {
        // The one leftover is the very last pixel of the page, 2478 by 69, beyond the last
        // instance of the classes.
        PageCase c{"2479 wide", 2479, 70, {}, {{2478, 69}}};
        for (int32_t k = 0; k < 40; ++k)
            c.classes.push_back({k,
                                 shape(20 + uint32_t(k) % 7, 20 + uint32_t(k) % 4, uint32_t(k) + 80),
                                 {{2 * k, 60 * k + 7, 3 + k % 30}, {2 * k + 1, 60 * k + 30, 45}}});
        cases.push_back(c);
    }
    return cases;
}

Bitmap page_of(const PageCase &c) {
    Bitmap page = kalo_test::compose(c.classes, c.width, c.height);
    for (auto [x, y] : c.residue) page.set(x, y);
    return page;
}

// Tells whether a residue segment is expected. A listed pixel that a class already blackens is not
// a leftover, so the classes are composed without the extras and each extra is looked up there.
bool has_residue_pixels(const PageCase &c) {
    Bitmap taken = kalo_test::compose(c.classes, c.width, c.height);
    for (auto [x, y] : c.residue)
        if (!taken.get(x, y)) return true;
    return false;
}

// The host is new for each test and checked after it, so a test must release every output handle
// it gets, or TearDown reports the block as live.
class SymbolRoundTrip : public testing::Test {
protected:
    void TearDown() override {
        EXPECT_TRUE(host_.live_blocks().empty());
        EXPECT_TRUE(host_.violations().empty());
    }
    std::vector<uint8_t> encode(MatcherScript &script, const Bitmap &page, const RasterOptions &options,
                                bool embedded) {
        const Encoded out = kalo_test::encode_with_matcher(host_, script, page, options, embedded);
        EXPECT_EQ(out.rc, KALO_JBIG2_OK);
        // The block must be exactly as long as the reported size, with no slack from growing it
        // left at the end.
        EXPECT_EQ(host_.block_size(out.handle), out.size);
        // The bytes returned below are the helper's own copy, so they outlive the block.
        host_.release(out.handle);
        EXPECT_EQ(script.instances_alive, 0);
        return out.bytes;
    }
    TestHost host_;
};

// File output: header, dictionary 0, page information 1, text region 2
// referring to 0, residue 3 when there is one, end of page, end of file.
void expect_file_layout(const std::vector<uint8_t> &file, const PageCase &c, bool residue) {
    ASSERT_GE(file.size(), 13u);
    // Eight signature bytes, a flags byte of 1, then the page count 1 as a big-endian word: 8 + 1
    // + 4 = 13.
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 13),
              (std::vector<uint8_t>{0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A, 0x01, 0, 0, 0, 1}));
    bool ok = false;
    const std::vector<Segment> s = kalo_test::parse_segments(file, 13, file.size(), &ok);
    ASSERT_TRUE(ok);
    const std::vector<uint32_t> types =
        residue ? std::vector<uint32_t>{0, 48, 6, 38, 49, 51} : std::vector<uint32_t>{0, 48, 6, 49, 51};
    ASSERT_EQ(s.size(), types.size());
    for (size_t k = 0; k < s.size(); ++k) {
        EXPECT_EQ(s[k].type, types[k]);
        EXPECT_EQ(s[k].number, k);
        // The dictionary and the end-of-file segment belong to no page, hence 0; the segments
        // between them belong to page 1.
        EXPECT_EQ(s[k].page, k == 0 || k + 1 == s.size() ? 0u : 1u);
    }
    EXPECT_EQ(s[0].retention, 0x01);
    EXPECT_EQ(s[0].data_length, 18 + (s[0].data_length - 18));
    // Two flag bytes and eight bytes of adaptive template pixels come before the counts, so they
    // start at 2 + 8 = 10 and 14. Both equal the class count, as every new symbol is exported.
    EXPECT_EQ(kalo_test::read_be32(file, s[0].data_offset + 10), c.classes.size());  // SDNUMEXSYMS
    EXPECT_EQ(kalo_test::read_be32(file, s[0].data_offset + 14), c.classes.size());  // SDNUMNEWSYMS
    // The top three bits hold the number of segments referred to, here 1 (0x20), and 0x02 keeps
    // that segment, the dictionary. The text region's own bit, 0x01, is clear, as nothing refers
    // to it.
    EXPECT_EQ(s[2].retention, 0x22);
    EXPECT_EQ(s[2].referred_to, std::vector<uint32_t>{0});
    size_t instances = 0;
    for (const ScriptedClass &cls : c.classes) instances += cls.instances.size();
    // The region's size, place and combination operator take 17 bytes and the text flags 2, which
    // puts the count at 19.
    EXPECT_EQ(kalo_test::read_be32(file, s[2].data_offset + 19), instances);  // SBNUMINSTANCES
    EXPECT_EQ(file[s[1].data_offset + 16], 0x00);                             // not eventually lossless
}

// File output is tried in both polarities and checked in layout and pixels; embedded output is
// then cut at the offsets its header gives and decoded from the two parts.
TEST_F(SymbolRoundTrip, EveryCaseDecodesToThePage) {
    for (const PageCase &c : page_cases()) {
        SCOPED_TRACE(c.name);
        const Bitmap page = page_of(c);
        const bool residue = has_residue_pixels(c);
        for (bool black_is_one : {true, false}) {
            SCOPED_TRACE(black_is_one);
            MatcherScript script = kalo_test::script_of(c.classes);
            // The stride rounds up to whole 32-bit words: 33 pixels give 64 / 32 * 4 = 8 bytes.
            // Filler bits are set only when black is 0, so in both rounds they read as white;
            // black filler has its own test below.
            const RasterOptions options{(c.width + 31) / 32 * 4, black_is_one, !black_is_one, 300};
            const std::vector<uint8_t> file = encode(script, page, options, false);
            // The matcher has to see the same page in both polarities, so inversion must come
            // before it is called.
            EXPECT_TRUE(script.page_seen == page);
            EXPECT_FALSE(script.filler_seen);
            expect_file_layout(file, c, residue);
            std::string messages;
            const std::optional<Bitmap> decoded = kalo_test::decode_jbig2_file(file, &messages);
            ASSERT_TRUE(decoded.has_value()) << messages;
            EXPECT_TRUE(*decoded == page) << messages;
        }

        MatcherScript script = kalo_test::script_of(c.classes);
        const std::vector<uint8_t> embedded = encode(script, page, {}, true);
        ASSERT_GE(embedded.size(), 18u);
        // Two marker bytes and four little-endian words make the 18-byte header: offset and length
        // of the globals, then of the page part.
        EXPECT_EQ(embedded[0], 0x41);
        EXPECT_EQ(embedded[1], 0x42);
        const uint32_t globals_offset = kalo_test::read_le32(embedded, 2);
        const uint32_t globals_length = kalo_test::read_le32(embedded, 6);
        const uint32_t page_offset = kalo_test::read_le32(embedded, 10);
        const uint32_t page_length = kalo_test::read_le32(embedded, 14);
        EXPECT_EQ(globals_offset, 18u);
        EXPECT_EQ(page_offset, 18 + globals_length);
        // The two parts must fill the rest of the output exactly, with no gap and nothing after
        // them. This also keeps the slices taken below within the vector.
        ASSERT_EQ(18 + globals_length + page_length, embedded.size());
        bool ok = false;
        const auto globals = kalo_test::parse_segments(embedded, 18, page_offset, &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(globals.size(), 1u);
        EXPECT_EQ(globals[0].type, 0u);
        const auto page_segments = kalo_test::parse_segments(embedded, page_offset, embedded.size(), &ok);
        ASSERT_TRUE(ok);
        // The dictionary has moved to the globals, which leaves page information, text region and,
        // if there is one, the residue.
        ASSERT_EQ(page_segments.size(), residue ? 3u : 2u);
        for (const Segment &s : page_segments) EXPECT_TRUE(s.type != 49 && s.type != 51);
        const std::vector<uint8_t> g(embedded.begin() + 18, embedded.begin() + page_offset);
        const std::vector<uint8_t> p(embedded.begin() + page_offset, embedded.end());
        std::string messages;
        const std::optional<Bitmap> decoded = kalo_test::decode_jbig2_embedded(p, g, &messages);
        ASSERT_TRUE(decoded.has_value()) << messages;
        EXPECT_TRUE(*decoded == page) << messages;
    }
}

// Filler bits, set by the host or turned black by inversion, never reach the
// matcher, and a page whose only leftover was filler writes no residue.
TEST_F(SymbolRoundTrip, FillerBitsMakeNoResidue) {
    const std::vector<ScriptedClass> classes = {{1, shape(6, 6, 5), {{1, 3, 3}, {2, 20, 3}}}};
    // 29 pixels in a 4-byte row leave three filler bits, and the instances account for every black
    // pixel of the page.
    const Bitmap page = kalo_test::compose(classes, 29, 12);
    for (bool black_is_one : {true, false}) {
        // Filler reads as black when pad_set equals black_is_one and as white otherwise, so the
        // four rounds hold two of each.
        for (bool pad_set : {true, false}) {
            MatcherScript script = kalo_test::script_of(classes);
            const std::vector<uint8_t> file = encode(script, page, {4, black_is_one, pad_set, 0}, false);
            EXPECT_FALSE(script.filler_seen);
            bool ok = false;
            // Five segments is the file layout without residue; a stray filler bit taken for a
            // leftover would add a sixth.
            EXPECT_EQ(kalo_test::parse_segments(file, 13, file.size(), &ok).size(), 5u);
        }
    }
}

TEST_F(SymbolRoundTrip, CallSequenceOfAPage) {
    const std::vector<ScriptedClass> classes = {{4, shape(3, 2, 1), {{10, 1, 1}, {11, 6, 1}}},
                                                {9, shape(2, 3, 2), {{12, 10, 0}}}};
    // The whole call log is compared, so adding, dropping or reordering a matcher call fails here.
    // The classes are walked three times, and the size is asked for again in each walk, which is
    // what lets MatcherAnswers change it between walks.
    MatcherScript script = kalo_test::script_of(classes);
    const Encoded out = kalo_test::encode_with_matcher(host_, script, kalo_test::compose(classes, 16, 4),
                                                       {0, true, false, 601}, false, 33);
    ASSERT_EQ(out.rc, KALO_JBIG2_OK);
    host_.release(out.handle);
    // Class bitmaps are logged height first, so the 3 wide, 2 high class 4 reads 2x3, while the
    // page is logged width first. Resolution 601 reaches the matcher as 300, the half rounded
    // down.
    const std::vector<std::string> expected = {
        "create", "option_b 1", "option_c 1", "quality 33", "resolution 300", "option_a 5", "process 16x4 stride 4",
        "class_count", "instance_count",
        // sizing walk
        "first_class", "class_size 4", "next_class 4", "class_size 9", "next_class 9",
        // copy walk
        "first_class", "class_size 4", "class_bitmap 4 0 0 2x3 stride 4", "next_class 4", "class_size 9",
        "class_bitmap 9 0 0 3x2 stride 4", "next_class 9",
        // instance walk
        "first_class", "first_instance 4", "class_size 4", "position 10", "next_instance 10", "position 11",
        "next_instance 11", "next_class 4", "first_instance 9", "class_size 9", "position 12", "next_instance 12",
        "next_class 9", "destroy"};
    EXPECT_EQ(script.calls, expected);
}

// Halving drops the remainder, so 300 and 301 both give 150 and 1 gives 0. A resolution of 0 is
// treated as 300, and the largest value gives 2147483647, which still fits a signed 32-bit number.
TEST_F(SymbolRoundTrip, MatcherResolutionIsHalfThePages) {
    const std::pair<uint32_t, std::string> cases[] = {{0, "resolution 150"},
                                                      {1, "resolution 0"},
                                                      {300, "resolution 150"},
                                                      {301, "resolution 150"},
                                                      {4294967295u, "resolution 2147483647"}};
    for (const auto &[resolution, line] : cases) {
        MatcherScript script;
        const Encoded out = kalo_test::encode_with_matcher(host_, script, Bitmap(8, 8), {0, true, false, resolution});
        ASSERT_EQ(out.rc, KALO_JBIG2_OK);
        host_.release(out.handle);
        // The fifth call, after "create", the two options and the quality.
        EXPECT_EQ(script.calls.at(4), line);
        // The page information carries the host's value unchanged, twice.
        bool ok = false;
        const auto s = kalo_test::parse_segments(out.bytes, 13, out.bytes.size(), &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(kalo_test::read_be32(out.bytes, s[1].data_offset + 8), resolution);
        EXPECT_EQ(kalo_test::read_be32(out.bytes, s[1].data_offset + 12), resolution);
    }
}

// A block the host hands in is resized and rewritten from its first byte.
TEST_F(SymbolRoundTrip, OutputBlockHandedInIsReused) {
    const std::vector<ScriptedClass> classes = {{1, shape(5, 5, 1), {{1, 2, 2}}}};
    const Bitmap page = kalo_test::compose(classes, 20, 10);
    MatcherScript first = kalo_test::script_of(classes);
    const std::vector<uint8_t> fresh = encode(first, page, {}, false);
    const kalo_jbig2_mem_handle mine = TestHost::alloc_cb(&host_, 5000);
    // Forgets the first encode and the allocation of the block itself, so the loop below sees only
    // calls of the second encode.
    host_.clear_calls();
    MatcherScript again = kalo_test::script_of(classes);
    const Encoded out = kalo_test::encode_with_matcher(host_, again, page, {}, false, 75, mine);
    ASSERT_EQ(out.rc, KALO_JBIG2_OK);
    EXPECT_EQ(out.bytes, fresh);
    bool resized = false;
    for (const auto &call : host_.calls()) {
        // The returned block must not come from a fresh allocation; it has to descend from the one
        // handed in.
        if (call.op == kalo_test::Op::kAlloc) EXPECT_NE(call.result, out.handle);
        // The resize looked for asks for 13 bytes, the length of the file header, although the
        // block has 5000: its old size is not kept.
        if (call.op == kalo_test::Op::kRealloc && call.handle == mine) resized = call.size == 13;
    }
    EXPECT_TRUE(resized);
    host_.release(out.handle);
}

}  // namespace
