#include "refinement_coder.h"

#include <cstddef>

namespace kalo {

namespace {

inline uint32_t pixel(const WordRows &b, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= b.width || y >= b.height) return 0;
    const uint32_t words = (static_cast<uint32_t>(b.width) + 31) / 32;
    return (b.rows[static_cast<size_t>(y) * words + static_cast<uint32_t>(x) / 32] >> (31 - x % 32)) & 1u;
}

// The 13-bit context of pixel (x, y): its coded neighbours, then the
// reference's 3x3 window around the pixel (rx, ry) it lies over (T.88
// Figure 12). Any fixed bit order serves: decoders key the same pixels.
//   bit 0      target (x - 1, y)
//   bits 1-3   target row y - 1 at x + 1, x and x - 1 (the adaptive pixel A1
//              at its nominal (-1, -1))
//   bits 4-6   reference row ry + 1 at rx + 1, rx, rx - 1; bits 7-9 row ry;
//              bits 10-12 row ry - 1 (its rx - 1 the adaptive pixel A2 at
//              its nominal (-1, -1))
inline uint32_t context_at(const WordRows &t, const WordRows &r, int32_t x, int32_t y, int32_t rx, int32_t ry) {
    return pixel(t, x - 1, y) | pixel(t, x + 1, y - 1) << 1 | pixel(t, x, y - 1) << 2 | pixel(t, x - 1, y - 1) << 3 |
           pixel(r, rx + 1, ry + 1) << 4 | pixel(r, rx, ry + 1) << 5 | pixel(r, rx - 1, ry + 1) << 6 |
           pixel(r, rx + 1, ry) << 7 | pixel(r, rx, ry) << 8 | pixel(r, rx - 1, ry) << 9 |
           pixel(r, rx + 1, ry - 1) << 10 | pixel(r, rx, ry - 1) << 11 | pixel(r, rx - 1, ry - 1) << 12;
}

ResultCode encode_pixel_by_pixel(MqEncoder &coder, const WordRows &target, const WordRows &reference, int32_t dx,
                                 int32_t dy) {
    for (int32_t y = 0; y < target.height; ++y)
        for (int32_t x = 0; x < target.width; ++x) {
            const uint32_t cx = context_at(target, reference, x, y, x - dx, y - dy);
            if (ResultCode rc = mq_encode_bit(coder, coder.refinement_contexts[cx], pixel(target, x, y)); rc != kOk)
                return rc;
        }
    return kOk;
}

// Targets up to this wide (every symbol the matcher makes) are coded from
// rows unpacked on the stack; wider ones pixel by pixel.
constexpr int32_t kWidestRow = 1024;

// Row y of `b`, one byte a pixel, for the target's columns -1 to
// `width` + 1 (the windows read one column past the last pixel, coded or
// not): column c holds pixel (c - dx, y), white outside `b`.
void unpack_row(const WordRows &b, int32_t y, int32_t dx, int32_t width, uint8_t *out) {
    for (int32_t c = -1; c <= width + 1; ++c) out[c + 1] = static_cast<uint8_t>(pixel(b, c - dx, y));
}

}  // namespace

// The contexts of context_at, formed a row at a time: the five rows they
// read are unpacked once each, and each row of three is a window that
// slides one column a pixel, instead of thirteen bounds-checked reads.
ResultCode encode_refinement_bitmap(MqEncoder &coder, const WordRows &target,
                                    const WordRows &reference, int32_t dx, int32_t dy) {
    const int32_t w = target.width;
    if (w > kWidestRow) return encode_pixel_by_pixel(coder, target, reference, dx, dy);
    uint8_t rows[5][kWidestRow + 3];
    uint8_t *above = rows[0], *own = rows[1];
    uint8_t *ref_above = rows[2], *ref_through = rows[3], *ref_below = rows[4];
    unpack_row(target, -1, 0, w, above);
    unpack_row(reference, -dy - 1, dx, w, ref_above);
    unpack_row(reference, -dy, dx, w, ref_through);
    auto window = [](const uint8_t *row) { return static_cast<uint32_t>(row[0] << 2 | row[1] << 1 | row[2]); };
    uint8_t *contexts = coder.refinement_contexts;
    for (int32_t y = 0; y < target.height; ++y) {
        unpack_row(target, y, 0, w, own);
        unpack_row(reference, y - dy + 1, dx, w, ref_below);
        // Windows over columns x - 1, x, x + 1, the leftmost in the top bit.
        uint32_t t = window(above), r0 = window(ref_above), r1 = window(ref_through), r2 = window(ref_below);
        uint32_t left = 0;
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t bit = own[x + 1];
            if (ResultCode rc = mq_encode_bit(coder, contexts[left | t << 1 | r2 << 4 | r1 << 7 | r0 << 10], bit);
                rc != kOk) {
                return rc;
            }
            left = bit;
            t = (t << 1 | above[x + 3]) & 7;
            r0 = (r0 << 1 | ref_above[x + 3]) & 7;
            r1 = (r1 << 1 | ref_through[x + 3]) & 7;
            r2 = (r2 << 1 | ref_below[x + 3]) & 7;
        }
        // Down a row: the target's own row is the next one's above, the
        // reference's rows move up and the top one is refilled below.
        uint8_t *spare = above;
        above = own, own = spare;
        spare = ref_above;
        ref_above = ref_through, ref_through = ref_below, ref_below = spare;
    }
    return kOk;
}

}  // namespace kalo
