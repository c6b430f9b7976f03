// SPDX-License-Identifier: BSD-2-Clause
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

// Gives the reference answer that the labelling is compared with. The flood fill's boxes include
// their last column and row, while the labelling's boxes end one past them, so both ends grow by
// one: a lone pixel at 0,0 becomes 0 to 1. Sorting removes any difference in the order of
// discovery, so the caller must sort its own list too.
std::vector<Summary> flood_fill(const Bitmap &page) {
    std::vector<Summary> out;
    for (const kalo_test::ComponentBox &b : kalo_test::flood_fill_components(page))
        out.push_back({b.y0, b.x0, b.x1 + 1, b.y1 + 1, b.pixels});
    std::sort(out.begin(), out.end());
    return out;
}

TEST(HostComponents, MatchAFloodFill) {
    struct Case {
        uint32_t width, height;
        double density;
    };
    // Widths 63, 64 and 65 lie on either side of a 64-pixel boundary, and single rows and columns
    // cover pages without neighbours in one direction.
    const Case cases[] = {{1, 1, 1.0},   {1, 40, 0.5},    {40, 1, 0.5},     {63, 17, 0.3}, {64, 64, 0.45},
                          {65, 30, 0.6}, {130, 70, 0.55}, {200, 100, 0.05}, {333, 47, 0.9}};
    // Kept outside the loop on purpose: the page sizes rise and fall, so leftovers from a larger
    // case would show up in a smaller one.
    kalo_host::ComponentBuffers shared;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.density);
        // The seed comes from the size, so a failing case repeats with the same pixels.
        const Bitmap page = kalo_test::noise_page(c.width, c.height, c.density, c.width * 7 + c.height);
        // Rows longer than needed, with every bit past the width set.
        const uint32_t stride = (c.width + 7) / 8 + 3;
        const std::vector<uint8_t> bits = kalo_test::host_raster(page, stride, true, true);
        const kalo_host::Components found = kalo_host::find_components(bits.data(), c.height, c.width, stride);
        // Buffers kept from the cases before find the same, run for run.
        const kalo_host::Components &again =
            kalo_host::find_components(bits.data(), c.height, c.width, stride, shared);
        // These two must stop the test on failure, because the loops below index both results with
        // the same k.
        ASSERT_EQ(again.list.size(), found.list.size());
        ASSERT_EQ(again.runs.size(), found.runs.size());
        for (size_t k = 0; k < found.list.size(); ++k) {
            const kalo_host::Component &a = again.list[k], &b = found.list[k];
            EXPECT_TRUE(a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.pixels == b.pixels &&
                        a.first_run == b.first_run && a.run_count == b.run_count)
                << k;
        }
        for (size_t k = 0; k < found.runs.size(); ++k)
            EXPECT_TRUE(again.runs[k].y == found.runs[k].y && again.runs[k].x0 == found.runs[k].x0 &&
                        again.runs[k].x1 == found.runs[k].x1)
                << k;
        std::vector<Summary> mine;
        uint32_t runs = 0;
        for (const kalo_host::Component &k : found.list) {
            mine.push_back({k.y0, k.x0, k.x1, k.y1, k.pixels});
            uint32_t pixels = 0;
            // Starting at -1 lets a first run on row 0 pass. Equal rows pass as well, since a
            // component can have several runs on one row.
            int32_t previous_row = -1;
            kalo_host::each_run(found, k, [&](const kalo_host::Run &run) {
                EXPECT_GE(run.y, previous_row);  // in raster order
                previous_row = run.y;
                EXPECT_TRUE(run.x0 >= k.x0 && run.x1 <= k.x1 && run.y >= k.y0 && run.y < k.y1);
                for (int32_t x = run.x0; x < run.x1; ++x) EXPECT_TRUE(page.get(uint32_t(x), uint32_t(run.y)));
                pixels += uint32_t(run.x1 - run.x0);
            });
            // Run ends are exclusive, so a run from 3 to 7 counts 4 pixels; the sum must match the
            // total stored in the component.
            EXPECT_EQ(pixels, k.pixels);
            runs += k.run_count;
        }
        // The components' run counts must add up to the whole run list, which fails if a run is
        // left out of them or counted twice.
        EXPECT_EQ(runs, found.runs.size());
        std::sort(mine.begin(), mine.end());
        EXPECT_EQ(mine, flood_fill(page));
    }
}

// The three diagonal pixels touch only at corners and must form one component, which with the
// three lone pixels makes 4. Joining by edges alone would give 6, and bridging the one-pixel gap
// between columns 5 and 7 would give 3.
TEST(HostComponents, DiagonalsJoinAndGapsSeparate) {
    Bitmap page(10, 4);
    page.set(0, 0), page.set(1, 1), page.set(2, 2);  // one diagonal stroke
    page.set(5, 0), page.set(7, 0);                  // two apart
    page.set(9, 3);
    const std::vector<uint8_t> bits = kalo_test::host_raster(page, 2, true, false);
    const kalo_host::Components found = kalo_host::find_components(bits.data(), 4, 10, 2);
    EXPECT_EQ(found.list.size(), 4u);
}

}  // namespace
