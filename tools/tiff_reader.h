// SPDX-License-Identifier: BSD-2-Clause
// The pages of a TIFF as the reading thread walks them: one libtiff handle
// reads each directory once, in chain order, and checks the page's claims
// against the file before anything is allocated for its pixels. The page
// itself is decoded by a worker (decode_tiff_page_at), so that the pages of
// one file decode in parallel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tiff_decode.h"
#include "tiff_handle.h"
#include "tiff_pages.h"

namespace kalo_tool {

// A page whose directory has been read and its claims checked.
struct TiffPage {
    uint64_t directory = 0;  // where its directory starts
    uint32_t width = 0, height = 0;
    uint32_t decoded_bits = 1;  // tiff_decoded_bits
};

class TiffReader {
public:
    // `bytes` outlive the reader; pages of more than `max_pixels` are refused.
    TiffReader(const std::vector<uint8_t> &bytes, uint64_t max_pixels);
    size_t count() const { return chain_.directories.size(); }

    // The next page; false at the end (`reason` empty) or with the reason
    // why the page cannot be read ("out of memory" where an allocation
    // failed).
    bool next(TiffPage *page, std::string *reason);

private:
    const std::vector<uint8_t> &bytes_;
    TiffChain chain_;
    std::unique_ptr<TiffHandle> handle_;
    uint64_t max_pixels_;
    size_t next_ = 0;
};

}  // namespace kalo_tool
