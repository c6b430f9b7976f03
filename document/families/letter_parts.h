// SPDX-License-Identifier: BSD-2-Clause
// The parts of one letter as one shape: an i's or a j's dot, an accent
// over its letter. The matcher finds connected shapes, so such a letter is
// two occurrences, each named and placed, the small part often on a strip
// of its own; joined, it is one, and on a scan one refinement instead of
// two.
#pragma once

#include <cstdint>
#include <vector>

#include "../page/page_record.h"

namespace kalo_doc {

// Joins the small parts that stand just above an occurrence into one
// occurrence of a shape of them all (the same joined pixels, one shape);
// shapes no occurrence takes any more go. `resolution` in dots per inch
// (0: unknown). Shapes need their ink found.
void join_letter_parts(std::vector<Glyph> *shapes, std::vector<Occurrence> *occurrences, uint32_t resolution);

// By occurrence, the occurrence it is a part of (the closest letter below
// it that it fits over; of those as close, the last by ink top), or kNone.
std::vector<uint32_t> letters_of_parts(const std::vector<Glyph> &shapes, const std::vector<Occurrence> &occurrences,
                                       uint32_t resolution);

}  // namespace kalo_doc
