// SPDX-License-Identifier: BSD-2-Clause
#include "pix_memory.h"

#include <leptonica/allheaders.h>

#include <cstdlib>
#include <cstring>

namespace kalo_tool {

namespace {

thread_local bool unwritten = false;

// One write in every page of the block. Through a volatile pointer: the
// compiler may not turn the allocation and the writes into a calloc, which
// on fresh memory skips them.
void *written_block(size_t size) {
    auto *block = static_cast<volatile unsigned char *>(std::malloc(size));
    if (block != nullptr && !unwritten)
        for (size_t at = 0; at < size; at += 4096) block[at] = 0;
    return const_cast<unsigned char *>(block);
}

}  // namespace

void use_written_pix_memory() { setPixMemoryManager(written_block, std::free); }

UnwrittenPixMemory::UnwrittenPixMemory() : was_(unwritten) { unwritten = true; }

UnwrittenPixMemory::~UnwrittenPixMemory() { unwritten = was_; }

Pix *create_pix(uint32_t width, uint32_t height, uint32_t depth) {
    // pixDestroy frees the header with free() and the rows with the
    // manager's free, std::free.
    auto *pix = static_cast<Pix *>(std::calloc(1, sizeof(Pix)));
    if (pix == nullptr) return nullptr;
    const uint64_t wpl = (uint64_t{width} * depth + 31) / 32;
    const uint64_t bytes = 4 * wpl * height;
    void *data = bytes <= SIZE_MAX ? written_block(static_cast<size_t>(bytes)) : nullptr;
    if (data == nullptr) {
        std::free(pix);
        return nullptr;
    }
    std::memset(data, 0, static_cast<size_t>(bytes));
    pix->w = width;
    pix->h = height;
    pix->d = depth;
    pix->spp = depth == 32 ? 3 : 1;  // Leptonica's RGB
    pix->wpl = static_cast<l_uint32>(wpl);
    pix->refcount = 1;
    pix->informat = IFF_UNKNOWN;
    pix->data = static_cast<l_uint32 *>(data);
    return pix;
}

}  // namespace kalo_tool
