// The core's coders and writers over the reference host's C heap, and a
// block that is always released.
#pragma once

#include <cstdint>
#include <vector>

#include "../../src/common/host_memory.h"

namespace kalo_doc {

using kalo::HostMemory;
using kalo::MemHandle;
using kalo::ResultCode;

HostMemory heap_memory();

// An output block the writers grow, freed on every path.
struct HeapBlock {
    HostMemory memory = heap_memory();
    MemHandle handle = 0;
    uint32_t size = 0;
    HeapBlock() = default;
    explicit HeapBlock(const HostMemory &m) : memory(m) {}
    HeapBlock(const HeapBlock &) = delete;
    HeapBlock &operator=(const HeapBlock &) = delete;
    ~HeapBlock() { kalo::free_block(memory, &handle); }
    std::vector<uint8_t> bytes() const;
};

}  // namespace kalo_doc
