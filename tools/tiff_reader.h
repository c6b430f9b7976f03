// SPDX-License-Identifier: BSD-2-Clause
// The pages of a TIFF as the reading thread walks them: one libtiff handle
// reads each directory once, in chain order, checks the page's claims
// against the file before anything is allocated for its pixels, and
// decodes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tiff_decode.h"
#include "tiff_handle.h"
#include "tiff_pages.h"

struct Pix;

namespace kalo_tool {

class TiffReader {
public:
    // `bytes` outlive the reader; pages of more than `max_pixels` are refused.
    TiffReader(const std::vector<uint8_t> &bytes, uint64_t max_pixels);
    size_t count() const { return chain_.directories.size(); }

    // The next page, decoded, the caller's to destroy; null at the end
    // (`reason` empty) or with the reason why the page cannot be read
    // ("out of memory" where an allocation failed).
    Pix *next(TiffResolution *resolution, std::string *reason);

private:
    const std::vector<uint8_t> &bytes_;
    TiffChain chain_;
    std::unique_ptr<TiffHandle> handle_;
    uint64_t max_pixels_;
    size_t next_ = 0;
};

}  // namespace kalo_tool
