// SPDX-License-Identifier: BSD-2-Clause
// The most pixels a page may claim before anything is allocated for it
// (--max-pixels). The default admits every real scan: a 600 dpi A0 sheet
// is 0.56 gigapixels, as is a 1200 dpi A2 one; a page of this size decoded
// as colour takes 4 GB, which an ordinary machine still holds.
#pragma once

#include <cstdint>
#include <string>

namespace kalo_tool {

constexpr uint64_t kDefaultMaxPixels = 1'000'000'000;

inline bool within_pixel_limit(uint64_t width, uint64_t height, uint64_t max_pixels) {
    // Each side below 2^32, so the product does not wrap.
    return width <= UINT32_MAX && height <= UINT32_MAX && width * height <= max_pixels;
}

inline std::string pixel_limit_message(uint64_t width, uint64_t height, uint64_t max_pixels) {
    return "a page of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is above the limit of " +
           std::to_string(max_pixels) + " pixels (--max-pixels raises it)";
}

}  // namespace kalo_tool
