// SPDX-License-Identifier: BSD-2-Clause
// A shape's pixels read 32 at a time, wherever the window falls: pixels
// outside the shape are white; the pixels two shapes differ in; and a box
// of them as a shape of its own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "page_record.h"

namespace kalo_doc {

inline uint32_t word_at(const Glyph &s, int32_t y, int32_t index) {
    const auto words = static_cast<int32_t>((s.width + 31) / 32);
    if (y < 0 || y >= static_cast<int32_t>(s.height) || index < 0 || index >= words) return 0;
    return s.words[static_cast<size_t>(y) * static_cast<size_t>(words) + static_cast<size_t>(index)];
}

// Black pixels in a word. The baseline x86-64 target has no population
// count instruction and the builtin becomes a library call; counted in
// place by halves, quarters and bytes it is several times faster.
inline uint32_t ones(uint32_t v) {
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    return (((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24;
}

// The 32 pixels of row y from column x on, leftmost in bit 31.
inline uint32_t bits_at(const Glyph &s, int32_t x, int32_t y) {
    const int32_t index = x >= 0 ? x / 32 : -((31 - x) / 32);  // rounded down
    const auto shift = static_cast<uint32_t>(x - index * 32);
    const uint32_t high = word_at(s, y, index), low = word_at(s, y, index + 1);
    return shift == 0 ? high : (high << shift | low >> (32 - shift));
}

// Pixels that differ between `t` and `r` laid with r's (0, 0) over t's
// (dx, dy), over both boxes; counting stops past `give_up`.
inline uint32_t difference(const Glyph &t, const Glyph &r, int32_t dx, int32_t dy, uint32_t give_up) {
    const int32_t x0 = std::min(0, dx), y0 = std::min(0, dy);
    const int32_t x1 = std::max(static_cast<int32_t>(t.width), static_cast<int32_t>(r.width) + dx);
    const int32_t y1 = std::max(static_cast<int32_t>(t.height), static_cast<int32_t>(r.height) + dy);
    uint32_t n = 0;
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; x += 32) {
            uint32_t v = bits_at(t, x, y) ^ bits_at(r, x - dx, y - dy);
            if (x1 - x < 32) v &= ~(~0u >> (x1 - x));
            n += ones(v);
        }
        if (n > give_up) return n;
    }
    return n;
}

// The pixels of `s` in the box [left, right) x [top, bottom) of its
// coordinates, as a shape: white where the box reaches past `s`.
inline Glyph in_box(const Glyph &s, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Glyph out;
    out.width = static_cast<uint32_t>(right - left);
    out.height = static_cast<uint32_t>(bottom - top);
    const uint32_t words = (out.width + 31) / 32;
    out.words.assign(size_t{words} * out.height, 0);
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t w = 0; w < words; ++w) {
            uint32_t v = bits_at(s, left + static_cast<int32_t>(w * 32), top + static_cast<int32_t>(y));
            if (out.width - w * 32 < 32) v &= ~(~0u >> (out.width - w * 32));
            out.words[size_t{y} * words + w] = v;
        }
    return out;
}

}  // namespace kalo_doc
