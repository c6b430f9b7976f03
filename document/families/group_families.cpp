// SPDX-License-Identifier: BSD-2-Clause
#include "group_families.h"

#include <algorithm>

#include "../common/tuning.h"
#include "page_symbols.h"

namespace kalo_doc {

GroupFamilies plan_families(const std::vector<const Glyph *> &shapes) {
    GroupFamilies families;
    families.shapes = shapes;
    families.plan = plan_refinements(shapes, /*cut_majorities=*/true);
    families.global_symbol.assign(families.plan.bases.size(), kNone);
    return families;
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

void share_bases(GroupFamilies *families, const std::vector<std::vector<uint32_t>> &pages) {
    const RefinementPlan &plan = families->plan;
    std::vector<uint32_t> count(plan.bases.size(), 0);
    for (const std::vector<uint32_t> &page : pages)
        for (const uint32_t b : bases_used(*families, page)) ++count[b];
    std::vector<const Glyph *> shared;
    std::vector<uint32_t> which;
    for (uint32_t b = 0; b < plan.bases.size(); ++b)
        if (count[b] >= 2) shared.push_back(plan.bases[b]), which.push_back(b);
    std::vector<uint32_t> symbols;
    number_dictionary(shared, &symbols);
    families->global_symbol.assign(plan.bases.size(), kNone);
    families->global_shapes.assign(shared.size(), nullptr);
    for (size_t k = 0; k < which.size(); ++k) {
        families->global_symbol[which[k]] = symbols[k];
        families->global_shapes[symbols[k]] = shared[k];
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
        page.own_of[k] = static_cast<uint32_t>(std::lower_bound(distinct.begin(), distinct.end(), shapes[k]) -
                                               distinct.begin());
    // The bases its shapes use, and those their own bases are refined from,
    // where the page has enough of them: its dictionary of refined symbols
    // learns its contexts from them alone, and from too few it learns too
    // little (as over one page).
    std::vector<uint32_t> used;
    for (const uint32_t n : distinct) used.push_back(group.entries[n].base);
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
        plan.entries.push_back({local(e.base), e.refined, e.dx, e.dy});
    }
    if (!page.refers_to_globals) page.global_symbol.clear();
    return page;
}

}  // namespace kalo_doc
