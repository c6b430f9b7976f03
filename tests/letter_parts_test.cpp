// SPDX-License-Identifier: BSD-2-Clause
// A letter's small parts joined to it: an i's dot and an umlaut's two dots
// become one occurrence of one shape with their letter, drawn as the parts
// were; a speck, a part too far above, one beside the letter and one as
// large as the letter stay apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "../document/common/tuning.h"
#include "../document/families/letter_parts.h"
#include "../document/page/shape_bits.h"
#include "../document/page/shape_book.h"

namespace {

using kalo_doc::Glyph;
using kalo_doc::Occurrence;

Glyph block(uint32_t width, uint32_t height) {
    Glyph s;
    s.width = width;
    s.height = height;
    s.words.assign(height, ~0u << (32 - width));
    kalo_doc::find_ink(s);
    return s;
}

// The page's black pixels, as the occurrences draw them.
std::vector<std::vector<bool>> drawn(const std::vector<Glyph> &shapes, const std::vector<Occurrence> &occurrences) {
    std::vector<std::vector<bool>> page(120, std::vector<bool>(200, false));
    for (const Occurrence &o : occurrences) {
        const Glyph &s = shapes[o.shape];
        const int32_t top = o.bottom + 1 - static_cast<int32_t>(s.height);
        for (int32_t y = 0; y < static_cast<int32_t>(s.height); ++y)
            for (int32_t x = 0; x < static_cast<int32_t>(s.width); ++x)
                if (kalo_doc::bits_at(s, x, y) >> 31) page[size_t(top + y)][size_t(o.x + x)] = true;
    }
    return page;
}

TEST(LetterParts, DotsJoinTheirLetterAndNothingElseDoes) {
    // Shapes: 0 a stem 4 x 20, 1 a dot 4 x 4, 2 a speck 1 x 1, 3 a block 12 x 20.
    std::vector<Glyph> shapes = {block(4, 20), block(4, 4), block(1, 1), block(12, 20)};
    std::vector<Occurrence> occurrences = {
        {0, 10, 60},  {1, 10, 37},                // an i: its dot 3 rows above the stem
        {0, 30, 60},  {1, 30, 37},                // the same i again
        {3, 50, 60},  {1, 51, 37},  {1, 57, 37},  // an umlaut: two dots over a wider letter
        {0, 80, 60},  {2, 81, 39},                // a speck over a stem
        {0, 100, 60}, {1, 100, 20},               // a dot far above
        {0, 120, 60}, {1, 127, 37},               // a dot beside the stem, over no column of it
        {0, 140, 60}, {0, 140, 37},               // a stem over a stem
    };
    const auto before = drawn(shapes, occurrences);
    kalo_doc::join_letter_parts(&shapes, &occurrences, 300);
    EXPECT_EQ(drawn(shapes, occurrences), before);
    // The two i's one shape, the umlaut another; the rest as they were.
    ASSERT_EQ(occurrences.size(), 11u);
    EXPECT_EQ(occurrences[0].shape, occurrences[1].shape);
    EXPECT_NE(occurrences[0].shape, occurrences[2].shape);
    const Glyph &i = shapes[occurrences[0].shape];
    EXPECT_EQ(i.width, 4u);
    EXPECT_EQ(i.height, 27u);
    EXPECT_EQ(occurrences[0].bottom, 60);  // on its line still
    EXPECT_EQ(shapes.size(), 5u);          // the stem, the dot and the speck stay in use; the block went
}

// The letters found for parts by their rows are those of the plain scan
// of every occurrence below the part, ties included (letters as close and
// as fitting, tops shared by many, blocks wider than the part and narrower):
// crowded random pages at 300 dpi and at an unknown resolution.
TEST(LetterParts, LettersOfPartsAgainstThePlainScan) {
    struct Box {
        int32_t left, top, right, bottom;
    };
    std::mt19937 random(25);
    for (const uint32_t resolution : {0u, 300u})
        for (int page = 0; page < 20; ++page) {
            std::vector<Glyph> shapes;
            for (uint32_t w = 1; w <= 12; w += 3)
                for (uint32_t h = 1; h <= 25; h += 4) shapes.push_back(block(w, h));
            std::vector<Occurrence> occurrences;
            for (int k = 0; k < 300; ++k)
                occurrences.push_back({static_cast<uint32_t>(random() % shapes.size()),
                                       static_cast<int32_t>(random() % 60) * 2,
                                       30 + static_cast<int32_t>(random() % 30) * 3});
            // The plain scan: by ink top, every occurrence below the part
            // until one fits, then the last of those as close.
            const size_t n = occurrences.size();
            std::vector<Box> ink(n);
            for (size_t k = 0; k < n; ++k) {
                const Glyph &s = shapes[occurrences[k].shape];
                const int32_t top = occurrences[k].bottom + 1 - static_cast<int32_t>(s.height);
                ink[k] = {occurrences[k].x + static_cast<int32_t>(s.ink.left), top + static_cast<int32_t>(s.ink.top),
                          occurrences[k].x + static_cast<int32_t>(s.ink.right),
                          top + static_cast<int32_t>(s.ink.bottom)};
            }
            std::vector<uint32_t> by_top(n);
            for (size_t k = 0; k < n; ++k) by_top[k] = static_cast<uint32_t>(k);
            std::sort(by_top.begin(), by_top.end(), [&](uint32_t l, uint32_t r) { return ink[l].top < ink[r].top; });
            auto fits = [](const Box &part, const Box &letter, int32_t gap) {
                const int32_t pw = part.right - part.left, ph = part.bottom - part.top;
                const int32_t lw = letter.right - letter.left, lh = letter.bottom - letter.top;
                if (letter.right <= part.left || part.right <= letter.left) return false;
                if (part.left < letter.left - lw / 2 || part.right > letter.right + lw / 2) return false;
                return pw <= lw && ph <= kalo_doc::kPartHeight * lh && gap <= kalo_doc::kPartGap * lh;
            };
            const int32_t least = std::max<int32_t>(kalo_doc::kLeastPartPixels,
                                                    static_cast<int32_t>(resolution / kalo_doc::kPartsPerInch));
            std::vector<uint32_t> want(n, kalo_doc::kNone);
            std::vector<bool> has_parts(n, false);
            for (size_t k = 0; k < n; ++k) {
                const Box &p = ink[k];
                if (has_parts[k] || p.right - p.left < least || p.bottom - p.top < least) continue;
                uint32_t letter = kalo_doc::kNone;
                int32_t closest = INT32_MAX;
                for (const uint32_t m : by_top) {
                    const int32_t gap = ink[m].top - p.bottom;
                    if (gap < 0) continue;
                    if (gap > closest || gap > 4 * (p.bottom - p.top)) break;
                    if (want[m] == kalo_doc::kNone && m != k && fits(p, ink[m], gap)) letter = m, closest = gap;
                }
                if (letter == kalo_doc::kNone) continue;
                want[k] = letter;
                has_parts[letter] = true;
            }
            const std::vector<uint32_t> got = kalo_doc::letters_of_parts(shapes, occurrences, resolution);
            ASSERT_EQ(got, want) << "page " << page << " at " << resolution << " dpi";
            size_t joined = 0;
            for (const uint32_t l : got) joined += l != kalo_doc::kNone ? 1 : 0;
            EXPECT_GT(joined, 3u);  // parts were found, not only letters alone
        }
}

}  // namespace
