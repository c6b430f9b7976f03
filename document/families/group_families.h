// SPDX-License-Identifier: BSD-2-Clause
// Families across the pages of a group: scanned letters are never
// pixel-identical, so a letter shared by pages is a family, not a shape.
// The group's shapes are planned together, each family's base the majority
// of its members on every page; a base that two or more pages use goes
// into the group's shared dictionary, the others stay with their page.
#pragma once

#include <cstdint>
#include <vector>

#include "../common/core_seam.h"
#include "../page/page_record.h"
#include "refinement_plan.h"

namespace kalo_doc {

// A symbol of the shared dictionary of refined symbols: a shape, or a
// shared base, refined from a shared base coded afresh.
struct SharedRefinement {
    const Glyph *shape;
    uint32_t reference;  // the base's symbol number
    int32_t dx, dy;      // the base's offset over the shape
};

struct GroupFamilies {
    std::vector<const Glyph *> shapes;  // those given
    std::vector<RefinementPlan> runs;   // the plans of runs of them, holding their majorities
    RefinementPlan plan;                // over them all (its majorities are the runs')
    // The shared dictionary: bases coded afresh, then a dictionary of
    // refined symbols (bases refined from those, and shapes that occur on
    // two or more pages, coded once for all of them), numbered on from the
    // first.
    std::vector<uint32_t> global_symbol;       // by base: its number in the shared dictionary, or kNone
    std::vector<uint32_t> shape_symbol;        // by shape: its number there where it is a symbol of its own
    std::vector<const Glyph *> global_shapes;  // by symbol number
    uint32_t global_fresh = 0;                 // the symbols coded afresh, first
    std::vector<SharedRefinement> global_refined;
};

// The families of `shapes` (ink found), none shared yet, in three steps
// for planning them in several threads: the shapes split by the height of
// their ink into runs that no family of similar shapes crosses but at its
// edges (families join shapes at most 2 rows apart: a run ends where a
// height holds few shapes), each run planned apart (any number at once),
// and the plans joined. The split depends on the shapes alone, never on
// the threads.
std::vector<std::vector<uint32_t>> family_runs(const std::vector<const Glyph *> &shapes);
RefinementPlan plan_run(const std::vector<const Glyph *> &shapes, const std::vector<uint32_t> &run);
GroupFamilies join_runs(const std::vector<const Glyph *> &shapes, const std::vector<std::vector<uint32_t>> &runs,
                        std::vector<RefinementPlan> &&plans);
// All three in one.
GroupFamilies plan_families(const std::vector<const Glyph *> &shapes);

// By page, the bases its shapes (numbers among those planned) use: itself
// or the base refined from, and the base that one is refined from.
std::vector<uint32_t> bases_used(const GroupFamilies &families, const std::vector<uint32_t> &shapes);

// The bases two or more of `pages` use (each page its shapes' numbers)
// shared, and the shapes two or more of them hold, counting only the pages
// that share most of their shapes' families; numbered in dictionary order.
void share_bases(GroupFamilies *families, const std::vector<std::vector<uint32_t>> &pages);

// The shared dictionary's data parts: the bases coded afresh, and the
// dictionary of refined symbols over them (empty for none).
ResultCode code_shared_dictionaries(const GroupFamilies &families, std::vector<uint8_t> *fresh,
                                    std::vector<uint8_t> *refined);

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
