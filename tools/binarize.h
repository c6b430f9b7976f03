// SPDX-License-Identifier: BSD-2-Clause
// A decoded image as a bilevel page (1 bit per pixel, 1 = black): 1-bit
// images as they are, gray and colour by a threshold.
#pragma once

#include <cstdint>

struct Pix;

namespace kalo_tool {

struct BinarizeOptions {
    uint32_t threshold = 0;  // 1..255: pixels darker than this are black; 0: Otsu or adaptive
    bool adaptive = false;   // a local threshold over a normalised background
};

// A new 1 bpp image, or null when Leptonica runs out of memory.
Pix *binarize(Pix *image, const BinarizeOptions &options);

}  // namespace kalo_tool
