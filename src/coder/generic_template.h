// SPDX-License-Identifier: BSD-2-Clause
// Generic region coding with a free choice of template (GBTEMPLATE 0 to 3),
// adaptive pixels and typical prediction (TPGDON), T.88 6.2.5. The nominal
// template 0 without typical prediction is coded through generic_coder.h.
#pragma once

#include <cstdint>

#include "mq_encoder.h"

namespace kalo {

struct GenericTemplate {
    uint8_t id;       // GBTEMPLATE
    int8_t at[4][2];  // adaptive pixels A1..A4 as (x, y); template 0 uses four, the others A1
    bool typical;     // TPGDON
};

inline constexpr GenericTemplate kNominalGeneric = {0, {{3, -1}, {-3, -1}, {2, -2}, {-2, -2}}, false};

// The nominal adaptive pixel of templates 1 to 3 (T.88 6.2.5.3).
constexpr GenericTemplate nominal_template(uint8_t id) {
    if (id == 0) return kNominalGeneric;
    return {id, {{static_cast<int8_t>(id == 1 ? 3 : 2), -1}, {0, 0}, {0, 0}, {0, 0}}, false};
}

// Rows [first, last) of a word bitmap under the nominal template 0, the
// rows above `first` as their context: the row coder of every template,
// with the nominal adaptive pixels as parts of their rows.
ResultCode encode_nominal_rows(MqEncoder &coder, const uint32_t *rows, uint32_t width, uint32_t first, uint32_t last);

// The nominal template: 0, nominal, without typical prediction.
bool is_nominal_template0(const GenericTemplate &t);

// Adaptive pixels must lie above the pixel coded or left of it in its row,
// off the template's own pixels, within a reach of kMostAdaptiveReach
// columns and rows (T.88 6.2.5.4 allows more; nothing here needs it).
constexpr int32_t kMostAdaptiveReach = 16;
bool is_valid(const GenericTemplate &t);

// The region's template field bytes: 8 for template 0, 2 for the others.
constexpr uint32_t adaptive_pixel_bytes(const GenericTemplate &t) { return t.id == 0 ? 8u : 2u; }
uint8_t *put_adaptive_pixels(uint8_t *p, const GenericTemplate &t);

// As encode_generic_bitmap, under template `t` (valid, without typical
// prediction: symbol bitmaps have none).
ResultCode encode_generic_bitmap_as(MqEncoder &coder, const uint32_t *rows, uint32_t width, uint32_t height,
                                    const GenericTemplate &t);

// As encode_generic_region, under template `t` (valid).
ResultCode encode_generic_region_as(MqEncoder &coder, const uint8_t *word_rows, uint32_t width, uint32_t height,
                                    const GenericTemplate &t, uint32_t give_up_at = UINT32_MAX);

}  // namespace kalo
