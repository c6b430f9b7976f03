// The images of a netpbm file (PBM, PGM, PPM, plain or raw, and PAM), one
// after another as netpbm writes several into one file. Sizes are worked
// out in 64 bits and checked against the bytes that are there before
// anything is allocated for them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Pix;

namespace kalo_tool {

struct PnmImage {
    size_t begin = 0;  // the header's first byte
    size_t end = 0;    // one past the raster
    char kind = 0;     // '1'..'7'
    uint32_t width = 0;
    uint32_t height = 0;
};

// Finds the image that starts at `at` (white space before it skipped).
// Returns false with a reason when the bytes there are not a whole image.
bool find_pnm_image(const std::vector<uint8_t> &bytes, size_t at, PnmImage *image, std::string *error);

// Whether only white space follows `at`.
bool only_space_after(const std::vector<uint8_t> &bytes, size_t at);

// Decodes a plain (P1) PBM image as 1 bit per pixel, 1 = black.
Pix *read_plain_pbm(const std::vector<uint8_t> &bytes, const PnmImage &image);

// Decodes a raw (P4) PBM image: its rows are already 1 bit per pixel,
// 1 = black, leftmost pixel in the top bit.
Pix *read_raw_pbm(const std::vector<uint8_t> &bytes, const PnmImage &image);

}  // namespace kalo_tool
