// SPDX-License-Identifier: BSD-2-Clause
// Integer (IAx), out-of-band and symbol-ID (IAID) coding of T.88 Annex A.
#pragma once

#include <cstdint>

#include "mq_encoder.h"

namespace kalo {

// Integer coder numbers: slot k of MqEncoder::integer_contexts.
enum IntegerCoder : uint32_t {
    kIadh = 1,   // height-class height differences
    kIads = 2,   // S differences within a strip, OOB ends the strip
    kIadt = 3,   // strip T differences
    kIadw = 4,   // symbol width differences, OOB ends a height class
    kIaex = 5,   // export run lengths
    kIafs = 6,   // first S of a strip
    kIaai = 7,   // symbols aggregated into a refined dictionary symbol
    kIardx = 8,  // refinement offsets
    kIardy = 9,
    kIari = 10,   // whether an occurrence is refined
    kIardw = 11,  // its refined size against its symbol's
    kIardh = 12,
};

// Largest magnitude the range table holds.
constexpr int64_t kLargestCodedInteger = 2000000000;

constexpr bool fits_integer_coder(int64_t value) {
    return value >= -kLargestCodedInteger && value <= kLargestCodedInteger;
}

ResultCode encode_integer(MqEncoder &coder, IntegerCoder coder_number, int32_t value);
ResultCode encode_oob(MqEncoder &coder, IntegerCoder coder_number);
ResultCode encode_symbol_id(MqEncoder &coder, uint32_t code_length, uint32_t symbol_id);

}  // namespace kalo
