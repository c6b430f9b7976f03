// SPDX-License-Identifier: BSD-2-Clause
// A page as the document codes it in the end, and its segments as bytes:
// the page's own in a JBIG2 file or an embedded stream, the shared
// dictionary, and the end segments.
#pragma once

#include <cstdint>
#include <vector>

#include "../page/page_record.h"

namespace kalo_doc {

// A page as coded at the end: the data parts of its segments.
struct CodedPage {
    uint32_t width = 0, height = 0;
    uint32_t x_resolution = 0, y_resolution = 0;
    uint32_t group = 0;
    bool symbol_mode = false;
    bool refers_to_globals = false;
    uint32_t shared_occurrences = 0;
    SymbolCoding symbols;         // the page's own dictionaries and its text region
    std::vector<uint8_t> region;  // residue or the whole page; empty for none
};

// A symbol dictionary segment, retained for the text regions that refer to
// it, appended to `out`.
void append_dictionary(std::vector<uint8_t> &out, uint32_t number, uint32_t page, const std::vector<uint8_t> &data);

// The shared dictionary's segments (page association 0), numbered from
// `*counter` on: the bases coded afresh, then the dictionary of refined
// symbols over them where there is one; `*segments` gets their numbers.
void append_globals(std::vector<uint8_t> &out, uint32_t *counter, const std::vector<uint8_t> &fresh,
                    const std::vector<uint8_t> &refined, std::vector<uint32_t> *segments);

// The page's segments, numbered from `*counter` on and associated with page
// `association`; its dictionaries and text region refer to
// `globals_segments` first where the page refers to the globals.
void append_page(std::vector<uint8_t> &out, const CodedPage &page, uint32_t association, uint32_t *counter,
                 const std::vector<uint32_t> &globals_segments);

void append_end_of_page(std::vector<uint8_t> &out, uint32_t number, uint32_t page);
void append_end_of_file(std::vector<uint8_t> &out, uint32_t number);

}  // namespace kalo_doc
