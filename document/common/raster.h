// A page's raster as the caller holds it: what the document is given of a
// page, carried whole from the API to the core.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kalo_doc {

struct Raster {
    const uint8_t *pixels = nullptr;  // rows of `stride` bytes, leftmost pixel in the top bit
    uint32_t width = 0, height = 0;
    uint32_t stride = 0;                          // bytes per row
    bool black_is_one = true;                     // else 1 is white
    uint32_t x_resolution = 0, y_resolution = 0;  // dots per inch; 0 unknown

    // Pixels there, and rows wide enough for them.
    bool usable() const {
        return width != 0 && height != 0 && pixels != nullptr && stride >= (uint64_t{width} + 7) / 8;
    }
    // The matcher scales its rules by one resolution: the finer one.
    uint32_t resolution() const { return std::max(x_resolution, y_resolution); }
};

}  // namespace kalo_doc
