// SPDX-License-Identifier: BSD-2-Clause
// Template-0 generic region coding (T.88 6.2, MMR 0, TPGDON 0, nominal AT).
#pragma once

#include <cstdint>

#include "mq_encoder.h"

namespace kalo {

// Codes every pixel of a word bitmap (rows of (width + 31) / 32 native words,
// bit 31 leftmost, bits beyond the width 0) in the coder's generic contexts,
// which carry over from earlier bitmaps coded through the same coder.
ResultCode encode_generic_bitmap(MqEncoder &coder, const uint32_t *rows, int32_t width, int32_t height);

// Rows coded between two looks at the code's length, when it has a limit.
constexpr uint32_t kRowsBetweenChecks = 32;

// Codes a whole region (a page or its residue) and terminates the code. With
// `give_up_at`, stops with kOverLimit as soon as the code holds that many
// bytes: for a caller that wants the region only if it is smaller.
ResultCode encode_generic_region(MqEncoder &coder, const uint8_t *word_rows, uint32_t width, uint32_t height,
                                 uint32_t give_up_at = UINT32_MAX);

// The same for a coding whose rows above `first` the caller has coded
// into `coder` already (encode_nominal_rows): the rest, and the end.
ResultCode encode_generic_region_from(MqEncoder &coder, const uint8_t *word_rows, uint32_t width, uint32_t height,
                                      uint32_t first, uint32_t give_up_at = UINT32_MAX);

}  // namespace kalo
