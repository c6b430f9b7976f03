// SPDX-License-Identifier: BSD-2-Clause
#include "page_record.h"

namespace kalo_doc {

// Adds up segment sizes from data already coded, the page totals resting on the dictionary sum;
// nothing is coded here.
uint64_t dictionaries_bytes(const SymbolCoding &coding) {
    return coding.dictionary.size() + kDictionaryHeaderBytes +
           (coding.refined.empty() ? 0 : coding.refined.size() + kRefinedHeaderBytes);
}

uint64_t symbol_segments_bytes(const SymbolCoding &coding) {
    // The text region's header counts even when `text` is empty.
    return dictionaries_bytes(coding) + coding.text.size() + kTextRegionHeaderBytes;
}

uint64_t own_dictionaries_bytes(const AnalysedPage &page) { return dictionaries_bytes(page.own); }

uint64_t own_symbol_page_bytes(const AnalysedPage &page) {
    // A residue of 50 bytes adds 61; an empty one adds no header either.
    return symbol_segments_bytes(page.own) + (page.region.empty() ? 0 : page.region.size() + kRegionHeaderBytes);
}

}  // namespace kalo_doc
