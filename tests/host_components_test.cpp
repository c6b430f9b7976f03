// The run-based labelling against a plain flood fill, 8-connected.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "components.h"
#include "pages.h"

namespace {

using kalo_test::Bitmap;

using Summary = std::tuple<int32_t, int32_t, int32_t, int32_t, uint32_t>;  // y0, x0, x1, y1, pixels

std::vector<Summary> flood_fill(const Bitmap &page) {
    std::vector<int> seen(size_t{page.width} * page.height, 0);
    std::vector<Summary> out;
    std::vector<std::pair<int32_t, int32_t>> stack;
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x) {
            if (!page.get(x, y) || seen[size_t{y} * page.width + x]) continue;
            int32_t x0 = int32_t(x), x1 = int32_t(x), y0 = int32_t(y), y1 = int32_t(y);
            uint32_t pixels = 0;
            stack.assign(1, {int32_t(x), int32_t(y)});
            seen[size_t{y} * page.width + x] = 1;
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                ++pixels;
                x0 = std::min(x0, cx), x1 = std::max(x1, cx), y0 = std::min(y0, cy), y1 = std::max(y1, cy);
                for (int32_t ny = cy - 1; ny <= cy + 1; ++ny)
                    for (int32_t nx = cx - 1; nx <= cx + 1; ++nx) {
                        if (nx < 0 || ny < 0 || nx >= int32_t(page.width) || ny >= int32_t(page.height)) continue;
                        const size_t at = size_t(ny) * page.width + size_t(nx);
                        if (seen[at] || !page.get(uint32_t(nx), uint32_t(ny))) continue;
                        seen[at] = 1;
                        stack.push_back({nx, ny});
                    }
            }
            out.push_back({y0, x0, x1 + 1, y1 + 1, pixels});
        }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(HostComponents, MatchAFloodFill) {
    struct Case { uint32_t width, height; double density; };
    const Case cases[] = {{1, 1, 1.0}, {1, 40, 0.5}, {40, 1, 0.5}, {63, 17, 0.3}, {64, 64, 0.45},
                          {65, 30, 0.6}, {130, 70, 0.55}, {200, 100, 0.05}, {333, 47, 0.9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.density);
        const Bitmap page = kalo_test::noise_page(c.width, c.height, c.density, c.width * 7 + c.height);
        // Rows longer than needed, with every bit past the width set.
        const uint32_t stride = (c.width + 7) / 8 + 3;
        const std::vector<uint8_t> bits = kalo_test::host_raster(page, stride, true, true);
        const kalo_host::Components found = kalo_host::find_components(bits.data(), c.height, c.width, stride);
        std::vector<Summary> mine;
        uint32_t runs = 0;
        for (const kalo_host::Component &k : found.list) {
            mine.push_back({k.y0, k.x0, k.x1, k.y1, k.pixels});
            uint32_t pixels = 0;
            for (uint32_t r = 0; r < k.run_count; ++r) {
                const kalo_host::Run &run = found.runs[k.first_run + r];
                EXPECT_TRUE(run.x0 >= k.x0 && run.x1 <= k.x1 && run.y >= k.y0 && run.y < k.y1);
                for (int32_t x = run.x0; x < run.x1; ++x) EXPECT_TRUE(page.get(uint32_t(x), uint32_t(run.y)));
                pixels += uint32_t(run.x1 - run.x0);
            }
            EXPECT_EQ(pixels, k.pixels);
            runs += k.run_count;
        }
        EXPECT_EQ(runs, found.runs.size());
        std::sort(mine.begin(), mine.end());
        EXPECT_EQ(mine, flood_fill(page));
    }
}

TEST(HostComponents, DiagonalsJoinAndGapsSeparate) {
    Bitmap page(10, 4);
    page.set(0, 0), page.set(1, 1), page.set(2, 2);  // one diagonal stroke
    page.set(5, 0), page.set(7, 0);                    // two apart
    page.set(9, 3);
    const std::vector<uint8_t> bits = kalo_test::host_raster(page, 2, true, false);
    const kalo_host::Components found = kalo_host::find_components(bits.data(), 4, 10, 2);
    EXPECT_EQ(found.list.size(), 4u);
}

}  // namespace
