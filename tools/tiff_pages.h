// SPDX-License-Identifier: BSD-2-Clause
// The pages of a TIFF from its chain of directories alone: where each
// directory starts and how the chain ends, read before any page is, so
// that the number of pages is known up front and a chain that runs out of
// the file is found.
#pragma once

#include <cstdint>
#include <vector>

namespace kalo_tool {

struct TiffChain {
    enum class End {
        kLast,     // a directory names no next one
        kLoop,     // the next is one already walked: the pages before it stand
        kOutside,  // the next is not all in the file (truncated or corrupt)
    };
    std::vector<uint64_t> directories;  // in chain order
    End end = End::kLast;
};

// Classic and BigTIFF, either byte order. Nothing when the header is not a
// TIFF header.
TiffChain find_tiff_pages(const std::vector<uint8_t> &bytes);

}  // namespace kalo_tool
