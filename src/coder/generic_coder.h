// Template-0 generic region coding (T.88 6.2, MMR 0, TPGDON 0, nominal AT).
#pragma once

#include <cstdint>

#include "mq_encoder.h"

namespace kalo {

// Codes every pixel of a word bitmap (rows of (width + 31) / 32 native words,
// bit 31 leftmost, bits beyond the width 0) in the coder's generic contexts,
// which carry over from earlier bitmaps coded through the same coder.
ResultCode encode_generic_bitmap(MqEncoder &coder, const uint32_t *rows, int32_t width,
                                 int32_t height);

}  // namespace kalo
