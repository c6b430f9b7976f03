// SPDX-License-Identifier: BSD-2-Clause
// The confusable-character suite for lossy symbol mode. Pages set with
// FreeType in the faces where merges go wrong (bold, condensed, narrow and
// monospaced bold), 5 to 12 points at 100 to 300 dpi, clean and damaged as
// a scanner would, on which every confusable pair occurs hundreds of times:
// letters against digits (S 5, B 8, D O 0 Q, I l 1, Z 2, G 6, g 9), letters
// against letter pairs (m rn, d cl, h li, w vv), words (modern modem, BASS
// 8055, Illinois, Data Date), dashes and minus, accents. Every cell's text
// is known from where its pen stood; a cell counts a substitution where a
// glyph (or a pair of glyphs) of the decoded page is nearer to another
// character's clean rendering in its place than to its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "face.h"
#include "pages.h"

namespace kalo_test::confusables {

struct FaceFile {
    std::string name;  // "DejaVuSansCondensed-Bold"
    std::string path;
};
// The suite's faces that are installed, the hard ones first.
const std::vector<FaceFile> &installed_faces();
std::optional<FaceFile> face_named(const std::string &name);

enum class Variant : uint8_t { clean, blur, salt, rotated, scan, bleed, dilated, eroded };
// The variants of the full and quick runs; kalo_confusables --variants
// also takes the photocopy's bleed and a pixel's dilation and erosion, on
// which near ties between characters tip (the guarantee does not yet hold
// there: the bleed-merged and dilated letters read as others at q254).
constexpr Variant kVariants[] = {Variant::clean, Variant::blur, Variant::salt, Variant::rotated, Variant::scan};
constexpr Variant kHardVariants[] = {Variant::bleed, Variant::dilated, Variant::eroded};
const char *variant_name(Variant v);

struct Cell {
    Box box;                       // the cell, in page pixels; nothing else draws in it
    uint32_t item = 0;             // index into the suite's texts
    int64_t pen_x = 0, pen_y = 0;  // first pen, 1/64 pixel
    std::vector<Box> glyphs;       // each glyph's ink
};

struct SuitePage {
    FaceFile face;
    uint32_t points = 0, dpi = 0;
    Variant variant = Variant::clean;
    double degrees = 0;  // the text's turn
    Bitmap clean;        // as set, before damage
    Bitmap input;        // what the encoder is given
    std::vector<Cell> cells;
};

// The texts of the cells (UTF-8), and the readings a glyph is held against.
const std::vector<std::string> &suite_texts();

// The page of `face` at a size and resolution; `scale` (1 in the suite)
// multiplies how often each text occurs. Nothing when the face is missing.
std::optional<SuitePage> suite_page(const FaceFile &face, uint32_t points, uint32_t dpi, Variant variant,
                                    double scale = 1.0);

struct Substitution {
    std::string was, reads_as;  // UTF-8
    int32_t x = 0, y = 0;       // the cell's top-left pixel
};

// Glyphs of `decoded` that read as another text than the input did in the
// same place. A glyph reads as the text (its own, or another character or
// letter pair drawn at its pen) whose clean rendering is nearest, by
// differing pixels over shifts of up to one pixel, in a window about the
// glyph; texts the face draws within a pixel or two of each other are not
// told apart. A damaged input that already reads as another text is held
// to that reading.
std::vector<Substitution> find_substitutions(const SuitePage &page, const Bitmap &decoded);

// An encoder under test: the page as a decoder shows it after lossy coding
// at `quality`, or nothing when it cannot be coded or decoded; called from
// several threads at once.
using LossyCoding = std::function<std::optional<Bitmap>(const Bitmap &input, uint32_t dpi, uint32_t quality)>;
// The same for a document: the pages in order, decoded.
using LossyPages = std::function<std::optional<std::vector<Bitmap>>(const std::vector<Bitmap> &pages, uint32_t dpi,
                                                                    uint32_t quality)>;

struct Case {
    std::string face;
    uint32_t points = 0, dpi = 0;
    Variant variant = Variant::clean;
    uint32_t quality = 0;
};

struct Outcome {
    Case what;
    bool coded = false;  // made, coded and decoded
    bool exact = false;  // the decoded page is the input, pixel for pixel
    size_t cells = 0;
    std::vector<Substitution> found;
};

// Runs every case through `coding`, in `threads` threads; outcomes in the
// order of the cases. Quality 255 must come back exact: an inexact page is
// reported in `exact`, whatever `found` says.
std::vector<Outcome> run_cases(const std::vector<Case> &cases, const LossyCoding &coding, unsigned threads = 1,
                               double scale = 1.0);
// The same through a document encoder: the cases of one face, size,
// resolution and quality are the pages of one document, in case order.
std::vector<Outcome> run_document_cases(const std::vector<Case> &cases, const LossyPages &coding,
                                        unsigned threads = 1, double scale = 1.0);

// The runs of kalo_confusables: every face at 5 to 12 points, 100 to 300
// dpi (--full, 18 sizes: all where digits merge); the six hardest faces at
// six sizes (--quick); and the share the unit tests run (--share, seconds,
// also under the sanitizers): the failures the issue lists. The full and
// quick runs take every variant at every quality of kQualities.
std::vector<Case> full_cases();
std::vector<Case> quick_cases();
std::vector<Case> share_cases();
constexpr uint32_t kQualities[] = {0, 50, 75, 150, 254, 255};

// A line for each substitution, each inexact quality-255 page and each
// case that could not be made or coded; none when all is well.
std::vector<std::string> failures(const std::vector<Outcome> &outcomes);

// How far apart each face draws S and 5, and B and 8, at em sizes of 6 to
// 40 pixels, against the detector's threshold of "drawn alike": where they
// are within it, the suite cannot tell them apart. kalo_confusables prints
// the x-height below which that happens.
struct Separation {
    std::string face;
    uint32_t points = 0, dpi = 0;
    double x_height = 0;              // pixels
    uint32_t s_to_5 = 0, b_to_8 = 0;  // differing pixels, best shift
    uint32_t alike = 0;               // at most this many: drawn alike
};
std::vector<Separation> letter_digit_separation();

}  // namespace kalo_test::confusables
