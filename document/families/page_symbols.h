// SPDX-License-Identifier: BSD-2-Clause
// A page's symbols as segments' data parts: the dictionary of its own shapes
// coded afresh, the dictionary of those coded as refinements of them, and
// the text region that places every occurrence, its own shapes and the
// shared ones alike.
#pragma once

#include <cstdint>
#include <vector>

#include "../page/page_record.h"
#include "refinement_plan.h"

namespace kalo_doc {

struct Placed {
    bool shared;     // a symbol of the shared dictionary, else one of the page's own shapes
    uint32_t index;  // the shared symbol number, or the own shape's index
    int32_t x, bottom;
};

// `shared` holds the shared dictionary's shapes by symbol number, or is empty
// when the page refers to no shared symbol. Own shapes that are their
// refinement base pixel for pixel are drawn as the base; below `quality`
// 255, after their isolated noise toward it is taken out, where that codes
// the page smaller.
ResultCode code_page_symbols(const std::vector<const Glyph *> &shared, const std::vector<const Glyph *> &own,
                             const std::vector<Placed> &placed, uint32_t width, uint32_t height, uint32_t quality,
                             SymbolCoding *out);

// A page's symbols against its group's families: `plan` over the page's
// own shapes, whose bases are the page's own, or where `global_symbol[b]`
// is not kNone, that symbol of the shared dictionary (`shared`, by symbol
// number, every shape of it; empty with `global_symbol` where the page
// refers to none). Bases refined from another are the page's own, refined
// from one of the page's or the shared ones. Shapes that are their base
// pixel for pixel are drawn as the base; the rest are refined, losslessly,
// or below `quality` 255 after their isolated noise toward their base
// (shared or the page's) is taken out, where that codes the page smaller.
// `plan`'s entries may change.
ResultCode code_page_families(const std::vector<const Glyph *> &shared, const std::vector<uint32_t> &global_symbol,
                              const std::vector<const Glyph *> &own, const std::vector<Placed> &placed,
                              uint32_t width, uint32_t height, uint32_t quality, RefinementPlan &plan,
                              SymbolCoding *out);

// The symbol number each of `shapes` gets in their dictionary, without
// coding it: what code_dictionary puts in `*symbols`.
void number_dictionary(const std::vector<const Glyph *> &shapes, std::vector<uint32_t> *symbols);

// A dictionary of `shapes`, all coded afresh; `*symbols` gets the symbol
// number of each, in the order of `shapes`.
ResultCode code_dictionary(const std::vector<const Glyph *> &shapes, std::vector<uint8_t> *data,
                           std::vector<uint32_t> *symbols);

}  // namespace kalo_doc
