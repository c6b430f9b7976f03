// The pages of a TIFF from its chain of directories alone, so that the
// reading thread can hand each page to a worker without decoding anything:
// where each directory starts and the size its page claims.
#pragma once

#include <cstdint>
#include <vector>

namespace kalo_tool {

struct TiffPage {
    uint64_t directory = 0;  // offset of the page's directory
    uint64_t width = 0;      // 0 where the directory names none
    uint64_t height = 0;
};

// Classic and BigTIFF, either byte order. The walk stops at the end of the
// chain, at a directory that is not all in the file and at a loop; pages
// before that are kept. Empty when the header is not a TIFF header.
std::vector<TiffPage> find_tiff_pages(const std::vector<uint8_t> &bytes);

}  // namespace kalo_tool
