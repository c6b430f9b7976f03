// SPDX-License-Identifier: BSD-2-Clause
// Bilevel bitmaps in host blocks: the host's raster made into rows of
// ((width + 31) / 32) * 4 bytes, 1 = black, first in the host's byte order
// (prepared form) and then in native 32-bit words (word form).
#pragma once

#include <cstdint>

#include "../common/host_memory.h"

namespace kalo {

struct WordBitmap {
    uint32_t height;
    uint32_t width;
    uint32_t stride;
    uint8_t *bits;
    MemHandle handle;
};

// Bytes per row for `width` pixels, or 0 with `*ok` false when the page is too
// large for one 32-bit block (width + 31 or stride * height overflowing).
bool bitmap_size(uint32_t height, uint32_t width, uint32_t *stride, uint32_t *size);

// Copies the host's raster into a new locked block, inverting it when
// `black_is_one` is 0. Bytes of a row past the host's `bytes_per_row` are white,
// and so is every bit beyond the width, whatever the host's filler bits hold.
ResultCode prepare_bitmap(const HostMemory &memory, WordBitmap *bitmap, uint32_t height, uint32_t width,
                          uint32_t bytes_per_row, uint8_t black_is_one, const uint8_t *data);

// Turns prepared rows into native words in place and clears every bit beyond
// the width.
void swap_rows_to_words(uint8_t *words, uint32_t height, uint32_t width, uint32_t stride);

void release_bitmap(const HostMemory &memory, WordBitmap *bitmap);

}  // namespace kalo
