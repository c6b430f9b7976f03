// SPDX-License-Identifier: BSD-2-Clause
#include "page_symbols.h"

#include <algorithm>
#include <deque>
#include <iterator>

#include "../common/core_seam.h"
#include "../common/page_records.h"
#include "../common/tuning.h"
#include "../estimates/refinement_choice.h"
#include "../page/shape_bits.h"
#include "base_substitution.h"
#include "refinement_plan.h"

namespace kalo_doc {

namespace {

using kalo::kOk;

// A shape as a class of the records.
void add_shape(PageRecords &r, int32_t id, const Glyph &s, bool with_bitmap) {
    r.add_class(id, s.width, s.height, s.words.data(), with_bitmap);
}

// The box a refined occurrence is coded in, in its shape's coordinates: its
// reference's frame, stretched to hold the shape's ink. The shape's white
// margins, set for the text region's gaps and its line's bottom row, would
// otherwise be coded twice, as a size and an offset difference; framed as
// its reference, both are zero more often, which outweighs the irregular
// gaps and the strips it moves to (measured 1.5% smaller over scans, up to
// 3.6% on a page and at most 0.1% larger, against the shape's own box).
// The box stays on the width x height page, where the shape's top-left
// pixel is at (x, y).
struct Box {
    int32_t left, top, right, bottom;
};

Box refined_box(const Glyph &shape, const Glyph &base, int32_t dx, int32_t dy, int32_t x, int32_t y, uint32_t width,
                uint32_t height) {
    Box box = {dx, dy, dx + static_cast<int32_t>(base.width), dy + static_cast<int32_t>(base.height)};
    if (const Ink &ink = shape.ink; ink.right != 0) {
        box.left = std::min(box.left, static_cast<int32_t>(ink.left));
        box.top = std::min(box.top, static_cast<int32_t>(ink.top));
        box.right = std::max(box.right, static_cast<int32_t>(ink.right));
        box.bottom = std::max(box.bottom, static_cast<int32_t>(ink.bottom));
    }
    box.left = std::max(box.left, -x);
    box.top = std::max(box.top, -y);
    box.right = std::min(box.right, static_cast<int32_t>(width) - x);
    box.bottom = std::min(box.bottom, static_cast<int32_t>(height) - y);
    return box;
}

kalo::WordRows rows_of(const Glyph &s) {
    return {s.words.data(), static_cast<int32_t>(s.width), static_cast<int32_t>(s.height)};
}

// Shapes in dictionary order (height, then width).
void sort_by_size(std::vector<uint32_t> &order, const std::vector<const Glyph *> &shapes) {
    std::stable_sort(order.begin(), order.end(), [&](uint32_t l, uint32_t r) {
        if (shapes[l]->height != shapes[r]->height) return shapes[l]->height < shapes[r]->height;
        return shapes[l]->width < shapes[r]->width;
    });
}

// The dictionary of refined symbols over `num_inputs` input symbols (the
// shared dictionary's, where the page refers to it, then the bases coded
// afresh): first the bases refined from those (`refined_bases`, in order),
// then the refined shapes marked `in_dictionary`, in dictionary order.
// `base_symbols` numbers every base among the dictionaries; `*numbers`
// gets, by own shape, its number in this one.
ResultCode code_refined(const std::vector<const Glyph *> &own, const RefinementPlan &plan,
                        const std::vector<bool> &in_dictionary, const std::vector<uint32_t> &refined_bases,
                        const std::vector<uint32_t> &base_symbols, uint32_t num_inputs,
                        const kalo::RefinementTemplate &refinement_template, std::vector<uint8_t> *data,
                        std::vector<uint32_t> *numbers) {
    std::vector<uint32_t> order;
    for (uint32_t k = 0; k < own.size(); ++k)
        if (in_dictionary[k]) order.push_back(k);
    if (order.empty() && refined_bases.empty()) return kOk;
    sort_by_size(order, own);
    std::vector<kalo::RefinedSymbol> symbols;
    for (const uint32_t b : refined_bases) {
        const uint32_t from = plan.refined_from[b];
        symbols.push_back({rows_of(*plan.bases[b]), base_symbols[from], rows_of(*plan.bases[from]), 0, 0});
    }
    for (const uint32_t k : order) {
        const RefinementPlan::Entry &e = plan.entries[k];
        (*numbers)[k] = static_cast<uint32_t>(symbols.size());
        symbols.push_back({rows_of(*own[k]), base_symbols[e.base], rows_of(*plan.bases[e.base]), e.dx, e.dy});
    }
    HeapBlock out;
    if (ResultCode rc =
            kalo::write_refined_dictionary_data(out.memory, symbols.data(), static_cast<uint32_t>(symbols.size()),
                                                num_inputs, refinement_template, out.handle, out.size);
        rc != kOk) {
        return rc;
    }
    *data = out.bytes();
    return kOk;
}

}  // namespace

void number_dictionary(const std::vector<const Glyph *> &shapes, std::vector<uint32_t> *symbols) {
    symbols->assign(shapes.size(), kNone);
    PageRecords r;
    for (size_t k = 0; k < shapes.size(); ++k) add_shape(r, static_cast<int32_t>(k), *shapes[k], false);
    kalo::PageAnalysis &a = r.bind(host_heap());
    kalo::sort_into_dictionary_order(a);
    for (uint32_t k = 0; k < a.num_classes; ++k) (*symbols)[static_cast<uint32_t>(a.classes[k].id)] = k;
}

// Letters learnt from few samples code smaller under a template of fewer
// contexts, which each learn from more of them: a dictionary moves to a
// template of eight times the contexts only once the smaller template's
// contexts would each see kPixelsPerContext of its pixels. So template 2
// (1 024 contexts), template 1 with its adaptive pixel three rows up
// (8 192), then template 0 (65 536).
namespace {

struct DictionaryTemplate {
    uint64_t least_pixels;  // more than this
    kalo::GenericTemplate t;
};
constexpr DictionaryTemplate kDictionaryTemplates[] = {
    {kPixelsPerContext * 8192, kalo::kNominalGeneric},
    {kPixelsPerContext * 1024, {1, {{0, -3}, {0, 0}, {0, 0}, {0, 0}}, false}},
    {0, {2, {{2, -1}, {0, 0}, {0, 0}, {0, 0}}, false}},
};

const kalo::GenericTemplate &dictionary_template(uint64_t pixels) {
    for (const DictionaryTemplate &d : kDictionaryTemplates)
        if (pixels > d.least_pixels) return d.t;
    return kDictionaryTemplates[std::size(kDictionaryTemplates) - 1].t;
}

}  // namespace

ResultCode code_dictionary(const std::vector<const Glyph *> &shapes, std::vector<uint8_t> *data,
                           std::vector<uint32_t> *symbols) {
    symbols->assign(shapes.size(), kNone);
    if (shapes.empty()) return kOk;
    PageRecords r;
    for (size_t k = 0; k < shapes.size(); ++k) add_shape(r, static_cast<int32_t>(k), *shapes[k], true);
    uint64_t pixels = 0;
    for (const Glyph *s : shapes) pixels += uint64_t{s->width} * s->height;
    HeapBlock out;
    kalo::PageAnalysis &a = r.bind(out.memory);
    if (ResultCode rc =
            kalo::write_symbol_dictionary_data(out.memory, a, out.handle, out.size, dictionary_template(pixels));
        rc != kOk)
        return rc;
    *data = out.bytes();
    for (uint32_t k = 0; k < a.num_classes; ++k) (*symbols)[static_cast<uint32_t>(a.classes[k].id)] = k;
    return kOk;
}

namespace {

// Where a page's refined shapes are refined: a shape that occurs once where
// it occurs, in the text region (no dictionary entry, and its occurrence
// names the smaller dictionary of bases); one that occurs more often once,
// in the dictionary of refined symbols. Each place's refinement contexts
// learn from its own refinements alone, and each is a segment of its own:
// where one place would hold few, they are refined in the other, among
// its many. Where the shapes that occur once are kTrainedText times as
// many as the others (a scan, whose letters occur once each), all are
// refined where they occur. Where they are no more than the others (a clean
// page, whose letters recur), all are refined in the dictionary.

std::vector<bool> refined_in_dictionary(const RefinementPlan &plan, const std::vector<uint32_t> &uses) {
    size_t once = 0, more = 0;
    for (size_t k = 0; k < uses.size(); ++k)
        if (plan.entries[k].refined) ++(uses[k] == 1 ? once : more);
    std::vector<bool> in_dictionary(uses.size(), false);
    if (once >= kTrainedText * more) return in_dictionary;
    for (size_t k = 0; k < uses.size(); ++k)
        in_dictionary[k] = plan.entries[k].refined && (uses[k] != 1 || once <= more);
    return in_dictionary;
}

// `global_symbol` by base: its number in the shared dictionary (`shared`,
// by symbol number), or kNone for a base of the page's own; empty where
// every base is the page's.
ResultCode code_with_plan(const RefinementPlan &plan, const std::vector<uint32_t> &global_symbol,
                          const std::vector<const Glyph *> &shared, const std::vector<const Glyph *> &own,
                          const std::vector<Placed> &placed, uint32_t width, uint32_t height, SymbolCoding *out) {
    *out = SymbolCoding{};
    const auto is_global = [&](uint32_t b) { return !global_symbol.empty() && global_symbol[b] != kNone; };
    // Bases coded afresh in the dictionary of bases; those refined from
    // another in the dictionary of refined symbols, ahead of its shapes.
    std::vector<const Glyph *> fresh;
    std::vector<uint32_t> fresh_bases, refined_bases;
    for (uint32_t b = 0; b < plan.bases.size(); ++b) {
        if (is_global(b)) continue;
        if (plan.refined_from[b] == kNotRefined) {
            fresh_bases.push_back(b);
            fresh.push_back(plan.bases[b]);
        } else {
            refined_bases.push_back(b);
        }
    }
    std::vector<uint32_t> fresh_symbols;
    if (ResultCode rc = code_dictionary(fresh, &out->dictionary, &fresh_symbols); rc != kOk) return rc;
    const auto num_fresh = static_cast<uint32_t>(fresh.size());
    const auto first_own = static_cast<uint32_t>(shared.size());
    sort_by_size(refined_bases, plan.bases);
    // Among the dictionaries referred to: the shared one, the bases, the
    // refined shapes.
    std::vector<uint32_t> base_symbols(plan.bases.size());
    for (uint32_t b = 0; b < plan.bases.size(); ++b)
        if (is_global(b)) base_symbols[b] = global_symbol[b];
    for (uint32_t n = 0; n < num_fresh; ++n) base_symbols[fresh_bases[n]] = first_own + fresh_symbols[n];
    for (uint32_t n = 0; n < refined_bases.size(); ++n) base_symbols[refined_bases[n]] = first_own + num_fresh + n;
    std::vector<uint32_t> uses(own.size(), 0);
    for (const Placed &p : placed)
        if (!p.shared) ++uses[p.index];
    const std::vector<bool> in_dictionary = refined_in_dictionary(plan, uses);
    // One refinement template for the page's refinements, wherever coded.
    std::vector<kalo::InstanceRefinement> all_refined;
    for (uint32_t k = 0; k < own.size(); ++k)
        if (const RefinementPlan::Entry &e = plan.entries[k]; e.refined)
            all_refined.push_back({rows_of(*own[k]), rows_of(*plan.bases[e.base]), e.dx, e.dy});
    for (const uint32_t b : refined_bases)
        all_refined.push_back({rows_of(*plan.bases[b]), rows_of(*plan.bases[plan.refined_from[b]]), 0, 0});
    const kalo::RefinementTemplate refinement_template = choose_refinement_template(all_refined);
    std::vector<uint32_t> refined_number(own.size(), kNone);
    if (ResultCode rc = code_refined(own, plan, in_dictionary, refined_bases, base_symbols, first_own + num_fresh,
                                     refinement_template, &out->refined, &refined_number);
        rc != kOk) {
        return rc;
    }
    if (placed.empty()) return kOk;

    // Only widths matter to the text region.
    std::vector<const Glyph *> numbered(shared.begin(), shared.end());
    const auto num_refined = static_cast<uint32_t>(refined_bases.size()) +
                             static_cast<uint32_t>(std::count_if(refined_number.begin(), refined_number.end(),
                                                                 [](uint32_t n) { return n != kNone; }));
    numbered.resize(first_own + num_fresh + num_refined);
    for (uint32_t b = 0; b < plan.bases.size(); ++b)
        if (!is_global(b)) numbered[base_symbols[b]] = plan.bases[b];
    std::vector<uint32_t> symbol_of(own.size(), kNone);  // kNone: refined where it occurs
    for (uint32_t k = 0; k < own.size(); ++k) {
        const RefinementPlan::Entry &e = plan.entries[k];
        if (!e.refined) symbol_of[k] = base_symbols[e.base];
        else if (refined_number[k] != kNone) symbol_of[k] = first_own + num_fresh + refined_number[k];
        if (refined_number[k] != kNone) numbered[symbol_of[k]] = own[k];
    }
    PageRecords r;
    for (const Glyph *s : numbered) add_shape(r, static_cast<int32_t>(r.classes.size()), *s, false);
    std::vector<kalo::InstanceRefinement> refinements(placed.size(), kalo::InstanceRefinement{});
    bool any_refined = false;
    std::vector<Glyph> boxed;
    boxed.reserve(placed.size());  // the refinements point into it
    for (const Placed &p : placed) {
        uint32_t symbol = p.shared ? p.index : symbol_of[p.index];
        int32_t x = p.x, bottom = p.bottom;
        if (symbol == kNone) {
            const RefinementPlan::Entry &e = plan.entries[p.index];
            symbol = base_symbols[e.base];
            const Glyph &base = *plan.bases[e.base];
            const Glyph *shape = own[p.index];
            const Box box = refined_box(*shape, base, e.dx, e.dy, p.x,
                                        p.bottom - static_cast<int32_t>(shape->height) + 1, width, height);
            boxed.push_back(in_box(*shape, box.left, box.top, box.right, box.bottom));
            refinements[r.instances.size()] = {rows_of(boxed.back()), rows_of(base), e.dx - box.left, e.dy - box.top};
            x += box.left;
            bottom += box.bottom - static_cast<int32_t>(shape->height);
            any_refined = true;
        }
        r.instances.push_back({static_cast<int32_t>(r.instances.size()), static_cast<int32_t>(symbol), x, bottom});
    }
    HeapBlock text;
    kalo::PageAnalysis &a = r.bind(text.memory);
    if (any_refined) a.refinements = refinements.data(), a.refinement_template = refinement_template;
    kalo::sort_into_placement_order(a);
    if (ResultCode rc = kalo::write_text_region_data(text.memory, a, width, height, text.handle, text.size);
        rc != kOk)
        return rc;
    out->text = text.bytes();
    return kOk;
}

// By own shape, the page left of and above its occurrences.
std::vector<Room> room_of(const std::vector<const Glyph *> &own, const std::vector<Placed> &placed) {
    std::vector<Room> room(own.size(), Room{INT32_MAX, INT32_MAX});
    for (const Placed &p : placed) {
        if (p.shared) continue;
        Room &r = room[p.index];
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.bottom + 1 - static_cast<int32_t>(own[p.index]->height));
    }
    return room;
}

// The shapes that are their base pixel for pixel drawn as it, moved where
// it stands (`plan`'s entries change), then coded with `plan`.
ResultCode code_substituted(RefinementPlan &plan, const std::vector<uint32_t> &global_symbol,
                            const std::vector<const Glyph *> &shared, const std::vector<const Glyph *> &own,
                            const std::vector<Placed> &placed, uint32_t width, uint32_t height, SymbolCoding *out) {
    const std::vector<Substitution> substituted = substitute_bases(own, room_of(own, placed), &plan);
    std::vector<Placed> drawn(placed);
    for (Placed &p : drawn)
        if (!p.shared && substituted[p.index].as_base)
            p.x += substituted[p.index].dx, p.bottom += substituted[p.index].dbottom;
    return code_with_plan(plan, global_symbol, shared, own, drawn, width, height, out);
}

// Refinements pay on scans; on clean pages, whose shapes differ only where
// they do, coding every shape afresh may be smaller: both are measured
// where few shapes refine, and for a few shapes, which cost little. Where
// half of a hundred shapes or more refine (scans), coding afresh measured
// larger on every page, by 1 to 56%.
ResultCode code_planned(const std::vector<const Glyph *> &shared, const std::vector<const Glyph *> &own,
                        const std::vector<Placed> &placed, uint32_t width, uint32_t height, RefinementPlan &plan,
                        SymbolCoding *out) {
    if (ResultCode rc = code_substituted(plan, {}, shared, own, placed, width, height, out); rc != kOk) return rc;
    const auto refined = static_cast<size_t>(
        std::count_if(plan.entries.begin(), plan.entries.end(), [](const auto &e) { return e.refined; }));
    if (refined == 0 || (own.size() >= 100 && 2 * refined >= own.size())) return kOk;
    SymbolCoding fresh;
    if (ResultCode rc = code_with_plan(fresh_plan(own), {}, shared, own, placed, width, height, &fresh); rc != kOk)
        return rc;
    if (symbol_segments_bytes(fresh) <= symbol_segments_bytes(*out)) *out = std::move(fresh);
    return kOk;
}

}  // namespace

namespace {

// Lossy coding is lossless coding of the shapes with their isolated noise
// toward their bases taken out: kept only where it is the smaller. Where
// kSurelySmallerFlips pixels or more were taken out it is, by far: the
// lossless coding is not made to compare (over the corpus scans and the
// rendered pages, it won only where 3 pixels or fewer were, by 6 bytes at
// most; from 47 pixels on, lossy was smaller by 12 bytes or more, about a
// quarter byte a pixel). `code(shapes, plan, out)` codes the shapes as
// drawn; `plan`'s entries are those planned again for each coding.
template <typename Code>
ResultCode code_lossy(const std::vector<const Glyph *> &own, uint32_t quality, RefinementPlan &plan,
                      SymbolCoding *out, Code &&code) {
    const std::vector<RefinementPlan::Entry> planned = plan.entries;
    std::deque<Glyph> cleaned;
    const std::vector<const Glyph *> drawn =
        quality >= 255 ? std::vector<const Glyph *>{} : remove_noise(own, plan, quality, &cleaned);
    if (drawn.empty()) return code(own, plan, out);
    uint64_t flips = 0;
    for (size_t k = 0; k < own.size() && flips < kSurelySmallerFlips; ++k)
        if (drawn[k] != own[k]) flips += difference(*own[k], *drawn[k], 0, 0, UINT32_MAX);
    if (flips >= kSurelySmallerFlips) return code(drawn, plan, out);
    if (ResultCode rc = code(own, plan, out); rc != kOk) return rc;
    plan.entries = planned;
    SymbolCoding lossy;
    if (ResultCode rc = code(drawn, plan, &lossy); rc != kOk) return rc;
    if (symbol_segments_bytes(lossy) < symbol_segments_bytes(*out)) *out = std::move(lossy);
    return kOk;
}

}  // namespace

ResultCode code_page_symbols(const std::vector<const Glyph *> &shared, const std::vector<const Glyph *> &own,
                             const std::vector<Placed> &placed, uint32_t width, uint32_t height, uint32_t quality,
                             SymbolCoding *out) {
    RefinementPlan plan = plan_refinements(own, /*cut_majorities=*/true);
    return code_lossy(own, quality, plan, out,
                      [&](const std::vector<const Glyph *> &drawn, RefinementPlan &p, SymbolCoding *coding) {
                          return code_planned(shared, drawn, placed, width, height, p, coding);
                      });
}

ResultCode code_page_families(const std::vector<const Glyph *> &shared, const std::vector<uint32_t> &global_symbol,
                              const std::vector<const Glyph *> &own, const std::vector<Placed> &placed,
                              uint32_t width, uint32_t height, uint32_t quality, RefinementPlan &plan,
                              SymbolCoding *out) {
    return code_lossy(own, quality, plan, out,
                      [&](const std::vector<const Glyph *> &drawn, RefinementPlan &p, SymbolCoding *coding) {
                          return code_substituted(p, global_symbol, shared, drawn, placed, width, height, coding);
                      });
}

}  // namespace kalo_doc
