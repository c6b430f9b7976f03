// SPDX-License-Identifier: BSD-2-Clause
#include "analyse_page.h"

#include "../choice/coding_choice.h"
#include "../choice/retemplating.h"
#include "../common/core_seam.h"
#include "symbol_analysis.h"

namespace kalo_doc {

using kalo::kOk;

ResultCode analyse_page(const DocOptions &options, const PageHost &host, const Raster &raster, AnalysedPage *page) {
    if (!raster.usable()) return kalo::kNotAllowed;
    *page = AnalysedPage{};
    page->width = raster.width;
    page->height = raster.height;
    page->x_resolution = raster.x_resolution;
    page->y_resolution = raster.y_resolution;
    const bool symbols = options.mode != KALO_JBIG2_DOC_GENERIC, generic = options.mode != KALO_JBIG2_DOC_SYMBOL;
    // Prepared once; the matcher works on it in place, so on a copy where
    // the generic coding needs the page after it.
    PreparedPage prepared(host.memory);
    if (ResultCode rc = prepared.prepare(raster); rc != kOk) return rc;
    if (symbols) {
        PreparedPage copy(host.memory);
        if (generic) {
            if (ResultCode rc = copy.copy(prepared); rc != kOk) return rc;
        }
        if (ResultCode rc = analyse_symbols(options, host, raster, generic ? copy : prepared, page); rc != kOk)
            return rc;
        page->symbol_mode = true;
    }
    // The page as one generic region is coded once, under the template its
    // estimate chooses, alone and as the generic half of a page alike.
    if (generic && !page->symbol_mode)
        return code_region_once(host.memory, prepared.bitmap(), &page->region, &page->region_pending);
    if (generic) {
        // After symbol mode, the generic coding stops as soon as it is no
        // smaller: on text, long before the end of the page.
        std::vector<uint8_t> region;
        Retemplating pending;
        const ResultCode rc =
            code_region_once(host.memory, prepared.bitmap(), &region, &pending, generic_give_up(*page));
        if (rc == kalo::kOverLimit) return kOk;
        if (rc != kOk || region.empty()) return rc;
        if (ResultCode chosen = choose_coding(page, std::move(region), std::move(pending)); chosen != kOk)
            return chosen;
    }
    return kOk;
}

}  // namespace kalo_doc
