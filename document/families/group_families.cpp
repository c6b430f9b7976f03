// SPDX-License-Identifier: BSD-2-Clause
#include "group_families.h"

#include <algorithm>

#include "../common/core_blocks.h"
#include "../common/core_seam.h"
#include "../common/tuning.h"
#include "../estimates/refinement_choice.h"
#include "page_symbols.h"

namespace kalo_doc {

namespace {

// `shapes` (numbers among `all`) cut into runs of `key` (an ink side):
// a run long enough ends below a value that few of its shapes have.
void cut_runs(const std::vector<const Glyph *> &all, std::vector<uint32_t> shapes, uint32_t (*key)(const Glyph &),
              std::vector<std::vector<uint32_t>> *runs) {
    // Shapes come by number; std::sort, which takes no memory of its own.
    std::sort(shapes.begin(), shapes.end(), [&](uint32_t l, uint32_t r) {
        return key(*all[l]) != key(*all[r]) ? key(*all[l]) < key(*all[r]) : l < r;
    });
    std::vector<uint32_t> count;  // by value
    for (const uint32_t n : shapes) {
        if (key(*all[n]) >= count.size()) count.resize(key(*all[n]) + 1, 0);
        ++count[key(*all[n])];
    }
    std::vector<uint32_t> run;
    size_t next = 0;
    for (uint32_t v = 0; v < count.size(); ++v) {
        if (run.size() >= kLeastFamilyRun && count[v] * kFamilyRunCut <= run.size()) {
            runs->push_back(std::move(run));
            run.clear();
        }
        for (; next < shapes.size() && key(*all[shapes[next]]) == v; ++next) run.push_back(shapes[next]);
    }
    if (!run.empty()) runs->push_back(std::move(run));
}

uint32_t ink_height(const Glyph &s) { return s.ink.bottom - s.ink.top; }
uint32_t ink_width(const Glyph &s) { return s.ink.right - s.ink.left; }

}  // namespace

std::vector<std::vector<uint32_t>> family_runs(const std::vector<const Glyph *> &shapes) {
    std::vector<uint32_t> all(shapes.size());
    for (uint32_t n = 0; n < all.size(); ++n) all[n] = n;
    std::vector<std::vector<uint32_t>> by_height, runs;
    cut_runs(shapes, std::move(all), ink_height, &by_height);
    for (std::vector<uint32_t> &run : by_height) cut_runs(shapes, std::move(run), ink_width, &runs);
    // Each run in the shapes' own order, as one plan over them would meet them.
    for (std::vector<uint32_t> &run : runs) std::sort(run.begin(), run.end());
    return runs;
}

RefinementPlan plan_run(const std::vector<const Glyph *> &shapes, const std::vector<uint32_t> &run) {
    std::vector<const Glyph *> some;
    some.reserve(run.size());
    for (const uint32_t n : run) some.push_back(shapes[n]);
    return plan_refinements(some, /*cut_majorities=*/true);
}

GroupFamilies join_runs(const std::vector<const Glyph *> &shapes, const std::vector<std::vector<uint32_t>> &runs,
                        std::vector<RefinementPlan> &&plans) {
    GroupFamilies families;
    families.shapes = shapes;
    families.runs = std::move(plans);
    RefinementPlan &plan = families.plan;
    plan.entries.resize(shapes.size());
    for (size_t r = 0; r < runs.size(); ++r) {
        const RefinementPlan &part = families.runs[r];
        const auto first = static_cast<uint32_t>(plan.bases.size());
        plan.bases.insert(plan.bases.end(), part.bases.begin(), part.bases.end());
        for (const uint32_t from : part.refined_from)
            plan.refined_from.push_back(from == kNotRefined ? kNotRefined : first + from);
        for (size_t k = 0; k < runs[r].size(); ++k) {
            RefinementPlan::Entry e = part.entries[k];
            e.base += first;
            plan.entries[runs[r][k]] = e;
        }
    }
    families.global_symbol.assign(plan.bases.size(), kNone);
    families.shape_symbol.assign(shapes.size(), kNone);
    return families;
}

GroupFamilies plan_families(const std::vector<const Glyph *> &shapes) {
    const std::vector<std::vector<uint32_t>> runs = family_runs(shapes);
    // Reserved: a plan's bases point into its majorities, which moving a
    // plan keeps but copying it (as a vector that grows does) does not.
    std::vector<RefinementPlan> plans(runs.size());
    for (size_t r = 0; r < runs.size(); ++r) plans[r] = plan_run(shapes, runs[r]);
    return join_runs(shapes, runs, std::move(plans));
}

std::vector<uint32_t> bases_used(const GroupFamilies &families, const std::vector<uint32_t> &shapes) {
    const RefinementPlan &plan = families.plan;
    std::vector<uint32_t> used;
    for (const uint32_t n : shapes) {
        const uint32_t b = plan.entries[n].base;
        used.push_back(b);
        if (plan.refined_from[b] != kNotRefined) used.push_back(plan.refined_from[b]);
    }
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    return used;
}

namespace {

// By `order`'s shapes, dictionary order (height, then width, then number:
// `order` rises). std::sort, which takes no memory of its own.
void sort_by_size(std::vector<uint32_t> &order, const std::vector<const Glyph *> &shapes) {
    std::sort(order.begin(), order.end(), [&](uint32_t l, uint32_t r) {
        if (shapes[l]->height != shapes[r]->height) return shapes[l]->height < shapes[r]->height;
        if (shapes[l]->width != shapes[r]->width) return shapes[l]->width < shapes[r]->width;
        return l < r;
    });
}

}  // namespace

namespace {

// The pages of `all` that share their letters: kLeastSharedShapes of their
// shapes or more in families that other pages use too. Pages of one
// document share nearly all (the six isri scans 96 to 98%, the rendered
// chapter's pages 89 to 99%); unrelated scans a few of their families
// each (the corpus's pages 5 to 40%: dots, commas, an e of a like face),
// whose bases, shared, cost the shared dictionary more than those pages
// save (the corpus as one document 1,273 bytes more than with these
// pages left out, its eight fax pages 663 more than none shared).
std::vector<std::vector<uint32_t>> sharing_pages(const GroupFamilies &families,
                                                 const std::vector<std::vector<uint32_t>> &all) {
    std::vector<uint32_t> count(families.plan.bases.size(), 0);
    for (const std::vector<uint32_t> &page : all)
        for (const uint32_t b : bases_used(families, page)) ++count[b];
    std::vector<std::vector<uint32_t>> pages;
    for (const std::vector<uint32_t> &page : all) {
        const auto shared = static_cast<size_t>(std::count_if(page.begin(), page.end(), [&](uint32_t n) {
            return count[families.plan.entries[n].base] >= 2;
        }));
        if (static_cast<double>(shared) >= kLeastSharedShapes * static_cast<double>(page.size()))
            pages.push_back(page);
    }
    return pages;
}

}  // namespace

void share_bases(GroupFamilies *families, const std::vector<std::vector<uint32_t>> &all_pages) {
    const RefinementPlan &plan = families->plan;
    const std::vector<std::vector<uint32_t>> pages = sharing_pages(*families, all_pages);
    std::vector<uint32_t> count(plan.bases.size(), 0), held(families->shapes.size(), 0);
    for (const std::vector<uint32_t> &page : pages) {
        for (const uint32_t b : bases_used(*families, page)) ++count[b];
        std::vector<uint32_t> distinct(page);
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        for (const uint32_t n : distinct) ++held[n];
    }
    // Bases refined from another stay so where there are enough of them
    // (as on a page); the others are coded afresh.
    const auto shared = [&](uint32_t b) { return count[b] >= 2; };
    std::vector<uint32_t> fresh, refined_bases;
    for (uint32_t b = 0; b < plan.bases.size(); ++b) {
        if (!shared(b)) continue;
        (plan.refined_from[b] != kNotRefined ? refined_bases : fresh).push_back(b);
    }
    if (refined_bases.size() < kLeastRefinedParts) {
        fresh.insert(fresh.end(), refined_bases.begin(), refined_bases.end());
        std::sort(fresh.begin(), fresh.end());
        refined_bases.clear();
    }
    std::vector<const Glyph *> fresh_shapes;
    for (const uint32_t b : fresh) fresh_shapes.push_back(plan.bases[b]);
    std::vector<uint32_t> symbols;
    number_dictionary(fresh_shapes, &symbols);
    families->global_symbol.assign(plan.bases.size(), kNone);
    families->global_fresh = static_cast<uint32_t>(fresh.size());
    families->global_shapes.assign(fresh.size(), nullptr);
    for (size_t k = 0; k < fresh.size(); ++k) {
        families->global_symbol[fresh[k]] = symbols[k];
        families->global_shapes[symbols[k]] = fresh_shapes[k];
    }
    families->global_refined.clear();
    const auto add_refined = [&](const Glyph *shape, uint32_t reference, int32_t dx, int32_t dy) {
        const auto symbol = static_cast<uint32_t>(families->global_shapes.size());
        families->global_shapes.push_back(shape);
        families->global_refined.push_back({shape, reference, dx, dy});
        return symbol;
    };
    sort_by_size(refined_bases, plan.bases);
    for (const uint32_t b : refined_bases)
        families->global_symbol[b] = add_refined(plan.bases[b], families->global_symbol[plan.refined_from[b]], 0, 0);
    // A shape of several pages refined from its base once, in the shared
    // dictionary, rather than on each of its pages.
    std::vector<uint32_t> held_shapes;
    for (uint32_t n = 0; n < held.size(); ++n)
        if (held[n] >= 2 && plan.entries[n].refined) held_shapes.push_back(n);
    sort_by_size(held_shapes, families->shapes);
    families->shape_symbol.assign(families->shapes.size(), kNone);
    for (const uint32_t n : held_shapes) {
        const RefinementPlan::Entry &e = plan.entries[n];
        families->shape_symbol[n] = add_refined(families->shapes[n], families->global_symbol[e.base], e.dx, e.dy);
    }
}

PageFamilies page_families(const GroupFamilies &families, const std::vector<uint32_t> &shapes) {
    const RefinementPlan &group = families.plan;
    PageFamilies page;
    // The page's distinct shapes, in the order of their numbers.
    std::vector<uint32_t> distinct(shapes);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    page.own_of.resize(shapes.size());
    for (size_t k = 0; k < shapes.size(); ++k)
        page.own_of[k] =
            static_cast<uint32_t>(std::lower_bound(distinct.begin(), distinct.end(), shapes[k]) - distinct.begin());
    // The bases its shapes use, and those their own bases are refined from,
    // where the page has enough of them: its dictionary of refined symbols
    // learns its contexts from them alone, and from too few it learns too
    // little (as over one page).
    std::vector<uint32_t> used;
    for (const uint32_t n : distinct)
        if (families.shape_symbol[n] == kNone) used.push_back(group.entries[n].base);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    const auto refined_here = [&](uint32_t b) {
        return families.global_symbol[b] == kNone && group.refined_from[b] != kNotRefined;
    };
    const bool keep_refined =
        static_cast<size_t>(std::count_if(used.begin(), used.end(), refined_here)) >= kLeastRefinedParts;
    if (keep_refined) {
        const size_t entry_bases = used.size();
        for (size_t k = 0; k < entry_bases; ++k)
            if (refined_here(used[k])) used.push_back(group.refined_from[used[k]]);
        std::sort(used.begin(), used.end());
        used.erase(std::unique(used.begin(), used.end()), used.end());
    }
    const auto local = [&](uint32_t b) {
        return static_cast<uint32_t>(std::lower_bound(used.begin(), used.end(), b) - used.begin());
    };
    RefinementPlan &plan = page.plan;
    for (const uint32_t b : used) {
        const uint32_t symbol = families.global_symbol[b];
        // A shared base is coded afresh in the shared dictionary.
        plan.bases.push_back(group.bases[b]);
        plan.refined_from.push_back(keep_refined && refined_here(b) ? local(group.refined_from[b]) : kNotRefined);
        page.global_symbol.push_back(symbol);
        if (symbol != kNone) page.refers_to_globals = true;
    }
    for (const uint32_t n : distinct) {
        const RefinementPlan::Entry &e = group.entries[n];
        page.own.push_back(families.shapes[n]);
        if (const uint32_t symbol = families.shape_symbol[n]; symbol != kNone) {
            // A shared symbol of its own: its base, as far as the page goes.
            plan.entries.push_back({static_cast<uint32_t>(plan.bases.size()), false, 0, 0});
            plan.bases.push_back(families.shapes[n]);
            plan.refined_from.push_back(kNotRefined);
            page.global_symbol.push_back(symbol);
            page.refers_to_globals = true;
            continue;
        }
        plan.entries.push_back({local(e.base), e.refined, e.dx, e.dy});
    }
    if (!page.refers_to_globals) page.global_symbol.clear();
    return page;
}

namespace {

kalo::WordRows rows_of(const Glyph &s) {
    return {s.words.data(), static_cast<int32_t>(s.width), static_cast<int32_t>(s.height)};
}

}  // namespace

ResultCode code_shared_dictionaries(const GroupFamilies &families, std::vector<uint8_t> *fresh,
                                    std::vector<uint8_t> *refined) {
    const std::vector<const Glyph *> bases(families.global_shapes.begin(),
                                           families.global_shapes.begin() + families.global_fresh);
    std::vector<uint32_t> symbols;
    if (ResultCode rc = code_dictionary(bases, fresh, &symbols); rc != kalo::kOk) return rc;
    refined->clear();
    if (families.global_refined.empty()) return kalo::kOk;
    std::vector<kalo::RefinedSymbol> list;
    std::vector<kalo::InstanceRefinement> all;
    for (const SharedRefinement &r : families.global_refined) {
        const Glyph &reference = *families.global_shapes[r.reference];
        list.push_back({rows_of(*r.shape), r.reference, rows_of(reference), r.dx, r.dy});
        all.push_back({rows_of(*r.shape), rows_of(reference), r.dx, r.dy});
    }
    HeapBlock out;
    if (ResultCode rc = kalo::write_refined_dictionary_data(out.memory, list.data(),
                                                            static_cast<uint32_t>(list.size()), families.global_fresh,
                                                            choose_refinement_template(all), out.handle, out.size);
        rc != kalo::kOk) {
        return rc;
    }
    *refined = out.bytes();
    return kalo::kOk;
}

}  // namespace kalo_doc
