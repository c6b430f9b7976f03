// Generic refinement region coding (T.88 6.3): a bitmap coded against a
// reference bitmap, TPGRON 0, nominal adaptive pixels.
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

// GRTEMPLATE: 0 is 13 pixels (two of them adaptive, here at their nominal
// (-1, -1)), 1 is 10 pixels.
constexpr uint32_t kRefinementTemplate0Contexts = 1u << 13;
constexpr uint32_t kRefinementTemplate1Contexts = 1u << 10;

// Codes `target` pixel by pixel in the coder's refinement contexts. Pixel
// (x, y) of the target lies over pixel (x - dx, y - dy) of the reference
// (GRREFERENCEDX, GRREFERENCEDY); pixels outside either bitmap are white.
ResultCode encode_refinement_bitmap(MqEncoder &coder, uint32_t grtemplate, const WordRows &target,
                                    const WordRows &reference, int32_t dx, int32_t dy);

}  // namespace kalo
