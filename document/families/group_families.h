// SPDX-License-Identifier: BSD-2-Clause
// Families across the pages of a group: scanned letters are never
// pixel-identical, so a letter shared by pages is a family, not a shape.
// The group's shapes are planned together, each family's base the majority
// of its members on every page; a base that two or more pages use goes
// into the group's shared dictionary, the others stay with their page.
#pragma once

#include <cstdint>
#include <vector>

#include "../page/page_record.h"
#include "refinement_plan.h"

namespace kalo_doc {

struct GroupFamilies {
    std::vector<const Glyph *> shapes;        // those given
    RefinementPlan plan;                      // over them
    std::vector<uint32_t> global_symbol;      // by base: its number in the shared dictionary, or kNone
    std::vector<const Glyph *> global_shapes;  // by symbol number
};

// The families of `shapes` (ink found), none shared yet.
GroupFamilies plan_families(const std::vector<const Glyph *> &shapes);

// By page, the bases its shapes (numbers among those planned) use: itself
// or the base refined from, and the base that one is refined from.
std::vector<uint32_t> bases_used(const GroupFamilies &families, const std::vector<uint32_t> &shapes);

// The bases two or more of `pages` use (each page its shapes' numbers)
// shared, numbered in dictionary order.
void share_bases(GroupFamilies *families, const std::vector<std::vector<uint32_t>> &pages);

// One page's part of the families: its distinct shapes, a plan over them
// whose bases are the page's own or shared, and where each shape of the
// page stands among `own`.
struct PageFamilies {
    std::vector<const Glyph *> own;
    RefinementPlan plan;
    std::vector<uint32_t> global_symbol;  // by base of `plan`, as GroupFamilies's
    std::vector<uint32_t> own_of;         // by shape of the page: its index in `own`
    bool refers_to_globals = false;
};

// `shapes`: by shape of the page, its number among the shapes planned.
PageFamilies page_families(const GroupFamilies &families, const std::vector<uint32_t> &shapes);

}  // namespace kalo_doc
