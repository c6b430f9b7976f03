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
inline uint32_t context_at(const WordRows &t, const WordRows &r, int32_t x, int32_t y, int32_t rx, int32_t ry) {
    return pixel(t, x - 1, y) | pixel(t, x + 1, y - 1) << 1 | pixel(t, x, y - 1) << 2 |
           pixel(t, x - 1, y - 1) << 3 |  // adaptive pixel A1 at (-1, -1)
           pixel(r, rx + 1, ry + 1) << 4 | pixel(r, rx, ry + 1) << 5 | pixel(r, rx - 1, ry + 1) << 6 |
           pixel(r, rx + 1, ry) << 7 | pixel(r, rx, ry) << 8 | pixel(r, rx - 1, ry) << 9 |
           pixel(r, rx + 1, ry - 1) << 10 | pixel(r, rx, ry - 1) << 11 |
           pixel(r, rx - 1, ry - 1) << 12;  // adaptive pixel A2 at (-1, -1)
}

}  // namespace

ResultCode encode_refinement_bitmap(MqEncoder &coder, const WordRows &target,
                                    const WordRows &reference, int32_t dx, int32_t dy) {
    uint8_t *contexts = coder.refinement_contexts;
    for (int32_t y = 0; y < target.height; ++y)
        for (int32_t x = 0; x < target.width; ++x) {
            const uint32_t cx = context_at(target, reference, x, y, x - dx, y - dy);
            if (ResultCode rc = mq_encode_bit(coder, contexts[cx], pixel(target, x, y)); rc != kOk) return rc;
        }
    return kOk;
}

}  // namespace kalo
