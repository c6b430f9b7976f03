// SPDX-License-Identifier: BSD-2-Clause
#include "coding_choice.h"

#include <algorithm>

#include "../common/tuning.h"
#include "retemplating.h"

namespace kalo_doc {

using kalo::kOk;

// A whole-page generic region up to kCloseChoice times the page in symbol
// mode is coded to its end: another template may yet make it the smaller.
// It is coded again only where the gain estimated for its template, less
// kGainEstimateSlack, would make it smaller.
uint32_t generic_give_up(const AnalysedPage &page) {
    const uint64_t limit =
        page.occurrences.empty() ? page.region.size()
        : own_symbol_page_bytes(page) > kRegionHeaderBytes
            ? static_cast<uint64_t>(static_cast<double>(own_symbol_page_bytes(page) - kRegionHeaderBytes) *
                                    kCloseChoice)
            : 0;
    return static_cast<uint32_t>(std::min<uint64_t>(limit, UINT32_MAX - 1));
}

ResultCode choose_coding(AnalysedPage *page, std::vector<uint8_t> &&generic, Retemplating &&generic_pending) {
    // A page without symbols has only its residue, the page itself.
    if (page->occurrences.empty()) {
        if (generic.size() < page->region.size()) {
            page->symbol_mode = false;
            page->shapes.clear();
            page->own = SymbolCoding{};
            page->region = std::move(generic);
            page->region_pending = std::move(generic_pending);
        }
        return kOk;
    }
    // One that analysis gives up on (coded in full where analysed apart).
    if (generic.size() >= generic_give_up(*page)) return kOk;
    // A close choice: the generic region no smaller under the nominal
    // template may be under its own. (The residue under its own could take
    // back the few bytes it saves there; coding it again to see measured a
    // tenth of a page's time, and turned no page back.) It is coded out
    // wherever the estimate, give or take its slack, lets it win: a lossy
    // page whose symbols came a few bytes under the nominal region stayed
    // in symbol mode where the lossless page, its region coded out, was
    // smaller.
    if (generic.size() + kRegionHeaderBytes >= own_symbol_page_bytes(*page)) {
        const double gain = estimated_gain(page->width, page->height, generic, generic_pending) + kGainEstimateSlack;
        if (static_cast<double>(generic.size()) * (1.0 - gain) + kRegionHeaderBytes >=
            static_cast<double>(own_symbol_page_bytes(*page)))
            return kOk;
        if (ResultCode rc = take_better_coding(page->width, page->height, std::move(generic_pending), &generic);
            rc != kOk)
            return rc;
    }
    // Sharing lowers only the dictionary's part, so a generic region smaller
    // than the rest of the symbol coding always stays generic.
    const uint64_t generic_cost = generic.size() + kRegionHeaderBytes;
    if (generic_cost <= own_symbol_page_bytes(*page) - own_dictionaries_bytes(*page)) {
        page->symbol_mode = false;
        page->shapes.clear();
        page->occurrences.clear();
        page->own = SymbolCoding{};
        page->region = std::move(generic);
        page->region_pending = std::move(generic_pending);
    } else if (generic_cost < own_symbol_page_bytes(*page)) {
        page->generic = std::move(generic);
        page->generic_pending = std::move(generic_pending);
    }
    return kOk;
}

}  // namespace kalo_doc
