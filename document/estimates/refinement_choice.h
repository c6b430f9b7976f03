// SPDX-License-Identifier: BSD-2-Clause
// A page's refinement template, and where template 0 puts its two adaptive
// pixels. The nominal ones, a row up and a column left in the shape and in
// its reference, tell the coder little that its other pixels do not; on
// scans a pixel two or three rows up in the reference, or two rows up in
// the shape, says more. On a page of few refinements template 1, of fewer
// pixels, learns faster. Chosen from the page's own refinements: their
// pixels counted context by context under each template and placement
// tried.
#pragma once

#include <vector>

#include "../common/core_seam.h"

namespace kalo_doc {

// `refinements`: shapes (bitmap) over their references, as they are coded.
kalo::RefinementTemplate choose_refinement_template(const std::vector<kalo::InstanceRefinement> &refinements);

}  // namespace kalo_doc
