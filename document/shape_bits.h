// A shape's pixels read 32 at a time, wherever the window falls: pixels
// outside the shape are white.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysed_page.h"

namespace kalo_doc {

inline uint32_t word_at(const Shape &s, int32_t y, int32_t index) {
    const auto words = static_cast<int32_t>((s.width + 31) / 32);
    if (y < 0 || y >= static_cast<int32_t>(s.height) || index < 0 || index >= words) return 0;
    return s.words[static_cast<size_t>(y) * static_cast<size_t>(words) + static_cast<size_t>(index)];
}

// The 32 pixels of row y from column x on, leftmost in bit 31.
inline uint32_t bits_at(const Shape &s, int32_t x, int32_t y) {
    const int32_t index = x >= 0 ? x / 32 : -((31 - x) / 32);  // rounded down
    const auto shift = static_cast<uint32_t>(x - index * 32);
    const uint32_t high = word_at(s, y, index), low = word_at(s, y, index + 1);
    return shift == 0 ? high : (high << shift | low >> (32 - shift));
}

}  // namespace kalo_doc
