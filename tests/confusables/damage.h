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
// A photocopy's bleed: a blur of `sigma`, sensor noise of `noise` (standard
// deviation, of full black), then a low threshold: strokes spread and
// touch, a glyph's outline wanders by a pixel here and there.
Bitmap bled(const Bitmap &page, double sigma, double noise, double threshold, uint32_t seed);
// Every black pixel's 4-neighbours made black, or every pixel with a white
// 4-neighbour made white: toner a pixel heavier or lighter.
Bitmap dilated(const Bitmap &page);
Bitmap eroded(const Bitmap &page);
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
