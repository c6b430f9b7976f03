// SPDX-License-Identifier: BSD-2-Clause
#include "integer_coder.h"

#include <cstring>

namespace kalo {

namespace {

struct IntegerRange {
    int32_t low;
    int32_t high;
    uint8_t prefix;         // coded from its least significant bit up
    uint8_t prefix_length;  // the sign bit S first, then the class prefix
    uint16_t base;
    uint8_t range_bits;
};

// T.88 Table A.1 as sign-and-class prefixes. In the rows of -1 and -3..-2 the
// prefix also carries the leading bits of the 2-bit value, so that S = 1 with
// value 0 stays free for OOB.
constexpr IntegerRange kIntegerRanges[13] = {
    {0, 3, 0, 2, 0, 2},
    {-1, -1, 9, 4, 0, 0},
    {-3, -2, 5, 3, 2, 1},
    {4, 19, 2, 3, 4, 4},
    {-19, -4, 3, 3, 4, 4},
    {20, 83, 6, 4, 20, 6},
    {-83, -20, 7, 4, 20, 6},
    {84, 339, 14, 5, 84, 8},
    {-339, -84, 15, 5, 84, 8},
    {340, 4435, 30, 6, 340, 12},
    {-4435, -340, 31, 6, 340, 12},
    {4436, 2000000000, 62, 6, 4436, 32},
    {-2000000000, -4436, 63, 6, 4436, 32},
};

// PREV (T.88 A.2): the last bits coded, with bit 8 kept once it is reached.
inline uint32_t next_prev(uint32_t prev, uint32_t bit) {
    return prev < 256 ? (prev << 1 | bit) : (((prev << 1 | bit) & 511) | 256);
}

}  // namespace

ResultCode encode_integer(MqEncoder &coder, IntegerCoder coder_number, int32_t value) {
    unsigned row = 0;
    while (row + 1 < 13 && !(kIntegerRanges[row].low <= value && value <= kIntegerRanges[row].high)) ++row;
    const IntegerRange &r = kIntegerRanges[row];
    uint8_t *contexts = coder.integer_contexts[coder_number];
    uint32_t prev = 1;
    for (unsigned j = 0; j < r.prefix_length; ++j) {
        const uint32_t bit = (r.prefix >> j) & 1u;
        if (ResultCode rc = mq_encode_bit(coder, contexts[prev], bit); rc != kOk) return rc;
        prev = next_prev(prev, bit);
    }
    const int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    const uint32_t offset = static_cast<uint32_t>(magnitude - r.base);
    for (unsigned j = r.range_bits; j-- > 0;) {
        const uint32_t bit = (offset >> j) & 1u;
        if (ResultCode rc = mq_encode_bit(coder, contexts[prev], bit); rc != kOk) return rc;
        prev = next_prev(prev, bit);
    }
    return kOk;
}

// S = 1, the 0..3 class prefix 0, value 0 in two bits: PREV walks 1, 3, 6, 12.
ResultCode encode_oob(MqEncoder &coder, IntegerCoder coder_number) {
    struct Step {
        uint16_t context;
        uint8_t bit;
    };
    constexpr Step kOob[4] = {{1, 1}, {3, 0}, {6, 0}, {12, 0}};
    uint8_t *contexts = coder.integer_contexts[coder_number];
    for (const Step &s : kOob) {
        if (ResultCode rc = mq_encode_bit(coder, contexts[s.context], s.bit); rc != kOk) return rc;
    }
    return kOk;
}

// T.88 A.3: the table has 1 << code_length contexts, made on the first call.
ResultCode encode_symbol_id(MqEncoder &coder, uint32_t code_length, uint32_t symbol_id) {
    if (coder.symbol_id_handle == 0) {
        const uint32_t size = 1u << code_length;
        coder.symbol_id_handle = coder.memory.alloc(coder.memory.context, size);
        if (coder.symbol_id_handle == 0) return kNoMemory;
        coder.symbol_id_contexts =
            static_cast<uint8_t *>(coder.memory.lock(coder.memory.context, coder.symbol_id_handle));
        std::memset(coder.symbol_id_contexts, 0, size);
    }
    uint32_t prev = 1;
    for (uint32_t j = code_length; j-- > 0;) {
        const uint32_t bit = (symbol_id >> j) & 1u;
        if (ResultCode rc = mq_encode_bit(coder, coder.symbol_id_contexts[prev], bit); rc != kOk) return rc;
        prev = prev << 1 | bit;
    }
    return kOk;
}

}  // namespace kalo
