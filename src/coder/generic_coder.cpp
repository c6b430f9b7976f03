#include "generic_coder.h"

#include <cstddef>

#include "row_pixels.h"

namespace kalo {

namespace {

inline uint32_t word_or_zero(const uint32_t *row, uint32_t index, uint32_t words) {
    return index < words ? row[index] : 0;
}

// The three windows and shift registers for coding pixel x, as the main
// loop would hold them on arriving there.
struct Window {
    uint32_t r0, r1, r2, g0, g1, g2;
};

Window window_at(const uint32_t *row0, const uint32_t *row1, const uint32_t *row2, uint32_t x, uint32_t words) {
    Window w{};
    w.r0 = word_or_zero(row0, x / 32, words) << (x % 32);
    w.r1 = row1 ? word_or_zero(row1, (x + 4) / 32, words) << ((x + 4) % 32) : 0;
    w.r2 = row2 ? word_or_zero(row2, (x + 3) / 32, words) << ((x + 3) % 32) : 0;
    for (int64_t d = -4; d <= -1; ++d) w.g0 = w.g0 << 1 | pixel_at(row0, x + d, words);
    for (int64_t d = -3; d <= 3; ++d) w.g1 = w.g1 << 1 | pixel_at(row1, x + d, words);
    for (int64_t d = -2; d <= 2; ++d) w.g2 = w.g2 << 1 | pixel_at(row2, x + d, words);
    return w;
}

}  // namespace

namespace {

// Rows [first, last) of the bitmap, rows above `first` as their context.
// Three shift registers walk rows y-2, y-1 and y; the 16-bit context is kept in
// three small windows that take one pixel each per step, so no pixel is ever
// gathered from the bitmap twice. Bit 31 of r0 is the pixel being coded; bit 31
// of r2 (r1) is the next pixel to enter the window of row y-2 (y-1), that is
// x+3 (x+4). A word is fetched just before its first pixel enters a window.
ResultCode encode_rows(MqEncoder &coder, const uint32_t *rows, uint32_t w, uint32_t first, uint32_t last) {
    const uint32_t words = (w + 31) / 32;
    uint8_t *contexts = coder.generic_contexts;
    for (uint32_t y = first; y < last; ++y) {
        const uint32_t *row0 = rows + static_cast<size_t>(y) * words;
        const uint32_t *row1 = y >= 1 ? row0 - words : nullptr;
        const uint32_t *row2 = y >= 2 ? row0 - 2 * static_cast<size_t>(words) : nullptr;
        uint32_t r2 = row2 ? row2[0] : 0;
        uint32_t r1 = row1 ? row1[0] : 0;
        uint32_t r0 = row0[0];
        uint32_t g2 = r2 >> 29;
        uint32_t g1 = r1 >> 28;
        uint32_t g0 = 0;
        r2 <<= 3;
        r1 <<= 4;
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t bit = r0 >> 31;
            uint32_t context = g2 << 11 | g1 << 4 | g0;
            // Solid space: a pixel in a neighbourhood all of its own colour
            // (all white, or all black: context 0xFFFF), whose context
            // expects that colour, starts a stretch of such pixels, coded as
            // one run; the windows are then rebuilt where it ends. The
            // stretch ends at the first pixel of the other colour in row y
            // from x, in row y-1 from x+4 and in row y-2 from x+3, the
            // pixels that enter the windows.
            const bool solid = (context | bit) == 0 ? contexts[0] <= kLastMpsZero
                               : context == 0xFFFF && bit != 0 && contexts[0xFFFF] > kLastMpsZero;
            // Only where the run is likely long (the next pixels of row y
            // and y-1 the registers hold are of its colour) does finding
            // its end pay.
            const uint32_t flip = bit != 0 ? ~0u : 0u;
            if (__builtin_expect(solid, 0) && ((r0 ^ flip) >> 24) == 0 && ((r1 ^ flip) >> 28) == 0) {
                const bool black = bit != 0;
                const uint32_t end0 = next_of(row0, x, w, words, !black);
                const uint32_t end1 = next_of(row1, x + 4, w + 3, words, !black) - 3;
                const uint32_t end2 = next_of(row2, x + 3, w + 2, words, !black) - 2;
                const uint32_t end = end0 < end1 ? (end0 < end2 ? end0 : end2) : (end1 < end2 ? end1 : end2);
                if (ResultCode rc = mq_encode_mps_run(coder, contexts[context], end - x); rc != kOk) return rc;
                if (end >= w) break;
                const Window at = window_at(row0, row1, row2, end, words);
                r0 = at.r0, r1 = at.r1, r2 = at.r2, g0 = at.g0, g1 = at.g1, g2 = at.g2;
                x = end - 1;  // the loop's ++x lands on `end`, with its windows
                continue;
            }
            if (ResultCode rc = mq_encode_bit(coder, contexts[context], bit); rc != kOk) return rc;
            g0 = ((g0 << 1) | bit) & 0xF;
            g2 = ((g2 << 1) | (r2 >> 31)) & 0x1F;
            g1 = ((g1 << 1) | (r1 >> 31)) & 0x7F;
            const uint32_t next = x / 32 + 1;
            const uint32_t phase = x % 32;
            r2 = (phase == 28 && row2) ? word_or_zero(row2, next, words) : r2 << 1;
            r1 = (phase == 27 && row1) ? word_or_zero(row1, next, words) : r1 << 1;
            r0 = phase == 31 ? word_or_zero(row0, next, words) : r0 << 1;
        }
    }
    return kOk;
}

}  // namespace

ResultCode encode_generic_bitmap(MqEncoder &coder, const uint32_t *rows, int32_t width,
                                 int32_t height) {
    if (width <= 0 || height <= 0) return kOk;
    return encode_rows(coder, rows, static_cast<uint32_t>(width), 0, static_cast<uint32_t>(height));
}

ResultCode encode_generic_region(MqEncoder &coder, const uint8_t *word_rows, uint32_t width, uint32_t height,
                                 uint32_t give_up_at) {
    const auto *rows = reinterpret_cast<const uint32_t *>(word_rows);
    if (width != 0 && height != 0) {
        const uint32_t step = give_up_at == UINT32_MAX ? height : kRowsBetweenChecks;
        for (uint32_t first = 0; first < height; first += step) {
            const uint32_t end = height - first > step ? first + step : height;
            if (ResultCode rc = encode_rows(coder, rows, width, first, end); rc != kOk) return rc;
            if (mq_coded_length(coder) >= give_up_at) return kOverLimit;
        }
    }
    return mq_flush(coder);
}

}  // namespace kalo
