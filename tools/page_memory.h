// SPDX-License-Identifier: BSD-2-Clause
// What one page costs while it is in flight, estimated from its header
// before anything is allocated for it: the pipeline admits pages to the
// workers by these estimates, within the run's memory budget.
#pragma once

#include <cstdint>

namespace kalo_tool {

// The encoder's working memory, in bytes per page pixel: peak resident
// memory above the tool's idle 7 MB, less the input and the binarised page,
// measured on the corpus's pages at -j 2 in every mode: 0.4 on a 600 dpi
// book page, 1.0 on a halftone magazine page, 2.2 on a dense page of
// Japanese text (lossy). Twice the densest, for the pages the corpus lacks.
// (A page of millions of specks costs the matcher far more, 25 to 110
// bytes per pixel: no factor that fits scans bounds it.)
constexpr uint64_t kEncoderBytesPerPixel = 4;

// Binarising gray or colour, in bytes per pixel: the 8-bit gray image and
// the four 8-bit working images Otsu's threshold over one page-sized tile
// holds at once (heaptrack: 174 MB at the peak for a 34.8 Mpx gray page,
// five times its 8-bit raster).
constexpr uint64_t kBinarizeBytesPerPixel = 5;

struct PageShape {
    uint64_t width = 0;
    uint64_t height = 0;
    uint32_t decoded_bits = 32;  // bits per pixel of the decoded image
    uint32_t file_bits = 0;      // bits per pixel of rows the decoder holds whole besides it (PNG's), else 0
};

// The bytes the page is estimated to take from decoding to its encoded
// bytes: the decoded image, the decoder's rows, the binarisation, the
// binarised page and the encoder's working memory, added up as if all were
// live at once.
inline uint64_t page_memory(const PageShape &shape) {
    const uint64_t pixels = shape.width * shape.height;  // below 2^35: an addressable page
    uint64_t bytes = (shape.width * shape.decoded_bits + 31) / 32 * 4 * shape.height;
    bytes += (shape.width * shape.file_bits + 7) / 8 * shape.height;
    if (shape.decoded_bits > 1) bytes += kBinarizeBytesPerPixel * pixels;
    bytes += (shape.width + 31) / 32 * 4 * shape.height;  // the binarised page
    return bytes + kEncoderBytesPerPixel * pixels;
}

}  // namespace kalo_tool
