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

// A cleared 1 bpp image, or null without memory: made as pixCreate makes
// it, for pixDestroy to free, but with every allocation checked (Leptonica
// 1.82 writes through the header's calloc unchecked, a crash short of
// memory).
Pix *create_bilevel_pix(uint32_t width, uint32_t height);

}  // namespace kalo_tool
