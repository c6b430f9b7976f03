// SPDX-License-Identifier: BSD-2-Clause
// A page of shapes refined under any refinement template, through the core's
// writers, as page segments: page information, a dictionary of references,
// a dictionary refined from it, and a text region that places the refined
// symbols and refines further occurrences where they stand.
#pragma once

#include <cstdint>
#include <vector>

#include "coder/generic_template.h"
#include "coder/refinement_coder.h"
#include "pages.h"

namespace kalo_test {

struct RefinementPage {
    Bitmap page;                    // what the segments decode to
    std::vector<uint8_t> segments;  // empty where a writer refused
};

// Noisy copies of a few references at offsets and sizes of their own, on a
// page `width` pixels wide; the references' dictionary coded under generic
// template `reference_template`.
RefinementPage refinement_page(uint32_t width, const kalo::RefinementTemplate &t,
                               const kalo::GenericTemplate &reference_template = kalo::kNominalGeneric);

}  // namespace kalo_test
