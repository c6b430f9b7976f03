// SPDX-License-Identifier: BSD-2-Clause
#include "analyse_page.h"

#include "../choice/coding_choice.h"
#include "../choice/retemplating.h"
#include "../common/core_seam.h"
#include "symbol_analysis.h"

namespace kalo_doc {

namespace {

using kalo::kOk;

// The whole page, prepared, as one generic region's data part, and its
// pixels where they are kept; kOverLimit, nothing kept, once it would reach
// `give_up_at` bytes.
ResultCode code_generic(const HostMemory &memory, PreparedPage &prepared, std::vector<uint8_t> *region,
                        std::vector<uint32_t> *words, uint32_t give_up_at) {
    HeapBlock out(memory);
    kalo::WordBitmap &bitmap = prepared.bitmap();
    const ResultCode rc = kalo::write_residue_region_data(memory, bitmap, out.handle, out.size, give_up_at);
    if (rc == kOk) {
        *region = out.bytes();
        *words = pixels_to_retemplate(bitmap, region->size());
    }
    return rc;
}

}  // namespace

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
    // Alone, the page is one generic region, coded once. (The generic half
    // of a page is coded as the whole page's analysis would code it, to be
    // weighed against the symbol half alike.)
    if (generic && !page->symbol_mode && !options.half)
        return code_region_once(host.memory, prepared.bitmap(), &page->region, &page->region_pending);
    if (generic) {
        // After symbol mode, the generic coding stops as soon as it is no
        // smaller: on text, long before the end of the page.
        std::vector<uint8_t> region;
        std::vector<uint32_t> words;
        const uint32_t give_up_at = page->symbol_mode ? generic_give_up(*page) : UINT32_MAX;
        const ResultCode rc = code_generic(host.memory, prepared, &region, &words, give_up_at);
        if (rc != kOk && rc != kalo::kOverLimit) return rc;
        if (rc == kOk && !page->symbol_mode) {
            page->region = std::move(region);
            page->region_pending.words = std::move(words);
        } else if (rc == kOk) {
            Retemplating pending{std::move(words), std::nullopt, std::nullopt};
            if (ResultCode chosen = choose_coding(page, std::move(region), std::move(pending)); chosen != kOk) {
                return chosen;
            }
        }
    }
    return kOk;
}

}  // namespace kalo_doc
