// SPDX-License-Identifier: BSD-2-Clause
// Seeded, deterministic damage of the kinds a scanner does to a page.
#pragma once

#include <cstdint>
#include <vector>

#include "face.h"
#include "pages.h"

namespace kalo_test::confusables {

// Gaussian blur of `sigma` pixels, then a threshold at half: corners round
// off, thin gaps close.
Bitmap blurred(const Bitmap &page, double sigma);
// Each pixel flipped with probability `share`.
Bitmap salt_and_pepper(const Bitmap &page, double share, uint32_t seed);
// Edge pixels flipped in runs along the outlines, where a smooth random
// field (a value every `spacing` pixels) is high: a ragged, not a speckled,
// edge.
Bitmap edge_jitter(const Bitmap &page, uint32_t seed, double share, int32_t spacing = 3);
// In `share` of the boxes, a white cut `width` pixels wide down through the
// top quarter of the box at a random column of its middle half: the bowl of
// an o opened, the top of a B's bowl broken.
void open_strokes(Bitmap &page, const std::vector<Box> &boxes, uint32_t seed, double share, int32_t width);

}  // namespace kalo_test::confusables
