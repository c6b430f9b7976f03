/*
 * Codes one page's own shapes and their placements into up to three byte strings: a dictionary of
 * the shapes coded afresh, a dictionary of the shapes coded as refinements of those, and a text
 * region that places symbols by number. The order of the steps is forced: the refined dictionary
 * names its references by their numbers in the fresh one, and the text region needs the numbers of
 * both. Records lays shapes and instances out as the arrays the core's writers read, and each
 * writer's result is copied out of a HeapBlock. The first failing step ends the work with its
 * code.
 */
#include "page_symbols.h"

#include <algorithm>

#include "../src/symbol/refined_dictionary.h"
#include "../src/symbol/symbol_dictionary.h"
#include "../src/symbol/text_region.h"
#include "refinement_plan.h"

namespace kalo_doc {

namespace {

using kalo::kOk;

// Marks a shape that has no number in the dictionary in question; code_page_symbols() tells fresh
// shapes from refined ones by it.
constexpr uint32_t kNone = UINT32_MAX;

// Records for the core's writers: classes with their bitmaps in one pool,
// instances; the arrays live here, so the analysis owns no host block.
struct Records {
    std::vector<kalo::SymbolClass> classes;
    std::vector<kalo::ClassIndexEntry> index;
    std::vector<kalo::SymbolInstance> instances;
    std::vector<uint8_t> pool;
    kalo::PageAnalysis analysis{};

    // The class's dictionary index is its position at the time it is added. Without a bitmap the
    // offset and byte count are still recorded though the pool holds nothing there, so such
    // records suit only a writer that reads no pixels.
    void add_class(int32_t id, const Shape &shape, bool with_bitmap) {
        const auto offset = static_cast<uint32_t>(pool.size());
        const auto bytes = static_cast<uint32_t>(shape.words.size() * 4);
        if (with_bitmap) {
            const auto *p = reinterpret_cast<const uint8_t *>(shape.words.data());
            pool.insert(pool.end(), p, p + bytes);
        }
        classes.push_back({id, static_cast<int32_t>(shape.height), static_cast<int32_t>(shape.width),
                           static_cast<uint32_t>(classes.size()), offset, bytes});
    }
    // Call it once everything is added: the analysis points into the vectors, and a later
    // push_back could move them and leave it dangling. The result lives in this object and must
    // not outlive it.
    kalo::PageAnalysis &bind(const HostMemory &memory) {
        index.resize(classes.size());
        for (size_t k = 0; k < classes.size(); ++k) index[k] = {classes[k].id, classes[k].dictionary_index};
        kalo::sort_class_index(index.data(), static_cast<uint32_t>(index.size()));
        analysis = {};
        analysis.memory = memory;
        analysis.num_classes = static_cast<uint32_t>(classes.size());
        analysis.num_instances = static_cast<uint32_t>(instances.size());
        analysis.classes = classes.data();
        analysis.instances = instances.data();
        analysis.class_index = index.data();
        analysis.pool = pool.data();
        return analysis;
    }
};

kalo::WordRows rows_of(const Shape &s) {
    return {s.words.data(), static_cast<int32_t>(s.width), static_cast<int32_t>(s.height)};
}

// The refined shapes of `plan` in dictionary order (height, then width);
// `*numbers` gets, by own shape, its number in that dictionary.
ResultCode code_refined(const std::vector<const Shape *> &own, const std::vector<Refinement> &plan,
                        const std::vector<uint32_t> &fresh_symbols, uint32_t num_fresh, std::vector<uint8_t> *data,
                        std::vector<uint32_t> *numbers) {
    std::vector<uint32_t> order;
    for (uint32_t k = 0; k < own.size(); ++k)
        if (plan[k].reference != kFresh) order.push_back(k);
    if (order.empty()) return kOk;
    // The place after sorting becomes the symbol's number, and equal sizes keep their order.
    // Shapes of height and width 20x9, 18x30 and 20x7 sort as 1, 2, 0, so they get the numbers 2,
    // 0, 1.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t l, uint32_t r) {
        if (own[l]->height != own[r]->height) return own[l]->height < own[r]->height;
        return own[l]->width < own[r]->width;
    });
    std::vector<kalo::RefinedSymbol> symbols;
    for (size_t n = 0; n < order.size(); ++n) {
        const uint32_t k = order[n];
        const Refinement &p = plan[k];
        (*numbers)[k] = static_cast<uint32_t>(n);
        // A plan's reference counts own shapes, so it goes through `fresh_symbols` to become a
        // dictionary number; it must be a fresh shape, as a refined one has only kNone there.
        symbols.push_back({rows_of(*own[k]), fresh_symbols[p.reference], rows_of(*own[p.reference]), p.dx, p.dy});
    }
    HeapBlock out;
    if (ResultCode rc = kalo::write_refined_dictionary_data(out.memory, 0, symbols.data(),
                                                            static_cast<uint32_t>(symbols.size()), num_fresh,
                                                            out.handle, out.size);
        rc != kOk) {
        return rc;
    }
    *data = out.bytes();
    return kOk;
}

}  // namespace

ResultCode code_dictionary(const std::vector<const Shape *> &shapes, std::vector<uint8_t> *data,
                           std::vector<uint32_t> *symbols) {
    symbols->assign(shapes.size(), kNone);
    if (shapes.empty()) return kOk;
    Records r;
    for (size_t k = 0; k < shapes.size(); ++k) r.add_class(static_cast<int32_t>(k), *shapes[k], true);
    HeapBlock out;
    kalo::PageAnalysis &a = r.bind(out.memory);
    if (ResultCode rc = kalo::write_symbol_dictionary_data(out.memory, a, out.handle, out.size); rc != kOk) return rc;
    // Each id is the shape's index in `shapes`, so reading the classes back after the writer has
    // run gives each shape the number of the place it then holds.
    for (uint32_t k = 0; k < a.num_classes; ++k) (*symbols)[static_cast<uint32_t>(a.classes[k].id)] = k;
    *data = out.bytes();
    return kOk;
}

// `shared` must stand in the order of its dictionary's symbol numbers, since a shared placement's
// index is used as the number itself. On failure `*out` may keep the parts coded before it.
ResultCode code_page_symbols(const std::vector<const Shape *> &shared, const std::vector<const Shape *> &own,
                             const std::vector<Placed> &placed, uint32_t width, uint32_t height,
                             SymbolCoding *out) {
    *out = SymbolCoding{};
    const std::vector<Refinement> plan = plan_refinements(own);
    std::vector<const Shape *> fresh;
    std::vector<uint32_t> fresh_position(own.size(), kNone);
    for (uint32_t k = 0; k < own.size(); ++k) {
        if (plan[k].reference != kFresh) continue;
        fresh_position[k] = static_cast<uint32_t>(fresh.size());
        fresh.push_back(own[k]);
    }
    std::vector<uint32_t> fresh_symbols;
    if (ResultCode rc = code_dictionary(fresh, &out->dictionary, &fresh_symbols); rc != kOk) return rc;
    // By own shape: its number in the fresh dictionary, for the references.
    std::vector<uint32_t> fresh_number(own.size(), kNone);
    // With own shapes 0 and 2 fresh, fresh_position is {0, kNone, 1}; if the dictionary numbers
    // those two 1 and 0, fresh_number becomes {1, kNone, 0}.
    for (uint32_t k = 0; k < own.size(); ++k)
        if (fresh_position[k] != kNone) fresh_number[k] = fresh_symbols[fresh_position[k]];
    std::vector<uint32_t> refined_number(own.size(), kNone);
    const auto num_fresh = static_cast<uint32_t>(fresh.size());
    if (ResultCode rc = code_refined(own, plan, fresh_number, num_fresh, &out->refined, &refined_number); rc != kOk)
        return rc;
    // A page with nothing placed keeps its dictionaries and an empty text.
    if (placed.empty()) return kOk;

    // Symbol numbers over the dictionaries referred to: the shared one, the
    // fresh one, the refined one. Only widths matter to the text region.
    std::vector<const Shape *> numbered(shared.begin(), shared.end());
    const auto first_own = static_cast<uint32_t>(numbered.size());
    numbered.resize(first_own + own.size());
    std::vector<uint32_t> symbol_of(own.size());
    for (uint32_t k = 0; k < own.size(); ++k) {
        // With 3 shared and 2 fresh shapes, fresh number 1 becomes symbol 3 + 1 = 4 and refined
        // number 0 becomes 3 + 2 + 0 = 5. Each own shape is either fresh or refined, so the slots
        // added by the resize are filled before they are dereferenced below.
        symbol_of[k] = first_own + (fresh_number[k] != kNone ? fresh_number[k] : num_fresh + refined_number[k]);
        numbered[symbol_of[k]] = own[k];
    }
    Records r;
    for (const Shape *s : numbered) r.add_class(static_cast<int32_t>(r.classes.size()), *s, false);
    for (const Placed &p : placed) {
        const uint32_t symbol = p.shared ? p.index : symbol_of[p.index];
        r.instances.push_back({static_cast<int32_t>(r.instances.size()), static_cast<int32_t>(symbol), p.x, p.bottom});
    }
    HeapBlock text;
    kalo::PageAnalysis &a = r.bind(text.memory);
    kalo::sort_into_placement_order(a);
    if (ResultCode rc = kalo::write_text_region_data(text.memory, a, width, height, text.handle, text.size); rc != kOk)
        return rc;
    out->text = text.bytes();
    return kOk;
}

}  // namespace kalo_doc
