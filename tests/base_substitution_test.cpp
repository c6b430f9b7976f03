// SPDX-License-Identifier: BSD-2-Clause
// Shapes drawn as their family's base, losslessly: only a shape whose pixels
// are its base's, moved, is taken for it, and the base, moved into its place,
// draws those pixels exactly and never starts left of or above the page.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../document/families/base_substitution.h"
#include "../document/families/refinement_plan.h"
#include "../document/page/shape_bits.h"
#include "../document/page/shape_book.h"

namespace {

using kalo_doc::Glyph;

// A ring 12 wide and 14 high with `margin` white columns at its left; `flip`
// (if inside) turned over.
Glyph ring(uint32_t margin, int32_t flip_x = -1, int32_t flip_y = -1) {
    Glyph s;
    s.width = 12 + margin;
    s.height = 14;
    s.words.assign(s.height, 0);
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < 12; ++x) {
            const bool edge = y < 2 || y >= 12 || x < 2 || x >= 10;
            const bool flip = static_cast<int32_t>(x) == flip_x && static_cast<int32_t>(y) == flip_y;
            if (edge != flip) s.words[y] |= 0x80000000u >> (x + margin);
        }
    s.ink = kalo_doc::ink_of(s);
    return s;
}

TEST(BaseSubstitution, LosslessTakesTheShapeThatIsItsBaseAndKeepsItOnThePage) {
    // The clean ring against its box's left edge; its copies, each with a
    // pixel of noise of its own, one column of white to their left, as most
    // shapes of a family have it: their majority is the clean ring with that
    // column, a pixel wider than the clean shape's box.
    const std::vector<Glyph> shapes = {ring(0), ring(1, 5, 0), ring(1, 0, 7), ring(1, 11, 9), ring(1, 6, 13)};
    std::vector<const Glyph *> own;
    for (const Glyph &s : shapes) own.push_back(&s);
    for (const int32_t left : {0, 1}) {
        SCOPED_TRACE("room at the left: " + std::to_string(left));
        kalo_doc::RefinementPlan plan = kalo_doc::plan_refinements(own, /*cut_majorities=*/true);
        ASSERT_EQ(plan.bases.size(), 1u);
        const std::vector<kalo_doc::Room> room(own.size(), kalo_doc::Room{left, 5});
        const std::vector<kalo_doc::Substitution> moves = kalo_doc::substitute_bases(own, room, &plan);
        for (size_t k = 1; k < own.size(); ++k) {
            EXPECT_FALSE(moves[k].as_base);
            EXPECT_TRUE(plan.entries[k].refined);
        }
        const kalo_doc::RefinementPlan::Entry &e = plan.entries[0];
        ASSERT_EQ(e.dx, -1);  // the base starts a column left of the clean shape
        if (left == 0) {
            EXPECT_FALSE(moves[0].as_base);
            EXPECT_TRUE(e.refined);
            continue;
        }
        ASSERT_TRUE(moves[0].as_base);
        EXPECT_FALSE(e.refined);
        // Drawn at the move, the base is the clean shape, pixel for pixel.
        const Glyph &base = *plan.bases[e.base];
        const auto rise = static_cast<int32_t>(base.height) - static_cast<int32_t>(shapes[0].height);
        EXPECT_EQ(kalo_doc::difference(shapes[0], base, moves[0].dx, moves[0].dbottom - rise, UINT32_MAX), 0u);
    }
}

}  // namespace
