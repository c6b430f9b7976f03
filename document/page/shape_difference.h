// SPDX-License-Identifier: BSD-2-Clause
// The pixels two shapes differ in, as difference() counts them, for the
// shape search, which spends most of its time here: shapes at most 64
// pixels wide, each row in one word, leftmost pixel in bit 63 (most
// letters), compared a row in three operations; and a bound below that
// count from the rows' black counts alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shape_bits.h"

namespace kalo_doc {

// Empty for a shape wider than 64.
using NarrowRows = std::vector<uint64_t>;

inline NarrowRows narrow_rows(const Glyph &s) {
    NarrowRows rows;
    if (s.width == 0 || s.width > 64) return rows;
    const uint32_t words = (s.width + 31) / 32;
    rows.resize(s.height);
    for (uint32_t y = 0; y < s.height; ++y) {
        const uint32_t *w = s.words.data() + size_t{y} * words;
        rows[y] = uint64_t{w[0]} << 32 | (words > 1 ? w[1] : 0u);
    }
    return rows;
}

// The set bits of a 64-bit word, counted as ones() counts 32 at a time: the
// pair counts of both halves in one word, so a row of a narrow shape costs
// one count, not two (the shape search spends most of its time here).
inline uint32_t ones64(uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555u);
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    return static_cast<uint32_t>((((v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu) * 0x0101010101010101u) >> 56);
}

// difference() for two narrow shapes whose frame is at most 64 wide, row
// by row in the same order, so that it gives up at the same count. The rows
// both shapes cover run without a test of where each one ends. `kOnes`
// counts a word's set bits.
template <uint32_t (*kOnes)(uint64_t)>
inline __attribute__((always_inline)) uint32_t narrow_difference_by(const NarrowRows &t, const NarrowRows &r,
                                                                    int32_t dx, int32_t dy, uint32_t give_up) {
    const int32_t x0 = std::min(0, dx);
    const auto t_shift = static_cast<uint32_t>(-x0), r_shift = static_cast<uint32_t>(dx - x0);
    const auto th = static_cast<int32_t>(t.size()), rh = static_cast<int32_t>(r.size());
    const int32_t both_from = std::max(0, dy), both_to = std::min(th, rh + dy);
    uint32_t n = 0;
    for (int32_t y = std::min(0, dy), end = std::max(th, rh + dy); y < end;) {
        if (y >= both_from && y < both_to) {
            for (; y < both_to; ++y) {
                n += kOnes((t[static_cast<size_t>(y)] >> t_shift) ^ (r[static_cast<size_t>(y - dy)] >> r_shift));
                if (n > give_up) return n;
            }
            continue;
        }
        const uint64_t a = y >= 0 && y < th ? t[static_cast<size_t>(y)] >> t_shift : 0;
        const uint64_t b = y - dy >= 0 && y - dy < rh ? r[static_cast<size_t>(y - dy)] >> r_shift : 0;
        n += kOnes(a ^ b);
        if (n > give_up) return n;
        ++y;
    }
    return n;
}

inline uint32_t narrow_difference_plain(const NarrowRows &t, const NarrowRows &r, int32_t dx, int32_t dy,
                                        uint32_t give_up) {
    return narrow_difference_by<ones64>(t, r, dx, dy, give_up);
}

// The same with the processor's population count, where it has one (most
// x86-64 processors since 2008; the baseline target lacks it): the count
// is most of the search's time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("popcnt"))) inline uint32_t popcnt64(uint64_t v) {
    return static_cast<uint32_t>(__builtin_popcountll(v));
}
__attribute__((target("popcnt"))) inline uint32_t narrow_difference_popcnt(const NarrowRows &t, const NarrowRows &r,
                                                                           int32_t dx, int32_t dy, uint32_t give_up) {
    return narrow_difference_by<popcnt64>(t, r, dx, dy, give_up);
}
inline bool has_popcnt() { return __builtin_cpu_supports("popcnt"); }
#endif

inline uint32_t narrow_difference(const NarrowRows &t, const NarrowRows &r, int32_t dx, int32_t dy,
                                  uint32_t give_up) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (has_popcnt()) return narrow_difference_popcnt(t, r, dx, dy, give_up);
#endif
    return narrow_difference_plain(t, r, dx, dy, give_up);
}

// difference(t, r, dx, dy, give_up), through the narrow rows where both
// shapes have them and their frame is narrow enough.
inline uint32_t difference_of(const Glyph &t, const NarrowRows &tn, const Glyph &r, const NarrowRows &rn, int32_t dx,
                              int32_t dy, uint32_t give_up) {
    const int32_t frame =
        std::max(static_cast<int32_t>(t.width), static_cast<int32_t>(r.width) + dx) - std::min(0, dx);
    return !tn.empty() && !rn.empty() && frame <= 64 ? narrow_difference(tn, rn, dx, dy, give_up)
                                                     : difference(t, r, dx, dy, give_up);
}

// bits_at(s, x, y) from the narrow rows `n` of `s` where it has them: one
// shift of a row word instead of two bounds-checked word reads.
inline uint32_t narrow_bits_at(const Glyph &s, const NarrowRows &n, int32_t x, int32_t y) {
    if (n.empty()) return bits_at(s, x, y);
    if (y < 0 || y >= static_cast<int32_t>(n.size()) || x >= 64 || x <= -32) return 0;
    const uint64_t row = n[static_cast<size_t>(y)];
    return static_cast<uint32_t>((x >= 0 ? row << x : row >> -x) >> 32);
}

// Black pixels with a white one beside, above or below them (outside the
// shape is white); a row word at a time where the shape is narrow.
inline uint32_t outline_pixels(const Glyph &s, const NarrowRows &n) {
    uint32_t count = 0;
    if (n.empty()) {
        for (int32_t y = 0; y < static_cast<int32_t>(s.height); ++y)
            for (int32_t x = 0; x < static_cast<int32_t>(s.width); x += 32) {
                const uint32_t inner =
                    bits_at(s, x - 1, y) & bits_at(s, x + 1, y) & bits_at(s, x, y - 1) & bits_at(s, x, y + 1);
                count += ones(bits_at(s, x, y) & ~inner);
            }
        return count;
    }
    for (size_t y = 0; y < n.size(); ++y) {
        const uint64_t row = n[y], up = y > 0 ? n[y - 1] : 0, down = y + 1 < n.size() ? n[y + 1] : 0;
        count += ones64(row & ~(row >> 1 & row << 1 & up & down));
    }
    return count;
}

// The black pixels of each row.
inline std::vector<uint32_t> row_blacks(const Glyph &s) {
    std::vector<uint32_t> rows(s.height, 0);
    const uint32_t words = (s.width + 31) / 32;
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t w = 0; w < words; ++w) rows[y] += ones(s.words[size_t{y} * words + w]);
    return rows;
}

// Two shapes laid as difference() lays them differ in at least as many
// pixels as their rows' black counts differ by, whatever the columns: a
// bound that costs a subtraction a row, and rules out most shifts of most
// candidates before their pixels are compared. Counting stops at or past `give_up`.
inline uint32_t rows_apart(const std::vector<uint32_t> &t, const std::vector<uint32_t> &r, int32_t dy,
                           uint32_t give_up) {
    const auto th = static_cast<int32_t>(t.size()), rh = static_cast<int32_t>(r.size());
    const int32_t both_from = std::max(0, dy), both_to = std::min(th, rh + dy);
    uint32_t n = 0;
    for (int32_t y = std::min(0, dy), end = std::max(th, rh + dy); y < end;) {
        if (y >= both_from && y < both_to) {
            // Eight rows between the tests for giving up, in a loop without
            // one, which the compiler widens: the count may pass `give_up`
            // by more before it stops, never stop short of it.
            for (; y + 8 <= both_to; y += 8) {
                uint32_t block = 0;
                for (int32_t i = 0; i < 8; ++i) {
                    const auto d = static_cast<int32_t>(t[static_cast<size_t>(y + i)]) -
                                   static_cast<int32_t>(r[static_cast<size_t>(y + i - dy)]);
                    block += static_cast<uint32_t>(d < 0 ? -d : d);
                }
                n += block;
                if (n >= give_up) return n;
            }
            for (; y < both_to; ++y) {
                const uint32_t a = t[static_cast<size_t>(y)], b = r[static_cast<size_t>(y - dy)];
                n += a > b ? a - b : b - a;
                if (n >= give_up) return n;
            }
            continue;
        }
        // Outside the rows both cover: the one shape's count, or none.
        n += y >= 0 && y < th             ? t[static_cast<size_t>(y)]
             : y - dy >= 0 && y - dy < rh ? r[static_cast<size_t>(y - dy)]
                                          : 0;
        if (n >= give_up) return n;
        ++y;
    }
    return n;
}

}  // namespace kalo_doc
