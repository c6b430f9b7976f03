// SPDX-License-Identifier: BSD-2-Clause
// A letter's small parts joined to it: an i's dot and an umlaut's two dots
// become one occurrence of one shape with their letter, drawn as the parts
// were; a speck, a part too far above, one beside the letter and one as
// large as the letter stay apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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

}  // namespace
