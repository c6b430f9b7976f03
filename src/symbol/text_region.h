// SPDX-License-Identifier: BSD-2-Clause
// The page information and immediate text region segments (T.88 6.4,
// 7.4.3): every occurrence placed as a copy of its dictionary symbol.
#pragma once

#include <cstdint>

#include "../coder/mq_encoder.h"
#include "../coder/refinement_coder.h"
#include "page_analysis.h"

namespace kalo {

// SBSYMCODELEN: ceil(log2(n)), 0 for 0 or 1 symbols.
constexpr uint32_t symbol_code_length(uint32_t num_symbols) {
    uint32_t bits = 0;
    while (bits < 32 && (uint64_t{1} << bits) < num_symbols) ++bits;
    return bits;
}

// An occurrence drawn as a refinement of its symbol (T.88 6.4.11, RI 1):
// `bitmap` exactly, coded against the symbol's bitmap `reference`, pixel
// (x, y) over the reference's (x - dx, y - dy). Null rows: a plain copy.
struct InstanceRefinement {
    WordRows bitmap;
    WordRows reference;
    int32_t dx, dy;
};

// Codes the body: instances in placement order, strips of one row.
ResultCode encode_text_region(const HostMemory &memory, const PageAnalysis &analysis, MqEncoder &coder,
                              int32_t margin);

ResultCode write_text_region_segments(const HostMemory &memory, const PageAnalysis &analysis,
                                      uint32_t &segment_counter, uint32_t dictionary_segment, uint32_t width,
                                      uint32_t height, uint32_t resolution, MemHandle &out_handle,
                                      uint32_t &out_size);

// The text region segment's data part alone (region fields, flags,
// SBNUMINSTANCES and the code) over the whole page, for a caller that writes
// its own headers: appended to the block. SBNUMSYMS is the analysis's class
// count, whichever dictionaries the caller's header refers to.
ResultCode write_text_region_data(const HostMemory &memory, const PageAnalysis &analysis, uint32_t width,
                                  uint32_t height, MemHandle &out_handle, uint32_t &out_size);

}  // namespace kalo
