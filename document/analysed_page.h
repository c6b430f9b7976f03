// One page as the document keeps it once analysed: its distinct shapes,
// where they stand, and its region coded already (the residue, or the whole
// page as one generic region when that is smaller even with every shape
// shared); never its pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "kalo_jbig2_host.h"

#include "generic_choice.h"
#include "heap_memory.h"

namespace kalo_doc {

struct DocOptions {
    uint32_t quality = 255;
    uint32_t mode = 0;  // KALO_JBIG2_DOC_BEST, _SYMBOL, _GENERIC
    uint32_t group_pages = 0;
    bool share = true;
};

// A shape's black pixels: the box they fill within its bitmap (right and
// bottom one past; all 0 for a white shape).
struct Ink {
    uint32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct Shape {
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
    uint32_t shape;   // the page's own shape number
    int32_t x;        // left column
    int32_t bottom;   // bottom row
};

// A page's symbols as segments' data parts.
struct SymbolCoding {
    std::vector<uint8_t> dictionary;  // own shapes coded afresh; empty for none
    std::vector<uint8_t> refined;     // own shapes refined from those; empty for none
    std::vector<uint8_t> text;        // empty without occurrences
};

// A generic region's pixels (in word form), kept from analysis until
// the page's coding is chosen, for another template to code them smaller
// (see retemplate_region); and that coding where it was made ahead, empty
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
    std::vector<Shape> shapes;             // symbol mode: the page's classes
    std::vector<Occurrence> occurrences;
    std::vector<uint8_t> region;           // a generic region's data part: the residue (or none), or the page
    Retemplating region_pending;           // for `region`
    // Symbol mode with dictionaries of its own, as measured: what the page
    // is coded with in the end when it shares no shape.
    SymbolCoding own;
    // Where one generic region is smaller than the page with a dictionary of
    // its own, but sharing may yet turn that round: the generic region.
    std::vector<uint8_t> generic;
    Retemplating generic_pending;          // for `generic`
};

// Header bytes of the segments beside their data parts: a dictionary, a
// dictionary referring to one, a text region referring to one dictionary
// (and one more byte for each further one), a generic region.
constexpr uint32_t kDictionaryHeaderBytes = 11, kRefinedHeaderBytes = 12, kTextRegionHeaderBytes = 12,
                   kRegionHeaderBytes = 11;

// The bytes of a page's dictionaries, and of them and its text region,
// headers included.
uint64_t dictionary_cost(const SymbolCoding &coding);
uint64_t symbols_cost(const SymbolCoding &coding);

// The bytes of a symbol-mode page with dictionaries of its own, and of those
// dictionaries alone.
uint64_t symbol_cost(const AnalysedPage &page);
uint64_t own_dictionary_cost(const AnalysedPage &page);

// What a page is analysed with: the memory of the core's blocks and the
// matcher, the reference host's unless a test gives others. The memory's
// matcher_arg2 is the reference matcher's workspace (null: arrays of its
// own).
struct PageHost {
    HostMemory memory = heap_memory();
    const kalo_jbig2_matcher_table *matcher = kalo_jbig2_host_matcher();
};

// Analyses and codes what can be coded of one page alone, the pixels of a
// large generic region kept for retemplate_region. Returns 0, or the
// library's result codes: 1, 3, 4, 6 (also for a matcher's answers that do
// not fit the page).
ResultCode analyse_page(const DocOptions &options, const PageHost &host, uint32_t width, uint32_t height,
                        uint32_t bytes_per_row, bool black_is_one, const uint8_t *data, uint32_t x_resolution,
                        uint32_t y_resolution, AnalysedPage *page);

// The choice between a page analysed in symbol mode and `generic`, the same
// page as one generic region (with what is pending for it): kept in `page`.
// Where the choice is close, both are weighed as they will be written, each
// generic region under its own template.
ResultCode choose_coding(AnalysedPage *page, std::vector<uint8_t> &&generic, Retemplating &&generic_pending);

// The page's generic regions (the page or its residue, and the page kept
// beside its symbols), once chosen, coded again under the template their
// statistics choose where that is smaller; the pixels kept for it are let
// go.
ResultCode retemplate_region(AnalysedPage *page);

// For a page analysed as one generic region that is yet to be joined with
// its symbol analysis: its region coded again ahead (the choice still made
// on the region as it is), while the other half is analysed.
ResultCode retemplate_region_ahead(AnalysedPage *page);

}  // namespace kalo_doc
