// A page coded as one generic region under any template, through the
// core's region writer, as page segments (page information, the region).
#pragma once

#include <cstdint>
#include <vector>

#include "pages.h"

namespace kalo_test {

struct RegionTemplate {
    uint8_t id;
    int8_t at[4][2];
    bool typical;
};

// Empty when the writer refuses the template.
std::vector<uint8_t> generic_region_page(const Bitmap &page, const RegionTemplate &t);

}  // namespace kalo_test
