// SPDX-License-Identifier: BSD-2-Clause
// What lossy coding may change in a glyph, checked on the pixels each
// occurrence is drawn with. The guarantee: each occurrence decodes as its
// own pixels except for isolated flips, each a pixel with no other flipped
// pixel of the glyph within 2 pixels (its 5 x 5) that is a bump taken off
// or a notch filled in a straight stretch of outline running on straight 2
// pixels past it both ways (never a flag's, a serif's or a bar's tip, never
// a bump grown or a notch cut) or on a diagonal step (never making or
// unmaking a square corner), where the
// stroke is two pixels wide or more, with at least two black 8-neighbours,
// a simple point (its black 8-neighbours one 8-connected arc: no piece
// joined or split, no hole opened or closed), leaving the stroke ends
// (black pixels with at most one black 8-neighbour) and junctions (black
// pixels whose ring turns white to black three times or more) of its 3 x 3
// as they were, and never turning black within 2 pixels of another glyph's
// ink; at most 7% of a glyph's black pixels, and none on a glyph under 14
// rows high. Flips are checked one after another on the pixels the earlier
// ones left, so the glyph keeps the pieces and holes of its input. Two
// glyphs' flips may lie within 2 pixels of each other; as none turns black
// within 2 pixels of the other's ink, a gap between glyphs narrows by at
// most a pixel from each side and never closes: letters are neither joined
// nor parted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kalo_jbig2_host.h"

namespace kalo_host {

// Where isolated flips stop being noise, measured on the lossy suites (our
// 8 PostScript faces, 5 to 12 points at 150 to 300 dpi, and the hard faces
// of tests/confusables, clean and damaged): glyphs whose ink is fewer rows
// high than this (capitals at 7 points and 150 dpi) are drawn as they are,
// and noise is taken out of at most this share of a glyph's black pixels.
// Above either, damaged letters a pixel or two from another character read
// as it: 'S' as '5', '8' as '6', 'D' as '0', 'n' as 'u'. Costs 0.1% of
// the corpus scans' lossy bytes against 10 rows.
constexpr int32_t kLeastNoisyHeight = KALO_JBIG2_HOST_LEAST_NOISY_HEIGHT;
constexpr double kMostNoiseShare = 0.07;
// Differences this close (either way) are one difference, not noise: a
// run of flips every other pixel along an edge (a diagonal stroke moved a
// step, on a clean page) is a change of shape made of single pixels. Two
// apart where one was: 'v' read as 'vv', 'i' as 'l' on clean pages; the
// corpus scans' lossy bytes at q0 grow 5%.
constexpr int32_t kNoiseApart = 2;
// Noise is taken out toward a target (a family's base) only where the two
// differ in at most this share of the shape's black pixels in all: beyond
// it the base may be another character (an l for an i whose dot a bleed
// merged, a B for an 8), and the isolated flips toward it, each noise,
// tip a near tie: at 7% a 5-point bold 'i' whose dot a scan had joined
// to its stem still went to an 'l' at q0.
constexpr double kSameCharacterShare = 0.05;

// Two bitmaps in one frame: one byte a cell, 1 black, white outside.
struct NoiseFrame {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> own;    // the occurrence's pixels
    std::vector<uint8_t> drawn;  // what it would be decoded as
    // Where no pixel may turn black: within 2 pixels of another glyph's
    // ink on the page, which a pixel added there could join (empty: none).
    std::vector<uint8_t> crowded;
    NoiseFrame(int32_t w, int32_t h)
        : width(w), height(h), own(static_cast<size_t>(w) * static_cast<size_t>(h), 0), drawn(own) {}
    size_t index(int32_t x, int32_t y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    }
};

// Whether `drawn` is `own` up to isolated noise, at most `most` flips.
bool isolated_noise_only(const NoiseFrame &frame, uint32_t most);

// Flips in `own` the pixels where it differs from `drawn` that are isolated
// noise (no other differing pixel beside them, and admitted as above), in
// raster order, at most `most` of them. Returns the pixels still differing.
uint32_t remove_isolated_noise(NoiseFrame *frame, uint32_t most);

}  // namespace kalo_host
