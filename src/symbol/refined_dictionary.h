// SPDX-License-Identifier: BSD-2-Clause
// A symbol dictionary of refined symbols (T.88 6.5.8.2, SDREFAGG 1): every
// new symbol is coded as the difference from a symbol of the dictionaries it
// refers to, one reference each (REFAGGNINST 1). Near-identical shapes of a
// scan cost a fraction of what they cost coded afresh.
#pragma once

#include <cstdint>

#include "../coder/refinement_coder.h"

namespace kalo {

struct RefinedSymbol {
    WordRows bitmap;     // the new symbol, exactly
    uint32_t reference;  // its reference's number among the input symbols
    WordRows reference_bitmap;
    int32_t dx, dy;  // RDX, RDY: the reference's offset over the symbol
};

// Fixed fields of the data part: flags, SDAT, SDNUMEXSYMS, SDNUMNEWSYMS;
// SDRAT besides under refinement template 0 (adaptive_pixel_bytes).
constexpr uint32_t kRefinedDictionaryFieldBytes = 18;

// The data part for `count` symbols over `num_inputs` input symbols, coded
// under refinement template `t`, appended to the block. The symbols stand in the order given, grouped into
// height classes where neighbours are equally high; they are exported, the
// inputs are not, so the dictionary exports new symbol k as number k.
ResultCode write_refined_dictionary_data(const HostMemory &memory, const RefinedSymbol *symbols, uint32_t count,
                                         uint32_t num_inputs, const RefinementTemplate &t, MemHandle &out_handle,
                                         uint32_t &out_size);

}  // namespace kalo
