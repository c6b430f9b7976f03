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
    const uint8_t *rows = nullptr;  // inside the file's bytes: 1 = black, most
                                    // significant bit leftmost
};

// Reads a P4 image from `bytes`, which must outlive `page`; on failure
// returns false with a reason.
bool parse_pbm(const std::vector<uint8_t> &bytes, Page *page, std::string *error);

}  // namespace kalo_tool
