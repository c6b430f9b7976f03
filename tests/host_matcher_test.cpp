// SPDX-License-Identifier: BSD-2-Clause
// The reference matcher: its answers agree with its counts, it takes exactly
// the pixels of its instances, quality 255 is lossless through a decoder,
// and no page makes it read or write outside what it is given.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "decoders.h"
#include "kalo_jbig2_host.h"
#include "pages.h"

namespace {

using kalo_test::Bitmap;

// Drives the matcher's function table directly and checks that what it reports, page by page, adds
// up to the page it was given. The central path is walk_matcher: it hands a raster to
// process_page, reads what is left of that raster as the residue, then walks classes and their
// instances to redraw what was taken out. Tests combine the two halves, or compare them between
// runs with and without a shared workspace. round_trip covers the same matcher from outside,
// through encoder and decoder. The remaining tests pin down the options record and the comparison
// of two bitmaps supplied by the caller.
struct Walked {
    // Pixels still black in the raster after process_page, so the ones no instance accounts for.
    Bitmap residue;
    Bitmap placed;  // every class bitmap ORed in at its instances
    // As the matcher reports them; walk_matcher compares them with what it meets on its walk.
    uint32_t classes = 0, instances = 0;
};

// Runs the matcher on `page` as the encoder would, checking every answer.
Walked walk_matcher(const Bitmap &page, uint32_t quality, uint32_t stride,
                    kalo_jbig2_host_workspace *workspace = nullptr) {
    const kalo_jbig2_matcher_table &m = *kalo_jbig2_host_matcher();
    // A copy of its own for each walk, since process_page edits the raster in place and the
    // residue is read back from it.
    std::vector<uint8_t> bits = kalo_test::host_raster(page, stride, true, false);
    void *instance = m.create_instance(nullptr, workspace, nullptr);
    EXPECT_NE(instance, nullptr);
    // Every setting goes in before process_page, which does the matching; the queries further down
    // only read its results.
    m.set_option_b(instance, 1);
    m.set_option_c(instance, 1);
    m.set_quality(instance, quality);
    m.set_resolution(instance, 150);
    m.set_option_a(instance, 5);
    EXPECT_GE(m.process_page(instance, bits.data(), page.height, page.width, stride), 0);
    Walked w;
    m.class_count(instance, &w.classes);
    m.instance_count(instance, &w.instances);
    w.residue = Bitmap(page.width, page.height);
    // Rows are stride bytes apart with the leftmost pixel in the top bit: x = 10 is byte 1, bit 5.
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x)
            if ((bits[size_t{y} * stride + x / 8] >> (7 - x % 8)) & 1) w.residue.set(x, y);
    w.placed = Bitmap(page.width, page.height);
    // The instance set spans all classes, so an instance listed under two classes fails just as a
    // repeated one does.
    std::set<int32_t> class_ids, instance_ids;
    uint32_t walked_instances = 0;
    // A negative id ends the class walk; the instance walk below ends at exactly -1.
    for (int32_t id = m.first_class(instance); id >= 0; id = m.next_class(instance, id)) {
        EXPECT_TRUE(class_ids.insert(id).second);
        int32_t h = 0, wd = 0;
        m.get_class_size(instance, id, &h, &wd);
        EXPECT_GT(h, 0);
        EXPECT_GT(wd, 0);
        // Rows are padded to whole 32-bit words: a width of 33 gives 64 / 32 * 4 = 8 bytes.
        const int32_t row = (wd + 31) / 32 * 4;
        std::vector<uint8_t> bitmap(size_t(row) * size_t(h), 0);  // exactly what the encoder gives
        m.get_class_bitmap(instance, id, 0, 0, bitmap.data(), h, wd, row);
        for (int32_t inst = m.first_instance(instance, id); inst != -1; inst = m.next_instance(instance, inst)) {
            EXPECT_TRUE(instance_ids.insert(inst).second);
            ++walked_instances;
            // Starting at -1 makes a position that was never written fail the two checks below.
            int32_t x = -1, y = -1;
            m.get_instance_position(instance, inst, &x, &y);
            EXPECT_GE(x, 0);
            EXPECT_GE(y, 0);
            for (int32_t j = 0; j < h; ++j)
                for (int32_t i = 0; i < wd; ++i) {
                    if (!((bitmap[size_t(j) * size_t(row) + size_t(i) / 8] >> (7 - i % 8)) & 1)) continue;
                    // A class bitmap may reach past the right or bottom edge of the page when its
                    // instance matched it only roughly; that part is dropped, not drawn. The sum
                    // is 64-bit so it cannot wrap.
                    const int64_t px = x + i, py = y + j;
                    if (px < page.width && py < page.height) w.placed.set(uint32_t(px), uint32_t(py));
                }
        }
    }
    // The sizes the matcher reports must equal the number of distinct classes and of instances the
    // walk reached.
    EXPECT_EQ(class_ids.size(), w.classes);
    EXPECT_EQ(walked_instances, w.instances);
    m.destroy_instance(instance);
    return w;
}

// Both bitmaps must have the same dimensions, since the loop runs over the rows of the first and
// indexes the second alike.
Bitmap or_of(const Bitmap &a, const Bitmap &b) {
    Bitmap out = a;
    for (size_t k = 0; k < out.rows.size(); ++k) out.rows[k] |= b.rows[k];
    return out;
}

const Bitmap &book_page() {
    // Rendered once, at first use, and kept for the whole run; a generated page of glyph shapes
    // stands in when rendering gives nothing.
    static const Bitmap page = [] {
        auto p = kalo_test::render_postscript(std::string(KALO_BENCH_PAGES) + "/book_page.ps", 300);
        return p ? *p : kalo_test::glyph_page(2479, 3508);
    }();
    return page;
}

TEST(HostMatcher, LosslessTakesExactlyItsInstances) {
    const Bitmap pages[] = {kalo_test::glyph_page(300, 200), kalo_test::noise_page(200, 90, 0.1, 4), book_page()};
    for (const Bitmap &page : pages) {
        SCOPED_TRACE(page.width);
        const Walked w = walk_matcher(page, 255, (page.width + 31) / 32 * 4);
        EXPECT_GT(w.classes, 0u);
        // Together the two checks make an exact partition: the OR shows that no pixel was lost or
        // invented, the AND that none is both left in the residue and drawn by an instance.
        EXPECT_TRUE(or_of(w.residue, w.placed) == page);
        for (size_t k = 0; k < page.rows.size(); ++k) EXPECT_EQ(w.residue.rows[k] & w.placed.rows[k], 0) << k;
    }
}

TEST(HostMatcher, PagesAtTheEdges) {
    struct Case {
        const char *name;
        Bitmap page;
        // In bytes, from the bare minimum (1 for a single column) to far more than needed (64 for
        // 77 pixels, which fit in 10).
        uint32_t stride;
    };
    const Case cases[] = {
        {"1x1 black", kalo_test::black_page(1, 1), 1},
        {"1x1 white", kalo_test::white_page(1, 1), 4},
        {"one column", kalo_test::noise_page(1, 50, 0.5, 2), 1},
        {"one row", kalo_test::noise_page(77, 1, 0.5, 3), 64},
        {"all black, one component over everything", kalo_test::black_page(300, 200), 40},
        {"dense noise", kalo_test::noise_page(130, 60, 0.7, 5), 20},
    };
    for (const Case &c : cases) {
        for (uint32_t quality : {0u, 75u, 255u}) {
            SCOPED_TRACE(testing::Message() << c.name << " q" << quality);
            const Walked w = walk_matcher(c.page, quality, c.stride);
            // Below 255 a class bitmap may differ from its instances, so only the checks inside
            // walk_matcher apply there.
            if (quality == 255) EXPECT_TRUE(or_of(w.residue, w.placed) == c.page);
        }
    }
}

// One workspace through pages of every size in turn, large after small and
// small after large: each page's answers are those of a matcher of its own.
TEST(HostMatcher, AWorkspaceChangesNoAnswer) {
    const Bitmap pages[] = {book_page(),
                            kalo_test::black_page(1, 1),
                            kalo_test::glyph_page(300, 200),
                            kalo_test::noise_page(130, 60, 0.7, 5),
                            book_page(),
                            kalo_test::white_page(9, 9),
                            kalo_test::black_page(300, 200)};
    // Outlives every matcher that borrows it: walk_matcher destroys its instance before returning.
    // It also carries over from the first quality to the second.
    kalo_jbig2_host_workspace *workspace = kalo_jbig2_host_workspace_create();
    ASSERT_NE(workspace, nullptr);
    for (uint32_t quality : {255u, 75u}) {
        for (const Bitmap &page : pages) {
            SCOPED_TRACE(testing::Message() << page.width << "x" << page.height << " q" << quality);
            const uint32_t stride = (page.width + 31) / 32 * 4;
            const Walked alone = walk_matcher(page, quality, stride);
            // The run without a workspace is the reference; the ids may differ, as only counts and
            // pixels are compared.
            const Walked shared = walk_matcher(page, quality, stride, workspace);
            EXPECT_EQ(shared.classes, alone.classes);
            EXPECT_EQ(shared.instances, alone.instances);
            EXPECT_TRUE(shared.residue == alone.residue);
            EXPECT_TRUE(shared.placed == alone.placed);
        }
    }
    kalo_jbig2_host_workspace_destroy(workspace);
    // Destroying a null workspace has to be accepted.
    kalo_jbig2_host_workspace_destroy(nullptr);
}

// The whole path over the host library: heap memory, our matcher, jbig2dec.
std::optional<Bitmap> round_trip(const Bitmap &page, uint32_t quality, bool black_is_one, uint32_t bpr,
                                 uint32_t *size = nullptr) {
    kalo_jbig2_encoder *e = kalo_jbig2_host_create_encoder(nullptr);
    EXPECT_NE(e, nullptr);
    EXPECT_EQ(kalo_jbig2_enc_set_param_quality_factor(e, quality), KALO_JBIG2_OK);
    const std::vector<uint8_t> raster = kalo_test::host_raster(page, bpr, black_is_one, !black_is_one);
    kalo_jbig2_mem_handle out = 0;
    uint32_t bytes = 0;
    const kalo_jbig2_result rc = kalo_jbig2_enc_img_compress_bw(e, page.height, page.width, bpr, 300,
                                                                black_is_one ? 1 : 0, raster.data(), &out, &bytes);
    // The encoder goes before its output is read: the output block belongs to the host and is
    // freed separately below.
    kalo_jbig2_enc_destroy(e);
    EXPECT_EQ(rc, KALO_JBIG2_OK);
    std::optional<Bitmap> decoded;
    if (rc == KALO_JBIG2_OK) {
        // The bytes are copied into a vector, so decoding finishes before the block is freed.
        const uint8_t *p = kalo_jbig2_host_output_bytes(out);
        decoded = kalo_test::decode_jbig2_file(std::vector<uint8_t>(p, p + bytes));
    }
    kalo_jbig2_host_free_output(out);
    if (size != nullptr) *size = bytes;
    return decoded;
}

TEST(HostMatcher, QualityTwoFiftyFiveIsLossless) {
    std::vector<kalo_test::NamedPage> pages = kalo_test::page_table();
    pages.push_back({"book page", book_page()});
    Bitmap dots(601, 400);  // a halftone-like screen: 26 800 one-pixel marks
    // Marks stand 3 pixels apart, so none touch and each is a component of its own. The 134 rows
    // alternate between 201 and 200 marks, 26 867 in all.
    for (uint32_t y = 0; y < dots.height; y += 3)
        for (uint32_t x = (y / 3) % 2; x < dots.width; x += 3) dots.set(x, y);
    pages.push_back({"dot screen", dots});
    // This page and the next join only if they could be rendered; the others are tested
    // regardless.
    if (auto sample = kalo_test::rendered_text_page(300)) pages.push_back({"sample page", *sample});
    if (auto look = kalo_test::render_postscript(std::string(KALO_TEST_FIXTURES) + "/lookalikes.ps", 200))
        pages.push_back({"lookalikes 200 dpi", *look});
    for (const auto &[name, page] : pages) {
        for (bool black_is_one : {true, false}) {
            SCOPED_TRACE(name + (black_is_one ? " black=1" : " black=0"));
            const std::optional<Bitmap> decoded = round_trip(page, 255, black_is_one, (page.width + 31) / 32 * 4);
            // Stops here on a failed decode, before the empty optional is dereferenced.
            ASSERT_TRUE(decoded.has_value());
            EXPECT_TRUE(*decoded == page);
        }
    }
}

// The options record: size limits and the lone-shape policy, and a record
// too small for its fields counting as absent.
TEST(HostMatcher, OptionsRecord) {
    Bitmap page(200, 60);
    for (uint32_t x = 0; x < 180; ++x) page.set(x, 50);  // a rule, 180 pixels long
    for (uint32_t k = 0; k < 5; ++k)                     // five dots of 4 pixels
        page.set(10 + 30 * k, 10), page.set(11 + 30 * k, 10), page.set(10 + 30 * k, 11), page.set(11 + 30 * k, 11);
    page.set(100, 30);                                        // one speck, once
    // Its pixels touch only at corners, yet it counts as one shape: 5 dots + speck + stroke = the
    // 7 default instances.
    page.set(150, 30), page.set(151, 31), page.set(152, 32);  // one diagonal stroke, once
    struct Case {
        const char *name;
        kalo_jbig2_host_matcher_options options;
        bool use;
        uint32_t classes, instances;
    };
    // The page holds 8 shapes of 4 kinds. By default the rule is too long and stays in the
    // residue, giving 3 classes and 7 instances; a limit of 200 admits it. A limit of 0 means the
    // default, not nothing. A minimum of 4 keeps the dots, which have exactly 4 pixels, and drops
    // the speck and the 3-pixel stroke. The undersized record carries values that would change the
    // counts if they were read.
    const Case cases[] = {
        {"defaults", {}, false, 3, 7},
        {"too small a record counts as absent", {4, 1, 100, 1}, true, 3, 7},
        {"rule becomes a symbol under a larger limit",
         {sizeof(kalo_jbig2_host_matcher_options), 200, 0, 0},
         true,
         4,
         8},
        {"small shapes stay in the residue", {sizeof(kalo_jbig2_host_matcher_options), 0, 4, 0}, true, 1, 5},
        {"lone shapes stay in the residue", {sizeof(kalo_jbig2_host_matcher_options), 0, 0, 1}, true, 1, 5},
    };
    const kalo_jbig2_matcher_table &m = *kalo_jbig2_host_matcher();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built afresh for each case, because the previous run took its symbols out of the raster.
        // The stride is 231 / 32 * 4 = 28 bytes.
        std::vector<uint8_t> bits = kalo_test::host_raster(page, 28, true, false);
        void *instance =
            m.create_instance(c.use ? const_cast<kalo_jbig2_host_matcher_options *>(&c.options) : nullptr, nullptr,
                              nullptr);
        ASSERT_NE(instance, nullptr);
        m.set_quality(instance, 255);
        m.set_resolution(instance, 150);
        ASSERT_EQ(m.process_page(instance, bits.data(), page.height, page.width, 28), 0);
        uint32_t classes = 0, instances = 0;
        m.class_count(instance, &classes);
        m.instance_count(instance, &instances);
        EXPECT_EQ(classes, c.classes);
        EXPECT_EQ(instances, c.instances);
        m.destroy_instance(instance);
    }
}

}  // namespace

namespace {

// A ring `r` pixels in radius and two thick, its top-left at (x, y); with
// `bar`, a bar across its middle (an o against an e-like shape with two
// holes).
kalo_test::Bitmap ring(uint32_t width, uint32_t height, int x, int y, int r, bool bar) {
    kalo_test::Bitmap b(width, height);
    for (int v = 0; v <= 2 * r; ++v)
        for (int u = 0; u <= 2 * r; ++u) {
            // Squared distance from the centre, which avoids roots: for r = 10 the ring is 64 to
            // 100. The caller must leave 2r + 1 pixels each way inside the bitmap.
            const int d = (u - r) * (u - r) + (v - r) * (v - r);
            if ((d <= r * r && d >= (r - 2) * (r - 2)) || (bar && v >= r && v <= r + 1 && u > 0 && u < 2 * r))
                b.set(uint32_t(x + u), uint32_t(y + v));
        }
    return b;
}

}  // namespace

// The matcher's rule on a caller's bitmaps: white borders do not count, the
// offset tells where the second bitmap's frame lies, edge noise passes and
// a stroke (here one that closes a second hole) does not.
TEST(HostMatcher, SameCharacterFollowsTheMatchersRule) {
    const Bitmap o = ring(30, 30, 2, 3, 10, false);
    const Bitmap moved = ring(40, 26, 9, 1, 10, false);
    auto same = [](const Bitmap &a, const Bitmap &b, uint32_t quality, int32_t *dx, int32_t *dy) {
        return kalo_jbig2_host_same_character(a.rows.data(), a.width, a.height, b.rows.data(), b.width, b.height,
                                              quality, dx, dy);
    };
    // Values no correct answer gives, so an offset left unwritten is noticed.
    int32_t dx = 99, dy = 99;
    EXPECT_EQ(same(o, moved, 255, &dx, &dy), 1);
    // The offset is what to add to a position in the second bitmap to reach the first: 9 - 7 = 2
    // across, 1 + 2 = 3 down.
    EXPECT_EQ(dx, 2 - 9);
    EXPECT_EQ(dy, 3 - 1);
    Bitmap noisy = moved;
    // With r = 10 the second row of the ring spans u = 6 to 14, so these are its two end pixels.
    noisy.set(9 + 6, 1 + 1, false);  // the ends of the flat top
    noisy.set(9 + 14, 1 + 1, false);
    // Two missing pixels are enough to fail at 255, where only identical shapes pass. Null offsets
    // are allowed when the caller wants just the answer.
    EXPECT_EQ(same(o, noisy, 255, nullptr, nullptr), 0);
    EXPECT_EQ(same(o, noisy, 75, nullptr, nullptr), 1);
    // Quality 0 is the most tolerant setting, and still the bar and a blank bitmap are refused.
    EXPECT_EQ(same(o, ring(30, 30, 2, 3, 10, true), 0, nullptr, nullptr), 0);
    EXPECT_EQ(same(o, Bitmap(30, 30), 0, nullptr, nullptr), 0);
    // A quality above 255 is out of range and gives 0, even for a bitmap against itself.
    EXPECT_EQ(same(o, o, 256, nullptr, nullptr), 0);
}
