// SPDX-License-Identifier: BSD-2-Clause
// A page coded under any generic template through the core's writers, as
// page segments: as one generic region (page information, the region), or
// as symbols (page information, a dictionary coded under the template, a
// text region that places each symbol once).
#pragma once

#include <cstdint>
#include <vector>

#include "coder/generic_template.h"
#include "pages.h"

namespace kalo_test {

// Empty when the writer refuses the template.
std::vector<uint8_t> generic_region_page(const Bitmap &page, const kalo::GenericTemplate &t);

struct SymbolPage {
    Bitmap page;                    // what the segments decode to
    std::vector<uint8_t> segments;  // empty where a writer refused
};

// Each shape on a line of its own, 2 pixels in from the left.
SymbolPage symbol_page(const std::vector<Bitmap> &shapes, const kalo::GenericTemplate &t);

}  // namespace kalo_test
