// The five memory operations over the C heap: a handle is the block's address.
#pragma once

#include "kalo_jbig2.h"

namespace kalo_tool {

kalo_jbig2_mem_handle heap_alloc(void *context, uint32_t size);
void heap_free(void *context, kalo_jbig2_mem_handle handle);
kalo_jbig2_mem_handle heap_realloc(void *context, kalo_jbig2_mem_handle handle, uint32_t size);
void *heap_lock(void *context, kalo_jbig2_mem_handle handle);
void heap_unlock(void *context, kalo_jbig2_mem_handle handle);

}  // namespace kalo_tool
