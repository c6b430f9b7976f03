// SPDX-License-Identifier: BSD-2-Clause
// A class bitmap widened for its side bearings, a byte at a time, against
// the pixel-by-pixel copy: widths across byte and word boundaries, every
// remainder of the left padding, empty and full shapes, stray bits past
// the width.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "line_alignment.h"

namespace {

using kalo_host::Shape;

Shape plain_widened(const Shape &s, int32_t left, int32_t right) {
    Shape wide;
    wide.width = s.width + left + right;
    wide.height = s.height;
    wide.rows.assign(size_t(wide.stride()) * size_t(wide.height), 0);
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
            if (s.get(x, y))
                wide.rows[size_t(y) * wide.stride() + size_t(x + left) / 8] |= uint8_t(0x80 >> ((x + left) % 8));
    return wide;
}

TEST(HostWiden, BytesAgreeWithPixels) {
    std::mt19937 random(25);
    const int32_t widths[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100};
    for (const int32_t w : widths)
        for (int32_t left = 0; left < 10; ++left)
            for (const int32_t right : {0, 1, 5, 8, 13})
                for (int fill = 0; fill < 3; ++fill) {
                    Shape s;
                    s.width = w;
                    s.height = 3;
                    s.rows.assign(size_t(s.stride()) * 3, 0);
                    for (uint8_t &byte : s.rows) byte = fill == 0 ? 0 : fill == 1 ? 0xFF : uint8_t(random());
                    const Shape fast = kalo_host::widened(s, left, right), plain = plain_widened(s, left, right);
                    ASSERT_EQ(fast.width, plain.width);
                    ASSERT_EQ(fast.rows, plain.rows) << w << " wide, " << left << " left, " << right << " right";
                }
}

}  // namespace
