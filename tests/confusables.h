// SPDX-License-Identifier: BSD-2-Clause
// The adversarial suite for lossy symbol mode: pages of confusable
// characters (digits, punctuation, c e o O Q, r n m, l 1 I, ...) set from our
// own PostScript in a given font and size, one character to a cell, each
// character in several cells. Every cell's character is known from where
// its pen stood; the checker flags a cell whose decoded form is nearer to
// the clean rendering of another character than to its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pages.h"

namespace kalo_test {

struct ConfusablePage {
    std::string font;
    uint32_t points = 0;
    Bitmap clean;
    struct Cell {
        int32_t x0, y0, x1, y1;  // inclusive, in pixels
        char character;
    };
    std::vector<Cell> cells;
};

// Renders the page with Ghostscript; nothing when it is missing.
std::optional<ConfusablePage> confusable_page(const std::string &font, uint32_t points, uint32_t dpi);

struct Substitution {
    char was, reads_as;
    int32_t x, y;
};

// Cells whose decoded form reads as another character than the encoder's
// input did: a cell reads as the character whose clean cell is nearest (by
// differing pixels, over shifts of up to one pixel). On a clean page the
// input reads as its own character; on a damaged one, as the damage left it.
// Characters the font draws alike (clean cells a pixel or two apart, and
// Helvetica's I and l) are not told apart.
std::vector<Substitution> find_substitutions(const ConfusablePage &page, const Bitmap &input, const Bitmap &decoded);

// An encoder under test: the page as a decoder shows it after lossy coding
// at `quality`, or nothing when it cannot be coded or decoded.
using LossyCoding = std::function<std::optional<Bitmap>(const Bitmap &input, uint32_t dpi, uint32_t quality)>;

// Counts the substitutions on one page of the suite, encoded at `quality`
// by `coding`; `noisy` damages the page as a scan would first. Nothing when
// the page cannot be made, coded or decoded.
std::optional<std::vector<Substitution>> substitutions_with(const ConfusablePage &page, uint32_t dpi,
                                                            uint32_t quality, bool noisy, const LossyCoding &coding);

// The one-page library in lossy symbol mode over the reference host,
// decoded by jbig2dec.
std::optional<Bitmap> one_page_lossy(const Bitmap &input, uint32_t dpi, uint32_t quality);

// substitutions_with the one-page library.
std::optional<std::vector<Substitution>> substitutions_at(const ConfusablePage &page, uint32_t dpi, uint32_t quality,
                                                          bool noisy);

// The share of the suite the unit tests run, through `coding`: four faces
// at 5, 8 and 11 points, 150 and 300 dpi, quality 0 and 254, clean and
// scan-like. A line for each substitution and each page that could not be
// made or coded; none when all is well.
std::vector<std::string> failures_in_share(const LossyCoding &coding);

// Fonts the suite is set in.
const std::vector<std::string> &confusable_fonts();

}  // namespace kalo_test
