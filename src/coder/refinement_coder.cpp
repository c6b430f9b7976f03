// SPDX-License-Identifier: BSD-2-Clause
#include "refinement_coder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "row_pixels.h"

namespace kalo {

namespace {

// Pixel (x, y) of `b`; white outside it.
inline uint32_t pixel(const WordRows &b, int32_t x, int32_t y) {
    if (y < 0 || y >= b.height) return 0;
    const uint32_t words = (static_cast<uint32_t>(b.width) + 31) / 32;
    return pixel_at(b.rows + static_cast<size_t>(y) * words, x, words);
}

// The 13-bit context of pixel (x, y): its coded neighbours, then the
// reference's 3x3 window around the pixel (rx, ry) it lies over (T.88
// Figure 12), in the bit order decoders key it. Every path keeps this
// order: refinements of every width share one set of contexts.
//   bit 0      target (x - 1, y)
//   bits 1-3   target row y - 1 at x + 1, x and the adaptive pixel A1
//              (nominally x - 1)
//   bits 4-6   reference row ry + 1 at rx + 1, rx, rx - 1; bits 7-9 row ry;
//              bits 10-12 row ry - 1 at rx + 1, rx and the adaptive pixel A2
//              (nominally rx - 1)
inline uint32_t context_at(const WordRows &t, const WordRows &r, int32_t x, int32_t y, int32_t rx, int32_t ry,
                           const RefinementTemplate &a) {
    return pixel(t, x - 1, y) | pixel(t, x + 1, y - 1) << 1 | pixel(t, x, y - 1) << 2 |
           pixel(t, x + a.at[0][0], y + a.at[0][1]) << 3 | pixel(r, rx + 1, ry + 1) << 4 | pixel(r, rx, ry + 1) << 5 |
           pixel(r, rx - 1, ry + 1) << 6 | pixel(r, rx + 1, ry) << 7 | pixel(r, rx, ry) << 8 |
           pixel(r, rx - 1, ry) << 9 | pixel(r, rx + 1, ry - 1) << 10 | pixel(r, rx, ry - 1) << 11 |
           pixel(r, rx + a.at[1][0], ry + a.at[1][1]) << 12;
}

// Template 1's ten pixels (T.88 Figure 13): the target's (x - 1, y) and
// row y - 1 at x + 1, x, x - 1; the reference's row ry + 1 at rx + 1, rx,
// row ry at rx + 1, rx, rx - 1, and (rx, ry - 1).
inline uint32_t context1_at(const WordRows &t, const WordRows &r, int32_t x, int32_t y, int32_t rx, int32_t ry) {
    return pixel(t, x - 1, y) | pixel(t, x + 1, y - 1) << 1 | pixel(t, x, y - 1) << 2 | pixel(t, x - 1, y - 1) << 3 |
           pixel(r, rx + 1, ry + 1) << 4 | pixel(r, rx, ry + 1) << 5 | pixel(r, rx + 1, ry) << 6 |
           pixel(r, rx, ry) << 7 | pixel(r, rx - 1, ry) << 8 | pixel(r, rx, ry - 1) << 9;
}

ResultCode encode_pixel_by_pixel(MqEncoder &coder, const WordRows &target, const WordRows &reference, int32_t dx,
                                 int32_t dy, const RefinementTemplate &a) {
    for (int32_t y = 0; y < target.height; ++y)
        for (int32_t x = 0; x < target.width; ++x) {
            const uint32_t cx = a.id == 1 ? context1_at(target, reference, x, y, x - dx, y - dy)
                                          : context_at(target, reference, x, y, x - dx, y - dy, a);
            if (ResultCode rc = mq_encode_bit(coder, coder.refinement_contexts[cx], pixel(target, x, y)); rc != kOk)
                return rc;
        }
    return kOk;
}

// Targets up to this wide (every symbol the matcher makes) are coded from
// rows unpacked on the stack; wider ones pixel by pixel.
constexpr int32_t kWidestRow = 1024;

// Unpacked rows reach this many columns past either side of the target;
// adaptive pixels within it, and rows as far up or down, are read from them.
constexpr int32_t kPad = kRowPad;

bool within_pad(const int8_t at[2]) { return at[0] >= -kPad && at[0] <= kPad && at[1] >= -kPad && at[1] <= kPad; }

// The contexts of context_at, formed a row at a time: the rows they read
// are unpacked once each, and each row of three is a window that slides
// one column a pixel, instead of thirteen bounds-checked reads. The rows
// stay unpacked while adaptive pixels may reach them: the target's row y
// and the three above it, the reference's rows from three above the row
// the pixel lies over to three below. With the adaptive pixels moved,
// their bits are put in place of the nominal ones; under template 1 its
// ten pixels are taken out of the nominal thirteen, in context1_at's order.
enum class Kind { kNominal, kMoved, kTemplate1 };

template <Kind kKind>
ResultCode encode_rows(MqEncoder &coder, const WordRows &target, const WordRows &reference, int32_t dx, int32_t dy,
                       const RefinementTemplate &a) {
    const int32_t w = target.width;
    uint8_t own_rows[4][kWidestRow + 2 * kPad], reference_rows[8][kWidestRow + 2 * kPad];
    // Row r of either in slot r mod 4 (mod 8), negative rows too.
    auto own_row = [&](int32_t y) { return own_rows[static_cast<uint32_t>(y) & 3]; };
    auto reference_row = [&](int32_t y) { return reference_rows[static_cast<uint32_t>(y) & 7]; };
    for (int32_t y = -kPad; y < 0; ++y) unpack_row(target, y, 0, w, own_row(y));
    for (int32_t y = -dy - kPad; y < -dy + kPad; ++y) unpack_row(reference, y, dx, w, reference_row(y));
    constexpr uint32_t kNominalBits = 1u << 3 | 1u << 12;
    uint8_t *contexts = coder.refinement_contexts;
    for (int32_t y = 0; y < target.height; ++y) {
        const int32_t ry = y - dy;
        uint8_t *own = own_row(y);
        unpack_row(target, y, 0, w, own);
        unpack_row(reference, ry + kPad, dx, w, reference_row(ry + kPad));
        const uint8_t *above = own_row(y - 1);
        const uint8_t *ref_above = reference_row(ry - 1), *ref_through = reference_row(ry),
                      *ref_below = reference_row(ry + 1);
        // A1 is above the pixel or left of it: coded already.
        const uint8_t *a1 = own_row(y + a.at[0][1]) + kPad + a.at[0][0];
        const uint8_t *a2 = reference_row(ry + a.at[1][1]) + kPad + a.at[1][0];
        // Each column's pixels of the four rows in their windows' lowest
        // bits (1, 4, 7, 10); a pixel's windows over columns x - 1, x, x + 1
        // are three columns shifted together, the leftmost in the top bit.
        // Every context but the pixel left of it is known before the row is
        // coded: formed for the whole row in loops without a carried value,
        // which the compiler widens to many columns at a time.
        uint16_t columns[kWidestRow + 2 * kPad], contexts_of_row[kWidestRow];
        for (int32_t c = 0; c < w + 2 * kPad; ++c)
            columns[c] =
                static_cast<uint16_t>(above[c] << 1 | ref_below[c] << 4 | ref_through[c] << 7 | ref_above[c] << 10);
        for (int32_t x = 0; x < w; ++x) {
            uint32_t cx = uint32_t{columns[x + kPad - 1]} << 2 | uint32_t{columns[x + kPad]} << 1 |
                          uint32_t{columns[x + kPad + 1]};
            if constexpr (kKind == Kind::kMoved)
                cx = (cx & ~kNominalBits) | uint32_t{a1[x]} << 3 | uint32_t{a2[x]} << 12;
            // Bits 1-5, the reference's row ry (7-9) and its (rx, ry - 1) (11).
            if constexpr (kKind == Kind::kTemplate1) cx = (cx & 0x3Eu) | (cx >> 7 & 7u) << 6 | (cx >> 11 & 1u) << 9;
            contexts_of_row[x] = static_cast<uint16_t>(cx);
        }
        const uint8_t *bits = own + kPad;
        uint32_t left = 0;
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t bit = bits[x];
            if (ResultCode rc = mq_encode_bit(coder, contexts[contexts_of_row[x] | left], bit); rc != kOk) return rc;
            left = bit;
        }
    }
    return kOk;
}

}  // namespace

namespace {

// Each byte's eight pixels, one byte each, leftmost first.
struct Spread {
    uint8_t pixels[256][8];
};
constexpr Spread make_spread() {
    Spread s{};
    for (int v = 0; v < 256; ++v)
        for (int i = 0; i < 8; ++i) s.pixels[v][i] = static_cast<uint8_t>(v >> (7 - i) & 1);
    return s;
}
constexpr Spread kSpread = make_spread();

}  // namespace

// The columns that fall on `b` are read a word at a time, and spread a byte
// at a time; the rest is white.
void unpack_row(const WordRows &b, int32_t y, int32_t dx, int32_t width, uint8_t *out) {
    const int32_t first = -kPad, end = width + kPad;  // target columns
    std::memset(out, 0, static_cast<size_t>(end - first));
    if (y < 0 || y >= b.height) return;
    // Target columns c with 0 <= c - dx < b.width.
    const int32_t from = std::max(first, dx), to = std::min(end, dx + b.width);
    const uint32_t words = (static_cast<uint32_t>(b.width) + 31) / 32;
    const uint32_t *row = b.rows + static_cast<size_t>(y) * words;
    for (int32_t c = from; c < to;) {
        const int32_t x = c - dx;
        const int32_t n = std::min(32 - x % 32, to - c);
        const uint32_t word = (row[x / 32] << (x % 32)) & (~0u << (32 - n));  // n pixels, then white
        uint8_t pixels[32];
        for (int k = 0; k < 4; ++k) std::memcpy(pixels + 8 * k, kSpread.pixels[word >> (24 - 8 * k) & 0xFFu], 8);
        std::memcpy(out + (c - first), pixels, static_cast<size_t>(n));
        c += n;
    }
}

bool is_nominal(const RefinementTemplate &t) {
    return t.id == 0 && t.at[0][0] == -1 && t.at[0][1] == -1 && t.at[1][0] == -1 && t.at[1][1] == -1;
}

bool is_valid(const RefinementTemplate &t) {
    return t.id == 1 || (t.id == 0 && (t.at[0][1] < 0 || (t.at[0][1] == 0 && t.at[0][0] < 0)));
}

uint32_t adaptive_pixel_bytes(const RefinementTemplate &t) { return t.id == 0 ? 4 : 0; }

uint8_t *put_adaptive_pixels(uint8_t *p, const RefinementTemplate &t) {
    if (t.id != 0) return p;
    for (const auto &pixel_at : t.at) {
        *p++ = static_cast<uint8_t>(pixel_at[0]);
        *p++ = static_cast<uint8_t>(pixel_at[1]);
    }
    return p;
}

ResultCode encode_refinement_bitmap(MqEncoder &coder, const WordRows &target, const WordRows &reference, int32_t dx,
                                    int32_t dy, const RefinementTemplate &t) {
    if (target.width > kWidestRow) return encode_pixel_by_pixel(coder, target, reference, dx, dy, t);
    if (t.id == 1) return encode_rows<Kind::kTemplate1>(coder, target, reference, dx, dy, kNominalRefinement);
    if (is_nominal(t)) return encode_rows<Kind::kNominal>(coder, target, reference, dx, dy, t);
    if (within_pad(t.at[0]) && within_pad(t.at[1]))
        return encode_rows<Kind::kMoved>(coder, target, reference, dx, dy, t);
    return encode_pixel_by_pixel(coder, target, reference, dx, dy, t);
}

}  // namespace kalo
