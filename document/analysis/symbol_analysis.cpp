// SPDX-License-Identifier: BSD-2-Clause
#include "symbol_analysis.h"

#include "../choice/retemplating.h"
#include "../common/core_seam.h"
#include "../families/letter_parts.h"
#include "../families/page_symbols.h"
#include "../page/shape_book.h"
#include "crowding.h"

namespace kalo_doc {

namespace {

using kalo::kOk;

// What the matcher found on one page, freed on every path.
struct Analysis {
    HostMemory memory;
    kalo::PageAnalysis analysis{};
    explicit Analysis(const HostMemory &m) : memory(m) { analysis.memory = memory; }
    Analysis(const Analysis &) = delete;
    Analysis &operator=(const Analysis &) = delete;
    ~Analysis() {
        kalo::free_block(memory, &analysis.records_handle);
        kalo::free_block(memory, &analysis.pool_handle);
    }
};

// Whether the matcher's answers can be right for a width x height page:
// every class drawn (a class is black pixels found on the page) and its ink
// no larger than the page, the black pixels of every occurrence on the
// page. (White margins may reach past the edges, as the reference
// matcher's do beside a line's last letter, or around the letters of a
// page a few rows high.) A refined occurrence is framed on the page around
// its ink, which must be there.
bool fits_page(const std::vector<Glyph> &shapes, const std::vector<Occurrence> &occurrences, uint32_t width,
               uint32_t height) {
    for (const Glyph &s : shapes)
        if (s.ink.right == 0 || s.ink.right - s.ink.left > width || s.ink.bottom - s.ink.top > height) return false;
    for (const Occurrence &o : occurrences) {
        const Glyph &s = shapes[o.shape];
        // Positions are not negative, bottoms a class height below them.
        const int64_t top = int64_t{o.bottom} + 1 - s.height;
        if (int64_t{o.x} + s.ink.right > width || top + s.ink.top < 0 || top + s.ink.bottom > height) return false;
    }
    return true;
}

}  // namespace

ResultCode analyse_symbols(const DocOptions &options, const PageHost &host, const Raster &raster,
                           PreparedPage &prepared, AnalysedPage *page) {
    Analysis a(host.memory);
    const uint32_t width = raster.width, height = raster.height, resolution = raster.resolution();
    kalo::WordBitmap &residue_bitmap = prepared.bitmap();
    // Lossy or not, classes are of identical shapes: lossy coding changes
    // a shape only by the noise it takes out toward its family's base
    // (code_page_symbols), where it can check what each occurrence becomes.
    if (ResultCode rc = kalo::run_prepared_page_analysis(a.memory, *host.matcher, /*quality=*/255, a.analysis,
                                                         residue_bitmap, resolution);
        rc != kOk) {
        return rc;
    }
    kalo::PageAnalysis &pa = a.analysis;
    page->shapes.resize(pa.num_classes);
    for (uint32_t k = 0; k < pa.num_classes; ++k) {
        const kalo::SymbolClass &c = pa.classes[k];
        Glyph &shape = page->shapes[k];
        shape.width = static_cast<uint32_t>(c.width);
        shape.height = static_cast<uint32_t>(c.height);
        const auto *words = reinterpret_cast<const uint32_t *>(pa.pool + c.pool_offset);
        shape.words.assign(words, words + c.bitmap_bytes / 4);
        find_ink(shape);
    }
    // Shapes keep the matcher's order; the index finds them by class id.
    for (uint32_t k = 0; k < pa.num_classes; ++k) pa.class_index[k] = {pa.classes[k].id, k};
    if (!kalo::sort_class_index(pa.class_index, pa.num_classes)) return kalo::kInconsistent;
    page->occurrences.resize(pa.num_instances);
    for (uint32_t k = 0; k < pa.num_instances; ++k) {
        const kalo::SymbolInstance &i = pa.instances[k];
        uint32_t shape = 0;
        if (!kalo::find_dictionary_index(pa, i.class_id, &shape)) return kalo::kInconsistent;
        page->occurrences[k] = {shape, i.x, i.bottom};
    }
    if (!fits_page(page->shapes, page->occurrences, width, height)) return kalo::kInconsistent;
    join_letter_parts(&page->shapes, &page->occurrences, resolution);
    if (options.quality < 255) find_crowding(raster, page);
    std::vector<Placed> placed(page->occurrences.size());
    for (size_t k = 0; k < placed.size(); ++k) {
        const Occurrence &o = page->occurrences[k];
        placed[k] = {false, o.shape, o.x, o.bottom};
    }
    // The page's own dictionaries and text region, as it would be coded alone.
    std::vector<const Glyph *> own;
    for (const Glyph &shape : page->shapes) own.push_back(&shape);
    if (ResultCode rc = code_page_symbols({}, own, placed, width, height, options.quality, &page->own); rc != kOk)
        return rc;
    HeapBlock residue(a.memory);
    if (residue_bitmap.handle != 0) {
        if (ResultCode rc = kalo::write_residue_region_data(a.memory, residue_bitmap, residue.handle, residue.size);
            rc != kOk) {
            return rc;
        }
    }
    page->region = residue.bytes();
    if (residue_bitmap.handle != 0)
        page->region_pending.words = pixels_to_retemplate(residue_bitmap, page->region.size());
    return kOk;
}

}  // namespace kalo_doc
