// SPDX-License-Identifier: BSD-2-Clause
// Image memory for Leptonica that is written before anything reads it.
#pragma once

#include <cstdint>

struct Pix;

namespace kalo_tool {

// Leptonica makes an image by setting the padding bits of every row (a read,
// then a write) before clearing it. On memory the process has never
// touched, the read maps the system's shared page of zeros and the write
// after it replaces that mapping, which costs a TLB flush on every core the
// tool's threads run on: in many workers at once, a tax on all of them.
// Image blocks made here have every page written first, so no page of
// them is read before it is written. Call once, before any image is made.
void use_written_pix_memory();

// While one lives, the images this thread makes are not written when made:
// a decoder allocates its image from the header's claim before it reads
// the data that may prove the claim false; where it does not clear the
// image itself (Leptonica's readers of TIFF and JPEG do), writing every
// page here would make all of it resident before the read fails.
class UnwrittenPixMemory {
public:
    UnwrittenPixMemory();
    ~UnwrittenPixMemory();
    UnwrittenPixMemory(const UnwrittenPixMemory &) = delete;
    UnwrittenPixMemory &operator=(const UnwrittenPixMemory &) = delete;

private:
    bool was_;
};

// A cleared image of `depth` 1, 8 or 32 (RGB) bits per pixel, or null
// without memory: made as pixCreate makes it, for pixDestroy to free, but
// with every allocation checked (Leptonica 1.82 writes through the header's
// calloc unchecked, a crash short of memory).
Pix *create_pix(uint32_t width, uint32_t height, uint32_t depth);

}  // namespace kalo_tool
