// Generic refinement region coding (T.88 6.3): a bitmap coded against a
// reference bitmap, GRTEMPLATE 0 with its adaptive pixels at the nominal
// (-1, -1), TPGRON 0. Template 1 measured no smaller on scans.
#pragma once

#include <cstdint>

#include "mq_encoder.h"

namespace kalo {

// Bitmaps as the generic coder takes them: rows of (width + 31) / 32 native
// words, bit 31 leftmost, bits beyond the width 0.
struct WordRows {
    const uint32_t *rows;
    int32_t width;
    int32_t height;
};

// Codes `target` pixel by pixel in the coder's refinement contexts. Pixel
// (x, y) of the target lies over pixel (x - dx, y - dy) of the reference
// (GRREFERENCEDX, GRREFERENCEDY); pixels outside either bitmap are white.
ResultCode encode_refinement_bitmap(MqEncoder &coder, const WordRows &target,
                                    const WordRows &reference, int32_t dx, int32_t dy);

}  // namespace kalo
