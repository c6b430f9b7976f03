// SPDX-License-Identifier: BSD-2-Clause
// The five memory operations over the C heap: a handle is the block's address.
#include <cstdint>
#include <cstdlib>

#include "kalo_jbig2_host.h"

extern "C" {

// A zero-byte request still gets a distinct block, so that 0 keeps meaning
// failure.
KALO_JBIG2_HOST_API kalo_jbig2_mem_handle kalo_jbig2_host_alloc(void *, uint32_t size) {
    return reinterpret_cast<uintptr_t>(std::malloc(size != 0 ? size : 1));
}

KALO_JBIG2_HOST_API void kalo_jbig2_host_free(void *, kalo_jbig2_mem_handle handle) {
    std::free(reinterpret_cast<void *>(static_cast<uintptr_t>(handle)));
}

// The library forgets a block whose resize failed, so the block goes too:
// C realloc would keep it, and nobody would free it.
KALO_JBIG2_HOST_API kalo_jbig2_mem_handle kalo_jbig2_host_realloc(void *, kalo_jbig2_mem_handle handle,
                                                                  uint32_t size) {
    void *old = reinterpret_cast<void *>(static_cast<uintptr_t>(handle));
    void *resized = std::realloc(old, size != 0 ? size : 1);
    if (resized == nullptr) std::free(old);
    return reinterpret_cast<uintptr_t>(resized);
}

KALO_JBIG2_HOST_API void *kalo_jbig2_host_lock(void *, kalo_jbig2_mem_handle handle) {
    return reinterpret_cast<void *>(static_cast<uintptr_t>(handle));
}

KALO_JBIG2_HOST_API void kalo_jbig2_host_unlock(void *, kalo_jbig2_mem_handle) {}

KALO_JBIG2_HOST_API const uint8_t *kalo_jbig2_host_output_bytes(kalo_jbig2_mem_handle handle) {
    return reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(handle));
}

KALO_JBIG2_HOST_API void kalo_jbig2_host_free_output(kalo_jbig2_mem_handle handle) {
    kalo_jbig2_host_free(nullptr, handle);
}

KALO_JBIG2_HOST_API kalo_jbig2_encoder *kalo_jbig2_host_create_encoder(
    const kalo_jbig2_host_matcher_options *options) {
    return kalo_jbig2_enc_create(nullptr, kalo_jbig2_host_alloc, kalo_jbig2_host_free, kalo_jbig2_host_realloc,
                                 kalo_jbig2_host_lock, kalo_jbig2_host_unlock,
                                 const_cast<void *>(static_cast<const void *>(options)), nullptr, nullptr,
                                 kalo_jbig2_host_matcher());
}

}  // extern "C"
