// Which shapes of a dictionary are coded afresh and which as refinements of
// a similar shape coded afresh: scanned letters are never pixel-identical,
// but a letter coded as its difference from another costs a fraction of it.
#pragma once

#include <cstdint>
#include <vector>

#include "analysed_page.h"

namespace kalo_doc {

constexpr uint32_t kFresh = UINT32_MAX;

struct Refinement {
    uint32_t reference = kFresh;  // index of the shape it refines, or kFresh
    int32_t dx = 0, dy = 0;       // the reference's offset over the shape
};

// One entry per shape; every reference is a shape coded afresh. Shapes need
// their ink found.
std::vector<Refinement> plan_refinements(const std::vector<const Shape *> &shapes);

}  // namespace kalo_doc
