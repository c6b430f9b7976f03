// SPDX-License-Identifier: BSD-2-Clause
// The refinement coder, whose contexts slide along unpacked rows, against
// one that gathers the thirteen template-0 pixels one by one (T.88 6.3.5.3,
// Figure 12): targets of widths around word boundaries and past the
// unpacked rows' limit up to 4100, references of other sizes, laid at
// offsets inside, across and beyond the target; the adaptive pixels
// nominal, moved within the rows kept unpacked and beyond them. All the
// targets of a template go through one coder, as a refined dictionary's
// do, and after each the coders' contexts must be the same.
#include <gtest/gtest.h>

#include <vector>

#include "coder/refinement_coder.h"
#include "coder_support.h"
#include "internal_memory.h"
#include "pages.h"

namespace {

using kalo_test::Bitmap;
using kalo_test::TestHost;

uint32_t at(const Bitmap &b, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < int32_t(b.width) && y < int32_t(b.height) && b.get(uint32_t(x), uint32_t(y)) ? 1
                                                                                                                : 0;
}

// Pixel (x, y) of the target over pixel (x - dx, y - dy) of the reference.
kalo::ResultCode encode_plainly(kalo::MqEncoder &coder, const Bitmap &t, const Bitmap &r, int32_t dx, int32_t dy,
                                const kalo::RefinementTemplate &a) {
    for (int32_t y = 0; y < int32_t(t.height); ++y)
        for (int32_t x = 0; x < int32_t(t.width); ++x) {
            const int32_t rx = x - dx, ry = y - dy;
            // Template 1 (T.88 Figure 13), its ten pixels in the coder's order.
            const uint32_t cx =
                a.id == 1
                    ? at(t, x - 1, y) | at(t, x + 1, y - 1) << 1 | at(t, x, y - 1) << 2 | at(t, x - 1, y - 1) << 3 |
                          at(r, rx + 1, ry + 1) << 4 | at(r, rx, ry + 1) << 5 | at(r, rx + 1, ry) << 6 |
                          at(r, rx, ry) << 7 | at(r, rx - 1, ry) << 8 | at(r, rx, ry - 1) << 9
                    : at(t, x - 1, y) | at(t, x + 1, y - 1) << 1 | at(t, x, y - 1) << 2 |
                          at(t, x + a.at[0][0], y + a.at[0][1]) << 3 | at(r, rx + 1, ry + 1) << 4 |
                          at(r, rx, ry + 1) << 5 | at(r, rx - 1, ry + 1) << 6 | at(r, rx + 1, ry) << 7 |
                          at(r, rx, ry) << 8 | at(r, rx - 1, ry) << 9 | at(r, rx + 1, ry - 1) << 10 |
                          at(r, rx, ry - 1) << 11 | at(r, rx + a.at[1][0], ry + a.at[1][1]) << 12;
            if (auto rc = kalo::mq_encode_bit(coder, coder.refinement_contexts[cx], at(t, x, y)); rc != kalo::kOk)
                return rc;
        }
    return kalo::kOk;
}

TEST(RefinementCoder, MatchesPixelByPixelContexts) {
    struct Case {
        uint32_t width, height;
        int32_t dx, dy;
    };
    const Case cases[] = {{1, 1, 0, 0},     {1, 9, 0, 1},    {7, 5, -1, 0},    {31, 12, 1, -1},  {32, 20, 0, 0},
                          {33, 17, -2, 2},  {64, 30, 1, 1},  {65, 8, 0, -3},   {100, 40, 5, 0},  {40, 20, 60, 0},
                          {40, 20, 0, -30}, {1023, 4, 0, 0}, {1024, 3, 1, 0},  {1025, 3, -1, 1}, {1500, 2, 0, 0},
                          {2047, 2, 1, 0},  {2048, 3, 0, 1}, {2049, 2, -1, 0}, {4095, 2, 0, 0},  {4096, 2, 2, -1},
                          {4100, 3, -1, 1}, {3, 4, 0, 0}};
    const kalo::RefinementTemplate templates[] = {kalo::kNominalRefinement,  {{{0, -2}, {0, -2}}},
                                                  {{{-2, 0}, {3, 3}}},       {{{3, -3}, {-3, -3}}},
                                                  {{{-5, 0}, {0, 7}}},       {{{2, -9}, {-12, -1}}},
                                                  kalo::kRefinementTemplate1};
    for (const kalo::RefinementTemplate &a : templates) {
        SCOPED_TRACE(testing::Message() << "template " << int(a.id) << ", A1 " << int(a.at[0][0]) << ","
                                        << int(a.at[0][1]) << ", A2 " << int(a.at[1][0]) << "," << int(a.at[1][1]));
        TestHost host;
        const kalo::HostMemory memory = kalo_test::memory_of(host);
        kalo::MqEncoder fast, plain;
        ASSERT_EQ(kalo::mq_start(fast, memory), kalo::kOk);
        ASSERT_EQ(kalo::mq_start(plain, memory), kalo::kOk);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.dx << "," << c.dy);
            // A noisy copy of the reference, so that most pixels agree as in a
            // real refinement and the rest differ.
            const Bitmap reference = kalo_test::noise_page(c.width + 3, c.height + 1, 0.4, c.width * 31 + c.height);
            const Bitmap noise = kalo_test::noise_page(c.width, c.height, 0.1, c.width + 7);
            Bitmap target(c.width, c.height);
            for (uint32_t y = 0; y < c.height; ++y)
                for (uint32_t x = 0; x < c.width; ++x)
                    if ((at(reference, int32_t(x) - c.dx, int32_t(y) - c.dy) != 0) != noise.get(x, y))
                        target.set(x, y);
            const std::vector<uint32_t> t = kalo_test::word_rows(target), r = kalo_test::word_rows(reference);
            const kalo::WordRows target_rows{t.data(), int32_t(target.width), int32_t(target.height)};
            const kalo::WordRows reference_rows{r.data(), int32_t(reference.width), int32_t(reference.height)};
            ASSERT_EQ(kalo::encode_refinement_bitmap(fast, target_rows, reference_rows, c.dx, c.dy, a), kalo::kOk);
            ASSERT_EQ(encode_plainly(plain, target, reference, c.dx, c.dy, a), kalo::kOk);
            ASSERT_TRUE(kalo_test::same_state(fast, plain));
        }
        EXPECT_TRUE(kalo_test::flushed_bytes(fast) == kalo_test::flushed_bytes(plain));
        EXPECT_TRUE(host.live_blocks().empty());
    }
}

}  // namespace
