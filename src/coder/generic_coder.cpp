#include "generic_coder.h"

#include <cstddef>

namespace kalo {

namespace {

inline uint32_t word_or_zero(const uint32_t *row, uint32_t index, uint32_t words) {
    return index < words ? row[index] : 0;
}

}  // namespace

// Three shift registers walk rows y-2, y-1 and y; the 16-bit context is kept in
// three small windows that take one pixel each per step, so no pixel is ever
// gathered from the bitmap twice. Bit 31 of r0 is the pixel being coded; bit 31
// of r2 (r1) is the next pixel to enter the window of row y-2 (y-1), that is
// x+3 (x+4). A word is fetched just before its first pixel enters a window.
ResultCode encode_generic_bitmap(MqEncoder &coder, const uint32_t *rows, int32_t width,
                                 int32_t height) {
    if (width <= 0 || height <= 0) return kOk;
    const uint32_t words = (static_cast<uint32_t>(width) + 31) / 32;
    uint8_t *contexts = coder.generic_contexts;
    const uint32_t w = static_cast<uint32_t>(width);
    for (uint32_t y = 0; y < static_cast<uint32_t>(height); ++y) {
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
            const uint32_t context = g2 << 11 | g1 << 4 | g0;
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

}  // namespace kalo
