// SPDX-License-Identifier: BSD-2-Clause
#include "mq_encoder.h"

#include <cstring>

namespace kalo {

namespace {

// Appends one full chunk to the accumulated block, which grows by a chunk
// per step; the handle is replaced by the host's answer even when it fails.
ResultCode append_chunk(MemHandle *handle, uint32_t *size, const uint8_t *source, const HostMemory &memory) {
    if (*size > UINT32_MAX - kChunkSize) return kNoMemory;  // beyond a 32-bit block
    if (ResultCode rc = obtain_block(memory, handle, *size + kChunkSize); rc != kOk) return rc;
    auto *p = static_cast<uint8_t *>(memory.lock(memory.context, *handle));
    std::memcpy(p + *size, source, kChunkSize);
    memory.unlock(memory.context, *handle);
    *size += kChunkSize;
    return kOk;
}

// A chunk that has just filled stays full until the next byte arrives, so a
// code ending on a chunk boundary is never appended.
ResultCode write_byte(MqEncoder &e, uint8_t byte) {
    if (e.chunk_fill == kChunkSize) {
        if (ResultCode rc = append_chunk(&e.accumulated_handle, &e.accumulated_size, e.chunk, e.memory); rc != kOk) {
            return rc;
        }
        std::memset(e.chunk, 0, kChunkSize);
        e.chunk_fill = 0;
    }
    e.chunk[e.chunk_fill++] = byte;
    return kOk;
}

// Puts out B unless it is the dummy byte in front of the first real one.
ResultCode put_pending(MqEncoder &e) {
    if (e.bp >= 0) {
        if (ResultCode rc = write_byte(e, e.b); rc != kOk) return rc;
    }
    if (e.bp < INT32_MAX) ++e.bp;  // only its sign is read from here on
    return kOk;
}

}  // namespace

ResultCode mq_start(MqEncoder &coder, const HostMemory &memory) {
    std::memset(&coder, 0, sizeof coder);
    coder.memory = memory;
    coder.a = 0x8000;
    coder.ct = 12;
    coder.bp = -1;
    coder.chunk_handle = memory.alloc(memory.context, kChunkSize);
    if (coder.chunk_handle == 0) return kNoMemory;
    coder.chunk = static_cast<uint8_t *>(memory.lock(memory.context, coder.chunk_handle));
    return kOk;
}

// BYTEOUT (T.88 E.2.7). After a 0xFF only 7 bits may follow, so a carry can
// never propagate past it; a carry that makes B 0xFF is folded in first.
ResultCode mq_byte_out(MqEncoder &e) {
    if (e.b == 0xFF) {
        if (ResultCode rc = put_pending(e); rc != kOk) return rc;
        e.b = static_cast<uint8_t>(e.c >> 20);
        e.c &= 0xFFFFF;
        e.ct = 7;
        return kOk;
    }
    if (e.c >= 0x8000000) {
        e.b = static_cast<uint8_t>(e.b + 1);
        if (e.b == 0xFF) {
            e.c &= 0x7FFFFFF;
            if (ResultCode rc = put_pending(e); rc != kOk) return rc;
            e.b = static_cast<uint8_t>(e.c >> 20);
            e.c &= 0xFFFFF;
            e.ct = 7;
            return kOk;
        }
    }
    if (ResultCode rc = put_pending(e); rc != kOk) return rc;
    e.b = static_cast<uint8_t>(e.c >> 19);
    e.c &= 0x7FFFF;
    e.ct = 8;
    return kOk;
}

// SETBITS and FLUSH (T.88 E.2.9), then the marker 0xFF 0xAC.
ResultCode mq_flush(MqEncoder &e) {
    const uint32_t tempc = e.c + e.a;
    e.c |= 0xFFFF;
    if (e.c >= tempc) e.c -= 0x8000;
    for (int i = 0; i < 2; ++i) {
        e.c <<= e.ct;
        if (ResultCode rc = mq_byte_out(e); rc != kOk) return rc;
    }
    if (ResultCode rc = write_byte(e, e.b); rc != kOk) return rc;
    if (e.b != 0xFF) {
        if (ResultCode rc = write_byte(e, 0xFF); rc != kOk) return rc;
    }
    return write_byte(e, 0xAC);
}

uint32_t mq_coded_length(const MqEncoder &coder) { return coder.accumulated_size + coder.chunk_fill; }

void mq_copy_coded(const MqEncoder &coder, uint8_t *destination) {
    const HostMemory &m = coder.memory;
    if (coder.accumulated_size != 0) {
        // Left locked: the block is freed, still locked, by mq_release.
        const auto *p = static_cast<const uint8_t *>(m.lock(m.context, coder.accumulated_handle));
        std::memcpy(destination, p, coder.accumulated_size);
    }
    if (coder.chunk_fill != 0) {
        std::memcpy(destination + coder.accumulated_size, coder.chunk, coder.chunk_fill);
    }
}

void mq_release(MqEncoder &coder) {
    free_block(coder.memory, &coder.accumulated_handle);
    free_block(coder.memory, &coder.chunk_handle);
    free_block(coder.memory, &coder.symbol_id_handle);
}

}  // namespace kalo
