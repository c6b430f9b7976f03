// SPDX-License-Identifier: BSD-2-Clause
// Shapes drawn as their family's base instead of refined from it: no
// refinement to code, and one symbol fewer for the page to name. Most shapes
// are coded as refinements of a base, a pixel majority cleaner than any of
// them. A shape whose pixels are its base's, moved (on clean pages the
// majority often is one of its shapes), is that base: refined, it would
// cost its box's pixels for no difference (3% of a clean page of text, and
// nothing larger). Lossy coding first takes out of each refined shape the
// isolated noise that sets it apart from its base (the reference host's
// kalo_jbig2_host_remove_noise): what is left is refined, and a shape with
// nothing left is its base.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "../page/page_record.h"
#include "refinement_plan.h"

namespace kalo_doc {

// Where an occurrence of a shape drawn as its base moves: the base's
// left column and bottom row against the shape's.
struct Substitution {
    bool as_base = false;
    int32_t dx = 0, dbottom = 0;
};

// The page left of and above a shape's box, the least over its
// occurrences. A base drawn in its place must not start left of or above
// the page: decoders differ on a symbol drawn from there (poppler draws
// pixels where jbig2dec and pdf.js draw none). Past the right and bottom
// edges they agree.
struct Room {
    int32_t left, top;
};

// By shape: those of `shapes` that `plan` refines and that are their base
// pixel for pixel, where the base has `room`, are marked in the plan as the
// base itself and their moves returned.
std::vector<Substitution> substitute_bases(const std::vector<const Glyph *> &shapes, const std::vector<Room> &room,
                                           RefinementPlan *plan);

// By shape: `shapes` as lossy coding at `quality` (below 255) draws them,
// each one that `plan` refines with its isolated noise toward its base
// taken out (kept in `cleaned`), the others as they are. Empty where no
// shape changed.
std::vector<const Glyph *> remove_noise(const std::vector<const Glyph *> &shapes, const RefinementPlan &plan,
                                        uint32_t quality, std::deque<Glyph> *cleaned);

}  // namespace kalo_doc
