// SPDX-License-Identifier: BSD-2-Clause
// Generic refinement region coding (T.88 6.3): a bitmap coded against a
// reference bitmap, GRTEMPLATE 0 with its two adaptive pixels anywhere
// (nominal: (-1, -1) both) or GRTEMPLATE 1, TPGRON 0. Template 1's ten
// pixels learn from few refinements faster; on scans, template 0 codes
// smaller.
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

// Row y of `b` laid over a target `width` pixels wide, one byte a pixel,
// for the target's columns -kRowPad to `width` + kRowPad - 1: out[c +
// kRowPad] holds pixel (c - dx, y) of `b`, white outside it.
constexpr int32_t kRowPad = 3;
void unpack_row(const WordRows &b, int32_t y, int32_t dx, int32_t width, uint8_t *out);

// GRTEMPLATE (`id`, 0 or 1) and template 0's adaptive pixels as (x, y): A1
// over the target, coded before the pixel (above it, or left of it in its
// row); A2 over the reference, anywhere (T.88 6.3.5.3). Template 1 has
// none: `at` is unused.
struct RefinementTemplate {
    int8_t at[2][2];
    uint8_t id = 0;
};

inline constexpr RefinementTemplate kNominalRefinement = {{{-1, -1}, {-1, -1}}};
inline constexpr RefinementTemplate kRefinementTemplate1 = {{{0, 0}, {0, 0}}, 1};

bool is_nominal(const RefinementTemplate &t);
bool is_valid(const RefinementTemplate &t);

// The bytes of GRATX1, GRATY1, GRATX2, GRATY2 (and their SDRAT and SBRAT
// copies): four under template 0, none under template 1.
uint32_t adaptive_pixel_bytes(const RefinementTemplate &t);
uint8_t *put_adaptive_pixels(uint8_t *p, const RefinementTemplate &t);

// Codes `target` pixel by pixel in the coder's refinement contexts. Pixel
// (x, y) of the target lies over pixel (x - dx, y - dy) of the reference
// (GRREFERENCEDX, GRREFERENCEDY); pixels outside either bitmap are white.
// `t` must be valid.
ResultCode encode_refinement_bitmap(MqEncoder &coder, const WordRows &target, const WordRows &reference, int32_t dx,
                                    int32_t dy, const RefinementTemplate &t);

}  // namespace kalo
