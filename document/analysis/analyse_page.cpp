#include "analyse_page.h"

#include <algorithm>

#include "../common/core_seam.h"
#include "../choice/coding_choice.h"
#include "../choice/retemplating.h"
#include "symbol_analysis.h"

namespace kalo_doc {

namespace {

using kalo::kOk;

// The whole page as one generic region's data part, and its pixels where
// they are kept; kOverLimit, nothing kept, once it would reach `give_up_at`
// bytes.
ResultCode code_generic(const HostMemory &memory, uint32_t width, uint32_t height, uint32_t bytes_per_row,
                        bool black_is_one, const uint8_t *data, std::vector<uint8_t> *region,
                        std::vector<uint32_t> *words, uint32_t give_up_at = UINT32_MAX) {
    // The page's pixels, released also when keeping them throws.
    struct Prepared {
        const HostMemory &memory;
        kalo::WordBitmap bitmap{};
        ~Prepared() { kalo::release_bitmap(memory, &bitmap); }
    } page{memory};
    if (ResultCode rc = kalo::prepare_bitmap(memory, &page.bitmap, height, width, bytes_per_row,
                                             black_is_one ? 1 : 0, data);
        rc != kOk) {
        return rc;
    }
    HeapBlock out(memory);
    const ResultCode rc = kalo::write_residue_region_data(memory, page.bitmap, out.handle, out.size, give_up_at);
    if (rc == kOk) {
        *region = out.bytes();
        *words = pixels_to_retemplate(page.bitmap, region->size());
    }
    return rc;
}

}  // namespace

ResultCode analyse_page(const DocOptions &options, const PageHost &host, uint32_t width, uint32_t height,
                        uint32_t bytes_per_row, bool black_is_one, const uint8_t *data, uint32_t x_resolution,
                        uint32_t y_resolution, AnalysedPage *page) {
    if (width == 0 || height == 0 || data == nullptr || bytes_per_row < (uint64_t{width} + 7) / 8)
        return kalo::kNotAllowed;
    *page = AnalysedPage{};
    page->width = width;
    page->height = height;
    page->x_resolution = x_resolution;
    page->y_resolution = y_resolution;
    // The matcher scales its rules by one resolution: the finer one.
    const uint32_t resolution = std::max(x_resolution, y_resolution);
    if (options.mode != KALO_JBIG2_DOC_GENERIC) {
        if (ResultCode rc = analyse_symbols(options, host, width, height, bytes_per_row, black_is_one, data,
                                            resolution, page);
            rc != kOk) {
            return rc;
        }
        page->symbol_mode = true;
    }
    if (options.mode != KALO_JBIG2_DOC_SYMBOL) {
        // After symbol mode, the generic coding stops as soon as it is no
        // smaller: on text, long before the end of the page.
        std::vector<uint8_t> generic;
        std::vector<uint32_t> words;
        const uint32_t give_up_at = page->symbol_mode ? generic_give_up(*page) : UINT32_MAX;
        const ResultCode rc =
            code_generic(host.memory, width, height, bytes_per_row, black_is_one, data, &generic, &words, give_up_at);
        if (rc != kOk && rc != kalo::kOverLimit) return rc;
        if (rc == kOk && page->symbol_mode) {
            Retemplating pending{std::move(words), std::nullopt, std::nullopt};
            if (ResultCode chosen = choose_coding(page, std::move(generic), std::move(pending)); chosen != kOk) {
                return chosen;
            }
        } else if (rc == kOk) {
            page->region = std::move(generic);
            page->region_pending.words = std::move(words);
        }
    }
    return kOk;
}

}  // namespace kalo_doc
