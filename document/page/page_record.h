// SPDX-License-Identifier: BSD-2-Clause
// One page as the document keeps it once analysed: its distinct shapes,
// where they stand, and its region coded already (the residue, or the whole
// page as one generic region when that is smaller even with every shape
// shared); never its pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "../common/core_blocks.h"
#include "../common/doc_options.h"
#include "../estimates/generic_choice.h"

namespace kalo_doc {

// No shape, symbol, occurrence or segment: where a number of one is kept.
constexpr uint32_t kNone = UINT32_MAX;

// A shape's black pixels: the box they fill within its bitmap (right and
// bottom one past; all 0 for a white shape).
struct Ink {
    uint32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A shape of the page as the document keeps it, in the coders' word form
// (the host's matcher has its own Shape, in bytes, for comparing shapes).
struct Glyph {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> words;  // rows of (width + 31) / 32 native words, 1 = black
    Ink ink;                      // set by find_ink
    uint64_t hash = 0;            // of the ink alone, whatever border surrounds it
    // Lossy only: a byte a pixel of the box, 1 where a pixel turned black
    // could touch another glyph's ink at one of the shape's occurrences
    // (within 2 pixels of it). Empty: no pixel may turn black.
    std::vector<uint8_t> crowded;
};

struct Occurrence {
    uint32_t shape;  // the page's own shape number
    int32_t x;       // left column
    int32_t bottom;  // bottom row
};

// A page's symbols as segments' data parts.
struct SymbolCoding {
    std::vector<uint8_t> dictionary;  // own shapes coded afresh; empty for none
    std::vector<uint8_t> refined;     // own shapes refined from those; empty for none
    std::vector<uint8_t> text;        // empty without occurrences
};

// A generic region's pixels (in word form), kept from analysis until
// the page's coding is chosen, for another template to code them smaller
// (see retemplate_chosen_regions); and that coding where it was made ahead, empty
// where it was no smaller; the template chosen for them, once chosen.
struct Retemplating {
    std::vector<uint32_t> words;
    std::optional<std::vector<uint8_t>> recoded;
    std::optional<TemplateChoice> choice;
};

struct AnalysedPage {
    uint32_t width = 0, height = 0;
    uint32_t x_resolution = 0, y_resolution = 0;
    bool symbol_mode = false;
    std::vector<Glyph> shapes;  // symbol mode: the page's classes
    std::vector<Occurrence> occurrences;
    std::vector<uint8_t> region;  // a generic region's data part: the residue (or none), or the page
    Retemplating region_pending;  // for `region`
    // Symbol mode with dictionaries of its own, as measured: what the page
    // is coded with in the end when it shares no shape.
    SymbolCoding own;
    // Where one generic region is smaller than the page with a dictionary of
    // its own, but sharing may yet turn that round: the generic region.
    std::vector<uint8_t> generic;
    Retemplating generic_pending;  // for `generic`
};

// Header bytes of the segments beside their data parts: a dictionary, a
// dictionary referring to one, a text region referring to one dictionary
// (and one more byte for each further one), a generic region.
constexpr uint32_t kDictionaryHeaderBytes = 11, kRefinedHeaderBytes = 12, kTextRegionHeaderBytes = 12,
                   kRegionHeaderBytes = 11;

// Bytes written, headers included: a coding's dictionaries, and them with
// its text region.
uint64_t dictionaries_bytes(const SymbolCoding &coding);
uint64_t symbol_segments_bytes(const SymbolCoding &coding);

// Bytes written of a symbol-mode page with dictionaries of its own: all its
// segments (its generic region too), and those dictionaries alone.
uint64_t own_symbol_page_bytes(const AnalysedPage &page);
uint64_t own_dictionaries_bytes(const AnalysedPage &page);

}  // namespace kalo_doc
