#include "pix_memory.h"

#include <leptonica/allheaders.h>

#include <cstdlib>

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

}  // namespace kalo_tool
