// SPDX-License-Identifier: BSD-2-Clause
#include "core_blocks.h"

#include "kalo_jbig2_host.h"

namespace kalo_doc {

// Hands the core its memory callbacks, and copies a written block into a vector through the
// callbacks that block carries.
HostMemory host_heap() {
    return {nullptr,
            kalo_jbig2_host_alloc,
            kalo_jbig2_host_free,
            kalo_jbig2_host_realloc,
            kalo_jbig2_host_lock,
            kalo_jbig2_host_unlock,
            nullptr,  // the matcher's defaults
            nullptr,
            nullptr};
}

std::vector<uint8_t> HeapBlock::bytes() const {
    // With no handle or zero size, nothing is locked.
    if (handle == 0 || size == 0) return {};
    const auto *p = static_cast<const uint8_t *>(memory.lock(memory.context, handle));
    // Copied before the unlock, which ends the use of `p`; the destructor still frees the block.
    std::vector<uint8_t> out(p, p + size);
    memory.unlock(memory.context, handle);
    return out;
}

}  // namespace kalo_doc
