// SPDX-License-Identifier: BSD-2-Clause
// The core's blocks from the reference host's C heap, and an output block
// that is always released.
#pragma once

#include <cstdint>
#include <vector>

#include "core_seam.h"

namespace kalo_doc {

HostMemory host_heap();

// An output block the writers grow, freed on every path.
struct HeapBlock {
    HostMemory memory = host_heap();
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
