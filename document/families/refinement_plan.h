// SPDX-License-Identifier: BSD-2-Clause
// Which shapes of a dictionary are coded afresh and which as refinements of
// a similar shape coded afresh: scanned letters are never pixel-identical,
// but a letter coded as its difference from another costs a fraction of it.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "../page/page_record.h"

namespace kalo_doc {

// Shapes coded afresh (the bases) and how each shape is made of one: the
// base itself, or a refinement of it. A base is one of the shapes, or, for a
// family of three or more similar shapes, their pixel majority (or that of
// each part of them, where the family splits into kinds): a cleaner shape
// that each of them differs from by its own noise alone, in the box
// (margins included) that most of them have.
struct RefinementPlan {
    struct Entry {
        uint32_t base = 0;
        bool refined = false;
        int32_t dx = 0, dy = 0;  // the base's offset over the shape
    };
    std::deque<Glyph> majorities;  // the bases no shape is (the bases point into it)
    std::vector<const Glyph *> bases;
    // By base: the base of its family it is refined from (at offset 0, 0),
    // a part's majority from the family's largest part's; kNotRefined for
    // one coded afresh.
    std::vector<uint32_t> refined_from;
    std::vector<Entry> entries;  // by shape
};

constexpr uint32_t kNotRefined = UINT32_MAX;

// Shapes need their ink found. With `cut_majorities`, a majority loses the
// white columns at its right and the white rows at its bottom.
RefinementPlan plan_refinements(const std::vector<const Glyph *> &shapes, bool cut_majorities);
// Every shape coded afresh.
RefinementPlan fresh_plan(const std::vector<const Glyph *> &shapes);

}  // namespace kalo_doc
