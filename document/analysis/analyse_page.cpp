// SPDX-License-Identifier: BSD-2-Clause
#include "analyse_page.h"

#include <algorithm>

#include "../choice/coding_choice.h"
#include "../choice/retemplating.h"
#include "../common/core_seam.h"
#include "scan_dust.h"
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

// The bytes the page alone takes, coded the smaller way it can be.
uint64_t page_bytes(const AnalysedPage &page) {
    if (!page.symbol_mode) return page.region.size() + kRegionHeaderBytes;
    const uint64_t symbols = own_symbol_page_bytes(page);
    return page.generic.empty() ? symbols : std::min<uint64_t>(symbols, page.generic.size() + kRegionHeaderBytes);
}

ResultCode analyse_raster(const DocOptions &options, const PageHost &host, const Raster &raster, AnalysedPage *page) {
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
    if (generic) {
        // After symbol mode, the generic coding stops as soon as it is no
        // smaller: on text, long before the end of the page.
        std::vector<uint8_t> region;
        std::vector<uint32_t> words;
        const uint32_t give_up_at = page->symbol_mode ? generic_give_up(*page) : UINT32_MAX;
        const ResultCode rc = code_generic(host.memory, prepared, &region, &words, give_up_at);
        if (rc != kOk && rc != kalo::kOverLimit) return rc;
        if (rc == kOk && page->symbol_mode) {
            Retemplating pending{std::move(words), std::nullopt, std::nullopt};
            if (ResultCode chosen = choose_coding(page, std::move(region), std::move(pending)); chosen != kOk) {
                return chosen;
            }
        } else if (rc == kOk) {
            page->region = std::move(region);
            page->region_pending.words = std::move(words);
        }
    }
    return kOk;
}

}  // namespace

// Lossy coding also codes the page without its scan dust, and keeps that
// where it is the smaller (not always: a speck may have been the cheaper
// way to code its neighbourhood).
ResultCode analyse_page(const DocOptions &options, const PageHost &host, const Raster &raster, AnalysedPage *page) {
    if (!raster.usable()) return kalo::kNotAllowed;
    if (ResultCode rc = analyse_raster(options, host, raster, page); rc != kOk) return rc;
    if (options.quality >= 255) return kOk;
    std::vector<uint8_t> rows;
    const Raster clean = without_dust(raster, &rows);
    if (clean.pixels == raster.pixels) return kOk;
    AnalysedPage dusted;
    if (ResultCode rc = analyse_raster(options, host, clean, &dusted); rc != kOk) return rc;
    if (page_bytes(dusted) < page_bytes(*page)) *page = std::move(dusted);
    return kOk;
}

}  // namespace kalo_doc
