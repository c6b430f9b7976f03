// SPDX-License-Identifier: BSD-2-Clause
// Pixels of a bitmap in word form (rows of `words` native words, bit 31
// leftmost, bits beyond the width 0): one pixel, and the next of a colour.
// Outside the row, and in a missing row (null), all is white.
#pragma once

#include <cstdint>

namespace kalo {

inline uint32_t pixel_at(const uint32_t *row, int64_t x, uint32_t words) {
    if (row == nullptr || x < 0 || static_cast<uint64_t>(x) >= uint64_t{words} * 32) return 0;
    return (row[x / 32] >> (31 - x % 32)) & 1u;
}

// First pixel of colour `black` at or after `from`, or `limit` when there is
// none before it.
inline uint32_t next_of(const uint32_t *row, uint32_t from, uint32_t limit, uint32_t words, bool black) {
    if (row == nullptr) return black ? limit : from;
    const uint32_t flip = black ? 0 : ~0u;
    for (uint32_t x = from; x < limit;) {
        const uint32_t index = x / 32;
        if (index >= words) return black ? limit : x;
        const uint32_t v = (row[index] ^ flip) << (x % 32);
        if (v != 0) {
            const uint32_t found = x + static_cast<uint32_t>(__builtin_clz(v));
            return found < limit ? found : limit;
        }
        x = (index + 1) * 32;
    }
    return limit;
}

}  // namespace kalo
