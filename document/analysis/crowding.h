// SPDX-License-Identifier: BSD-2-Clause
// Where lossy coding may not turn a shape's white pixels black: beside
// another glyph's ink (or the residue's) at any of its occurrences.
#pragma once

#include "../common/raster.h"
#include "../page/page_record.h"

namespace kalo_doc {

// Sets every shape's `crowded`: a byte a pixel of its box, 1 where the
// pixel is white in the shape and, at some occurrence, a black page pixel
// that is not the shape's own lies within 2 pixels of it (its 5 x 5),
// where a pixel turned black could join the two. Page pixels outside the
// raster are white.
void find_crowding(const Raster &raster, AnalysedPage *page);

}  // namespace kalo_doc
