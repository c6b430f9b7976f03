// SPDX-License-Identifier: BSD-2-Clause
// A shape's black pixels counted by row and by column, and how far two
// shapes' counts lie apart at a shift: the pixels they differ in (laid as
// difference() lays them) are at least that many, so the shape search
// rules out most shifts of most candidates by a few byte comparisons
// before it compares a pixel. Counts are kept in bytes, capped at 255
// (apart by no more than the true counts are, so still a bound), and
// compared sixteen at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

#include "shape_bits.h"

namespace kalo_doc {

// Counts of rows (or columns) 0 to n - 1 at counts[i], between zero
// bytes that the reads of a shift one either way may touch (kLead before,
// kLead + 16 after), and their running sums: a view into a ProjectionBook.
struct Projection {
    static constexpr size_t kLead = 2;
    const uint8_t *counts;
    const uint32_t *sums;  // sums[i]: counts 0 to i - 1
    int32_t n;
    int32_t size() const { return n; }
    uint32_t total() const { return sums[n]; }
};

// Many shapes' counts in two blocks, not two of their own each: a page's
// search reads them thousands of times and makes them once.
class ProjectionBook {
public:
    // Adds counts (capped at 255) and returns their number.
    size_t add(const std::vector<uint32_t> &counts) {
        at_.push_back({bytes_.size() + Projection::kLead, sums_.size(), counts.size()});
        bytes_.resize(bytes_.size() + counts.size() + 2 * Projection::kLead + 16, 0);
        sums_.push_back(0);
        uint8_t *to = bytes_.data() + at_.back().bytes;
        for (size_t i = 0; i < counts.size(); ++i) {
            to[i] = static_cast<uint8_t>(counts[i] < 255 ? counts[i] : 255);
            sums_.push_back(sums_.back() + to[i]);
        }
        return at_.size() - 1;
    }
    // Valid until the next add().
    Projection operator[](size_t k) const {
        const Place &p = at_[k];
        return {bytes_.data() + p.bytes, sums_.data() + p.sums, static_cast<int32_t>(p.n)};
    }

private:
    struct Place {
        size_t bytes, sums, n;
    };
    std::vector<uint8_t> bytes_;
    std::vector<uint32_t> sums_;
    std::vector<Place> at_;
};

// The black pixels of each column.
inline std::vector<uint32_t> column_blacks(const Glyph &s) {
    std::vector<uint32_t> columns(s.width, 0);
    const uint32_t words = (s.width + 31) / 32;
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t w = 0; w < words; ++w)
            for (uint32_t v = s.words[size_t{y} * words + w]; v != 0; v &= v - 1)
                ++columns[w * 32 + 31 - static_cast<uint32_t>(__builtin_ctz(v))];
    return columns;
}

// For k of 0, 1, 2: the sum over both shapes' counts of
// |t(i) - r(i - (shift + k - 1))|, a count being 0 outside its shape
// (rows_apart() of the capped counts, in full): the three shifts about
// `shift` in one pass over t's counts.
inline void projections_apart(const Projection &t, const Projection &r, int32_t shift, uint32_t out[3]) {
    const int32_t tn = t.size(), rn = r.size();
    // t's counts that meet one of r's at some shift: beside them, the
    // reads of r stay within its lead and tail of zeros.
    const int32_t from = std::max(0, shift - 1), to = std::min(tn, rn + shift + 1);
    const uint32_t all = t.total() + r.total();
    if (from >= to) {
        out[0] = out[1] = out[2] = all;
        return;
    }
    const uint8_t *a = t.counts, *b = r.counts;
    uint32_t near[3];
#if defined(__SSE2__)
    // Lanes 0 to k - 1 of a load at kKeep + 16 - k.
    alignas(16) static constexpr uint8_t kKeep[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    __m128i sum[3] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    for (int32_t y = from; y < to; y += 16) {
        const __m128i keep = to - y >= 16 ? _mm_set1_epi8(-1)
                                          : _mm_loadu_si128(reinterpret_cast<const __m128i *>(kKeep + 16 - (to - y)));
        const __m128i x = _mm_and_si128(keep, _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + y)));
        for (int32_t k = 0; k < 3; ++k) {
            const uint8_t *at = b + (y - (shift + k - 1));
            const __m128i v = _mm_and_si128(keep, _mm_loadu_si128(reinterpret_cast<const __m128i *>(at)));
            sum[k] = _mm_add_epi64(sum[k], _mm_sad_epu8(x, v));
        }
    }
    for (int32_t k = 0; k < 3; ++k)
        near[k] = static_cast<uint32_t>(_mm_cvtsi128_si32(sum[k]) + _mm_cvtsi128_si32(_mm_srli_si128(sum[k], 8)));
#else
    for (int32_t k = 0; k < 3; ++k) {
        near[k] = 0;
        for (int32_t y = from; y < to; ++y) {
            const uint8_t p = a[y], q = b[y - (shift + k - 1)];
            near[k] += p > q ? p - q : q - p;
        }
    }
#endif
    const uint32_t t_rest = t.total() - (t.sums[to] - t.sums[from]);
    for (int32_t k = 0; k < 3; ++k) {
        // r's counts that no count of t in [from, to) met at this shift.
        const int32_t s = shift + k - 1;
        const int32_t rf = std::clamp(from - s, 0, rn), rt = std::clamp(to - s, 0, rn);
        out[k] = near[k] + t_rest + r.total() - (r.sums[rt] - r.sums[rf]);
    }
}

}  // namespace kalo_doc
