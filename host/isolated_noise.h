// What lossy coding may change in a glyph, checked on the pixels it is
// drawn with. The guarantee: each occurrence is decoded as its own pixels
// up to isolated noise, where every flipped pixel has no other flipped pixel
// among its 8 neighbours, lies on a straight stretch of outline (of its two
// pairs of opposite 4-neighbours, one pair agrees and the other does not: a
// corner is never moved), has at least two black 8-neighbours, is a simple
// point (its black 8-neighbours form one 8-connected arc, so no piece is
// joined or split and no hole opened or closed), and leaves the number of
// stroke ends (black pixels with at most one black 8-neighbour) and of
// junctions (black pixels whose ring of 8 neighbours turns white to black
// three times or more) in its 3 x 3 neighbourhood as it was. Flips are
// checked one after another on the pixels as the earlier ones left them,
// so the glyph's pieces and holes are those of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalo_host {

// Where isolated flips stop being noise, measured on the lossy suite (8
// faces, 5 to 12 points, 150 to 300 dpi, clean and scan-like): glyphs whose
// ink is fewer rows high than this (a 5-point lowercase letter at 200 dpi)
// are drawn as they are, and noise is taken out of at most this share of a
// glyph's black pixels. Above either, damaged letters a few pixels from
// another character read as it: 't' as 'I', '6' as '5', 'n' as 'u'.
constexpr int32_t kLeastNoisyHeight = 10;
constexpr double kMostNoiseShare = 0.07;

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
    size_t index(int32_t x, int32_t y) const { return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x); }
};

// Whether `drawn` is `own` up to isolated noise, at most `most` flips.
bool isolated_noise_only(const NoiseFrame &frame, uint32_t most);

// Flips in `own` the pixels where it differs from `drawn` that are isolated
// noise (no other differing pixel beside them, and admitted as above), in
// raster order, at most `most` of them. Returns the pixels still differing.
uint32_t remove_isolated_noise(NoiseFrame *frame, uint32_t most);

}  // namespace kalo_host
