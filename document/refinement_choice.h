// Where a page's refinement template puts its two adaptive pixels. The
// nominal ones, a row up and a column left in the shape and in its
// reference, tell the coder little that its other pixels do not; on scans a
// pixel two or three rows up in the reference, or two rows up in the shape,
// says more. Chosen from the page's own refinements: a sample of their
// pixels counted context by context under each placement tried.
#pragma once

#include <vector>

#include "../src/symbol/text_region.h"

namespace kalo_doc {

// `refinements`: shapes (bitmap) over their references, as they are coded.
kalo::RefinementTemplate choose_refinement_template(const std::vector<kalo::InstanceRefinement> &refinements);

}  // namespace kalo_doc
