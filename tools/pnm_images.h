// SPDX-License-Identifier: BSD-2-Clause
// The images of a netpbm file (PBM, PGM, PPM, plain or raw, and PAM), one
// after another as netpbm writes several into one file. Sizes are worked
// out in 64 bits and checked against the bytes that are there before
// anything is allocated for them. Every maximum value from 1 to 65535 is
// read, and every PAM of one to four channels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Pix;

namespace kalo_tool {

struct PnmImage {
    size_t begin = 0;   // the header's first byte
    size_t raster = 0;  // the raster's first byte
    size_t end = 0;     // one past the raster
    char kind = 0;      // '1'..'7'
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;   // samples per pixel: 1 gray, 2 gray and alpha, 3 RGB, 4 RGB and alpha
    uint32_t maxval = 1;  // 1..65535
};

// Reads the header of the image that starts at `at` (white space before it
// skipped), without looking at its raster: `image->end` stays 0. Returns
// false with a reason when the header is bad or not all there.
bool read_pnm_header(const std::vector<uint8_t> &bytes, size_t at, PnmImage *image, std::string *error);

// The bytes a raw raster takes, or for a plain one the fewest it can take.
uint64_t pnm_raster_bytes(const PnmImage &image);

// Finds the whole image that starts at `at`: its header, then its raster,
// which must be all there (a plain raster is read through, every sample
// checked). Returns false with a reason otherwise.
bool find_pnm_image(const std::vector<uint8_t> &bytes, size_t at, PnmImage *image, std::string *error);

// Whether only white space follows `at`.
bool only_space_after(const std::vector<uint8_t> &bytes, size_t at);

// The bits per pixel of the image read_pnm makes: 1 for a PBM and for one
// channel of maximum value 1, 8 for other gray, 32 for colour.
uint32_t pnm_decoded_bits(const PnmImage &image);

// Decodes an image that find_pnm_image found: bilevel as 1 bit per pixel,
// 1 = black; other gray as 8 bits and colour as 32, each sample scaled from
// its maximum value to 255 and alpha laid over white paper. Null only when
// there is no memory for it.
Pix *read_pnm(const std::vector<uint8_t> &bytes, const PnmImage &image);

}  // namespace kalo_tool
