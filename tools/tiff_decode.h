// SPDX-License-Identifier: BSD-2-Clause
// The page of a TIFF's current directory decoded through libtiff: bilevel
// and 8-bit gray strips row by row into an image of their own depth,
// anything else through libtiff's RGBA reader. Every libtiff error makes
// the page an error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tiff_handle.h"

struct Pix;

namespace kalo_tool {

// Where a page's resolution came from.
enum class TiffResolution {
    kInches,    // the file's, in dots per inch (centimetres converted)
    kUnitless,  // the file's numbers with no unit: their ratio only
    kNone,
};

// The depth the page of the handle's current directory decodes to: 1 or 8
// for bilevel and gray strips, 32 for the rest.
uint32_t tiff_decoded_bits(TIFF *tiff);

// The page of the handle's current directory, its claims checked already,
// the caller's to destroy, its resolution set as the file gives it
// (`resolution` says how); null with the reason where it cannot be
// decoded, "out of memory" where an allocation failed.
Pix *decode_tiff_page(TiffHandle &handle, TiffResolution *resolution, std::string *reason);

// The same for the page whose directory, at `directory` in `bytes`, a
// reader has read and checked: through a handle of its own, so that pages
// decode in several threads at once.
Pix *decode_tiff_page_at(const std::vector<uint8_t> &bytes, uint64_t directory, TiffResolution *resolution,
                         std::string *reason);

}  // namespace kalo_tool
