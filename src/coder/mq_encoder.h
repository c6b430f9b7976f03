// SPDX-License-Identifier: BSD-2-Clause
// MQ arithmetic encoder of T.88 Annex E, with chunked output in host blocks.
#pragma once

#include <cstdint>

#include "../common/host_memory.h"
#include "qe_table.h"

namespace kalo {

constexpr uint32_t kChunkSize = 102400;

// A context byte is a T.88 Table E.1 state with its MPS folded in (see
// qe_table): its MPS is 1 above this index. Index 46 itself, state 0 with
// MPS 1, is never entered, as no NMPS or NLPS of Table E.1 is state 0.
constexpr uint8_t kLastMpsZero = 46;

struct MqEncoder {
    HostMemory memory;
    uint32_t c;  // code register; bit 27 is the carry
    uint16_t a;  // interval register
    uint8_t ct;  // shifts left before the next byte out
    uint8_t b;   // pending byte, still able to take a carry
    int32_t bp;  // -1 while b is the dummy byte in front of the first real one
    uint8_t *symbol_id_contexts;
    MemHandle symbol_id_handle;
    uint8_t integer_contexts[13][512];
    uint8_t generic_contexts[65536];
    uint8_t refinement_contexts[8192];  // generic refinement, template 0: 13 pixels
    MemHandle accumulated_handle;
    MemHandle chunk_handle;
    uint32_t accumulated_size;
    uint32_t chunk_fill;
    uint8_t *chunk;
};

ResultCode mq_start(MqEncoder &coder, const HostMemory &memory);
ResultCode mq_byte_out(MqEncoder &coder);
ResultCode mq_flush(MqEncoder &coder);
uint32_t mq_coded_length(const MqEncoder &coder);
void mq_copy_coded(const MqEncoder &coder, uint8_t *destination);
void mq_release(MqEncoder &coder);

// RENORME (T.88 E.2.6), several shifts at a time: a shift loop stopped only
// where CT runs out gives the same registers as shifting bit by bit.
inline ResultCode mq_renormalise(MqEncoder &e) {
    for (;;) {
        unsigned zeros = static_cast<unsigned>(__builtin_clz(static_cast<uint32_t>(e.a) << 16 | 0x8000u));
        if (zeros == 0) return kOk;
        const unsigned k = zeros < e.ct ? zeros : e.ct;
        e.a = static_cast<uint16_t>(e.a << k);
        e.c <<= k;
        e.ct = static_cast<uint8_t>(e.ct - k);
        if (e.ct == 0) {
            if (ResultCode rc = mq_byte_out(e); rc != kOk) return rc;
        }
    }
}

// CODEMPS / CODELPS with conditional exchange (T.88 E.2.4, E.2.5). The common
// case, an MPS that leaves A at or above 0x8000, is a subtract and an add.
inline ResultCode mq_encode_bit(MqEncoder &e, uint8_t &cx, unsigned bit) {
    const QeEntry &q = qe_table[cx];
    const unsigned mps = cx > kLastMpsZero;
    e.a = static_cast<uint16_t>(e.a - q.qe);
    if (bit == mps) {
        if (e.a & 0x8000) {
            e.c += q.qe;
            return kOk;
        }
        if (e.a < q.qe) {
            e.a = q.qe;
        } else {
            e.c += q.qe;
        }
        cx = q.after_mps;
    } else {
        if (e.a < q.qe) {
            e.c += q.qe;
        } else {
            e.a = q.qe;
        }
        cx = q.after_lps;
    }
    return mq_renormalise(e);
}

// `n` MPS decisions in one context, exactly as n calls of mq_encode_bit: as
// long as A stays at or above 0x8000 an MPS only subtracts Qe from A and adds
// it to C, so such a stretch is one multiply; only the decision that drops A
// below 0x8000 takes the full path with its renormalisation.
inline ResultCode mq_encode_mps_run(MqEncoder &e, uint8_t &cx, uint32_t n) {
    while (n > 0) {
        const uint32_t qe = qe_table[cx].qe;
        if (e.a >= 0x8000u + qe) {
            uint32_t m = (e.a - 0x8000u) / qe;
            if (m > n) m = n;
            e.a = static_cast<uint16_t>(e.a - m * qe);
            e.c += m * qe;
            n -= m;
            if (n == 0) break;
        }
        if (ResultCode rc = mq_encode_bit(e, cx, cx > kLastMpsZero ? 1u : 0u); rc != kOk) return rc;
        --n;
    }
    return kOk;
}

}  // namespace kalo
