// SPDX-License-Identifier: BSD-2-Clause
// Shape topology (holes, and the pieces a 4-connected split gives) against
// a plain flood fill of each region, on every component of noise pages and
// of a page of glyph shapes.
#include <gtest/gtest.h>

#include <vector>

#include "components.h"
#include "pages.h"
#include "shape_classes.h"

namespace {

using kalo_test::Bitmap;

// Regions of `value` joined through 4 neighbours in the shape with a white
// frame around it; with `enclosed`, only those that do not reach the frame.
uint32_t plain_regions(const kalo_host::Shape &s, bool value, bool enclosed) {
    const int32_t w = s.width + 2, h = s.height + 2;
    auto cell = [&](int32_t x, int32_t y) { return s.get(x - 1, y - 1); };
    std::vector<uint8_t> seen(size_t(w) * size_t(h), 0);
    uint32_t count = 0;
    for (int32_t y0 = 0; y0 < h; ++y0) {
        for (int32_t x0 = 0; x0 < w; ++x0) {
            if (seen[size_t(y0 * w + x0)] || cell(x0, y0) != value) continue;
            bool touches_frame = false;
            std::vector<std::pair<int32_t, int32_t>> todo{{x0, y0}};
            seen[size_t(y0 * w + x0)] = 1;
            while (!todo.empty()) {
                const auto [x, y] = todo.back();
                todo.pop_back();
                touches_frame |= x == 0 || y == 0 || x == w - 1 || y == h - 1;
                const int32_t next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
                for (const auto &n : next) {
                    if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
                    if (seen[size_t(n[1] * w + n[0])] || cell(n[0], n[1]) != value) continue;
                    seen[size_t(n[1] * w + n[0])] = 1;
                    todo.push_back({n[0], n[1]});
                }
            }
            if (!enclosed || !touches_frame) ++count;
        }
    }
    return count;
}

TEST(HostTopology, MatchesAPlainFloodFill) {
    std::vector<Bitmap> pages;
    for (double density : {0.3, 0.55, 0.7}) pages.push_back(kalo_test::noise_page(97, 61, density, 11));
    pages.push_back(kalo_test::glyph_page(400, 120, 5));
    size_t shapes = 0;
    for (const Bitmap &page : pages) {
        const std::vector<uint8_t> bits = kalo_test::host_raster(page, page.stride(), true, false);
        const kalo_host::Components found =
            kalo_host::find_components(bits.data(), page.height, page.width, page.stride());
        for (const kalo_host::Component &c : found.list) {
            const kalo_host::Shape s = kalo_host::shape_of(found, c, /*with_map=*/true);
            ASSERT_EQ(s.holes, plain_regions(s, false, /*enclosed=*/true));
            ASSERT_EQ(s.pieces4, plain_regions(s, true, /*enclosed=*/false));
            ++shapes;
        }
    }
    EXPECT_GT(shapes, 100u);
}

}  // namespace
