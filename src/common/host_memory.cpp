// SPDX-License-Identifier: BSD-2-Clause
#include "host_memory.h"

namespace kalo {

ResultCode obtain_block(const HostMemory &memory, MemHandle *handle, uint32_t size) {
    *handle = *handle != 0 ? memory.realloc(memory.context, *handle, size) : memory.alloc(memory.context, size);
    // A zero handle from either host call is the failure signal, and it comes back as kNoMemory.
    return *handle != 0 ? kOk : kNoMemory;
}

}  // namespace kalo
