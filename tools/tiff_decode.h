// One page of a TIFF decoded through libtiff, from a handle of its own
// opened at the page's directory: bilevel and 8-bit gray strips row by row
// into an image of their own depth, anything else through libtiff's RGBA
// reader. Every libtiff error makes the page an error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tiff_pages.h"

struct Pix;

namespace kalo_tool {

// Where a page's resolution came from.
enum class TiffResolution {
    kInches,    // the file's, in dots per inch (centimetres converted)
    kUnitless,  // the file's numbers with no unit: their ratio only
    kNone,
};

// The page whose directory starts at `directory`, the caller's to destroy,
// its resolution set as the file gives it (`resolution` says how); null
// with the reason where it cannot be decoded, "out of memory" where an
// allocation failed.
Pix *decode_tiff_page(const std::vector<uint8_t> &bytes, TiffForm form, uint64_t directory,
                      TiffResolution *resolution, std::string *reason);

}  // namespace kalo_tool
