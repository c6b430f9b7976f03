// SPDX-License-Identifier: BSD-2-Clause
// The host's memory interface, and the one way output blocks grow.
#pragma once

#include <cstdint>

#include "kalo_jbig2.h"
#include "result_code.h"

namespace kalo {

using MemHandle = kalo_jbig2_mem_handle;

struct HostMemory {
    void *context;
    kalo_jbig2_alloc_fn alloc;
    kalo_jbig2_free_fn free;
    kalo_jbig2_realloc_fn realloc;
    kalo_jbig2_lock_fn lock;
    kalo_jbig2_unlock_fn unlock;
    void *matcher_arg1;
    void *matcher_arg2;
    void *matcher_arg3;
};

// Frees `*handle` when it names a block and forgets it. The host's free accepts
// locked blocks, so no unlock comes first.
inline void free_block(const HostMemory &memory, MemHandle *handle) {
    if (*handle != 0) {
        memory.free(memory.context, *handle);
        *handle = 0;
    }
}

// Resizes `*handle` to `size`, or allocates it when there is none yet; the new
// handle (0 on failure) replaces the old one either way.
ResultCode obtain_block(const HostMemory &memory, MemHandle *handle, uint32_t size);

// Appends `n` bytes at `*end` of the block, growing it to exactly `*end + n`
// bytes first. `write` fills the new bytes at the address it is given.
template <typename Writer>
ResultCode grow_output(const HostMemory &memory, MemHandle *handle, uint32_t *end, uint32_t n, Writer &&write) {
    if (n > UINT32_MAX - *end) return kNoMemory;  // a 32-bit host block cannot hold it
    const uint32_t new_size = *end + n;
    if (ResultCode rc = obtain_block(memory, handle, new_size); rc != kOk) return rc;
    auto *base = static_cast<uint8_t *>(memory.lock(memory.context, *handle));
    write(base + *end);
    memory.unlock(memory.context, *handle);
    *end = new_size;
    return kOk;
}

}  // namespace kalo
