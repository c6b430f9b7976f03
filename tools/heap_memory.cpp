/*
 * Backs the encoder's memory callbacks with malloc, realloc and free. Handles are plain addresses,
 * so locking is just a cast, unlocking does nothing, and the context is ignored.
 */
#include "heap_memory.h"

#include <cstdint>
#include <cstdlib>

namespace kalo_tool {

// A zero-byte request still gets a distinct block, so that 0 keeps meaning
// failure.
kalo_jbig2_mem_handle heap_alloc(void *, uint32_t size) {
    return reinterpret_cast<uintptr_t>(std::malloc(size != 0 ? size : 1));
}

void heap_free(void *, kalo_jbig2_mem_handle handle) {
    std::free(reinterpret_cast<void *>(static_cast<uintptr_t>(handle)));
}

kalo_jbig2_mem_handle heap_realloc(void *, kalo_jbig2_mem_handle handle, uint32_t size) {
    // On failure this returns 0 and the old block stays allocated under its old handle.
    return reinterpret_cast<uintptr_t>(
        std::realloc(reinterpret_cast<void *>(static_cast<uintptr_t>(handle)), size != 0 ? size : 1));
}

void *heap_lock(void *, kalo_jbig2_mem_handle handle) {
    return reinterpret_cast<void *>(static_cast<uintptr_t>(handle));
}

void heap_unlock(void *, kalo_jbig2_mem_handle) {}

}  // namespace kalo_tool
