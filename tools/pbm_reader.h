// Binary PBM (P4) pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kalo_tool {

struct Page {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytes_per_row = 0;  // (width + 7) / 8, as P4 packs its rows
    std::vector<uint8_t> rows;   // 1 = black, most significant bit leftmost
};

// Reads a P4 image from `bytes`; on failure returns false with a reason.
bool parse_pbm(const std::vector<uint8_t> &bytes, Page *page, std::string *error);

}  // namespace kalo_tool
