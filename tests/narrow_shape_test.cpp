// SPDX-License-Identifier: BSD-2-Clause
// The narrow shapes' count of differing pixels is difference()'s, give-up
// included: for every width up to the 64 a row word holds, heights that
// overlap in every way, and every offset that keeps the frame narrow.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "../document/page/narrow_shape.h"

namespace {

using kalo_doc::Glyph;

Glyph noise(uint32_t width, uint32_t height, std::mt19937 &random) {
    Glyph s;
    s.width = width;
    s.height = height;
    const uint32_t words = (width + 31) / 32;
    s.words.assign(size_t{words} * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (random() % 3 == 0) s.words[size_t{y} * words + x / 32] |= 0x80000000u >> (x % 32);
    return s;
}

TEST(NarrowShape, CountsAndGivesUpAsTheWordByWordDifference) {
    std::mt19937 random(25);
    // Widths about the one-word and two-word edges; heights from one row.
    const uint32_t widths[] = {1, 2, 31, 32, 33, 40, 63, 64};
    const uint32_t heights[] = {1, 3, 9};
    size_t narrow = 0;
    for (const uint32_t tw : widths)
        for (const uint32_t rw : widths)
            for (const uint32_t th : heights)
                for (const uint32_t rh : heights) {
                    const Glyph t = noise(tw, th, random), r = noise(rw, rh, random);
                    const kalo_doc::NarrowRows tn = kalo_doc::narrow_rows(t), rn = kalo_doc::narrow_rows(r);
                    ASSERT_EQ(tn.size(), th);
                    for (int32_t dy = -static_cast<int32_t>(rh) - 1; dy <= static_cast<int32_t>(th) + 1; ++dy)
                        for (int32_t dx = -static_cast<int32_t>(rw) - 1; dx <= static_cast<int32_t>(tw) + 1; ++dx) {
                            const uint32_t all = kalo_doc::difference(t, r, dx, dy, UINT32_MAX);
                            for (const uint32_t give_up : {0u, all / 3, all == 0 ? 0u : all - 1, all, UINT32_MAX}) {
                                const uint32_t plain = kalo_doc::difference(t, r, dx, dy, give_up);
                                ASSERT_EQ(kalo_doc::difference_of(t, tn, r, rn, dx, dy, give_up), plain)
                                    << tw << "x" << th << " against " << rw << "x" << rh << " at " << dx << "," << dy
                                    << " giving up past " << give_up;
                            }
                            const int32_t frame =
                                std::max(static_cast<int32_t>(tw), static_cast<int32_t>(rw) + dx) - std::min(0, dx);
                            if (frame <= 64) ++narrow;
                        }
                }
    EXPECT_GT(narrow, 10000u);  // the narrow path was taken, not only the plain one
    // Wider than a row word: no narrow rows, the plain count.
    EXPECT_TRUE(kalo_doc::narrow_rows(noise(65, 2, random)).empty());
}

}  // namespace
