// Below quality 255 a page's classes are the matcher's, each drawn from its
// first member, noise and all, and most are coded as refinements of their
// family's base: a pixel majority, cleaner than any member. A class that is
// that base's character up to noise, by the matcher's own rule, is drawn as
// the base instead: no refinement to code, one symbol fewer for the page to
// name, and a cleaner letter. Every other class stays as the matcher made
// it.
#pragma once

#include <cstdint>
#include <vector>

#include "analysed_page.h"
#include "refinement_plan.h"

namespace kalo_doc {

// Where an occurrence of a shape drawn as its base moves: the base's
// left column and bottom row against the shape's.
struct Substitution {
    bool as_base = false;
    int32_t dx = 0, dbottom = 0;
};

// By shape: those of `shapes` that `plan` refines and that are their base's
// character at `quality` (below 255) are marked in the plan as the base
// itself and their moves returned.
std::vector<Substitution> substitute_bases(const std::vector<const Shape *> &shapes, RefinementPlan *plan,
                                           uint32_t quality);

}  // namespace kalo_doc
