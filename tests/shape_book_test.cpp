// SPDX-License-Identifier: BSD-2-Clause
// A page's shape that is already in a group's book, with other white
// borders, takes the book's shape and a shift that keeps its ink where it
// was; never one that would start its bitmap left of the page or above it
// (poppler draws a bitmap placed left of its page a column off).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../document/page/shape_book.h"

namespace {

using kalo_doc::Glyph;

// A 3 x 3 block of ink `left` columns and `top` rows into a white frame.
Glyph block(uint32_t left, uint32_t top) {
    Glyph g;
    g.width = left + 3;
    g.height = top + 3;
    g.words.assign(g.height, 0);
    for (uint32_t y = top; y < g.height; ++y)
        for (uint32_t x = left; x < g.width; ++x) g.words[y] |= 1u << (31 - x);
    kalo_doc::find_ink(g);
    return g;
}

TEST(ShapeBook, BookShapesNeverReachPastThePage) {
    struct Case {
        int32_t x, top;  // where the page's borderless block stands
        bool own;        // whether it keeps its own bitmap
    };
    const Case cases[] = {{0, 5, true}, {1, 5, true}, {5, 0, true}, {2, 1, false}, {5, 5, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.top);
        kalo_doc::ShapeBook book;
        std::vector<Glyph> first{block(2, 1)};
        book.add_page(std::move(first), {{0, 10, 10}});
        std::vector<Glyph> second{block(0, 0)};
        const std::vector<kalo_doc::Occurrence> at{{0, c.x, c.top + 2}};
        const std::vector<kalo_doc::BookEntry> entries = book.add_page(std::move(second), at);
        ASSERT_EQ(entries.size(), 1u);
        const kalo_doc::BookEntry &e = entries[0];
        EXPECT_EQ(e.added, c.own);
        const Glyph &kept = book.shape(e.shape);
        const int32_t left = c.x + e.dx, bottom = c.top + 2 + e.dy;
        const int32_t top = bottom + 1 - static_cast<int32_t>(kept.height);
        EXPECT_GE(left, 0);
        EXPECT_GE(top, 0);
        // Its ink lands where it was.
        EXPECT_EQ(left + static_cast<int32_t>(kept.ink.left), c.x);
        EXPECT_EQ(top + static_cast<int32_t>(kept.ink.top), c.top);
    }
}

}  // namespace
