// SPDX-License-Identifier: BSD-2-Clause
// Text lines, and the white padding that lines their occurrences up for the
// text region: one bottom row a line, regular gaps between letters.
#pragma once

#include <cstdint>
#include <vector>

#include "symbol_matcher.h"

namespace kalo_host {

// A line label for every instance (instances of one line share it).
std::vector<uint32_t> find_lines(const std::vector<Placement> &instances, const std::vector<ShapeClass> &classes);

// White rows below class bitmaps, so that a line's occurrences end on one row.
void align_bottoms(std::vector<ShapeClass> &classes, const std::vector<Placement> &instances,
                   const std::vector<uint32_t> &line);

// `s` moved right by `left` columns and widened by `left + right`.
Shape widened(const Shape &s, int32_t left, int32_t right);

// White columns at the sides of class bitmaps, by the letters' side bearings;
// occurrences move left by their class's left padding.
void align_sides(std::vector<ShapeClass> &classes, std::vector<Placement> &instances,
                 const std::vector<uint32_t> &line);

}  // namespace kalo_host
