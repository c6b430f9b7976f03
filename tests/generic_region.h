// A page coded as one generic region under any template, through the
// core's region writer, as page segments (page information, the region).
#pragma once

#include <cstdint>
#include <vector>

#include "coder/generic_template.h"
#include "pages.h"

namespace kalo_test {

// Empty when the writer refuses the template.
std::vector<uint8_t> generic_region_page(const Bitmap &page, const kalo::GenericTemplate &t);

}  // namespace kalo_test
