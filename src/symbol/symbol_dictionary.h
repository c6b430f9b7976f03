// SPDX-License-Identifier: BSD-2-Clause
// The symbol dictionary segment (T.88 6.5, 7.4.2): one exported symbol per
// class, in one arithmetic code stream.
#pragma once

#include <cstdint>

#include "../coder/generic_template.h"
#include "../coder/mq_encoder.h"
#include "page_analysis.h"

namespace kalo {

// Header (11) and the fixed dictionary fields (18) in front of the code.
constexpr uint32_t kDictionaryFixedBytes = 29;

// Sorts the classes into dictionary order (height, width, id): a class's
// place there is its symbol number.
void sort_into_dictionary_order(PageAnalysis &analysis);

// Sorts the instances into placement order: bottom, then x, then id.
void sort_into_placement_order(PageAnalysis &analysis);

// Sorts the classes into dictionary order (height, width, id) and the
// instances into placement order (bottom, x, id), then codes the body.
// Its symbols' bitmaps under generic template `t`.
ResultCode encode_symbol_dictionary(const HostMemory &memory, PageAnalysis &analysis, MqEncoder &coder,
                                    const GenericTemplate &t);

ResultCode write_symbol_dictionary_segment(const HostMemory &memory, PageAnalysis &analysis,
                                           uint32_t &segment_counter, uint32_t &dictionary_segment,
                                           MemHandle &out_handle, uint32_t &out_size);

// The segment's data part alone (the dictionary fields and the code), for
// a caller that writes its own header: appended to the block. The symbols'
// bitmaps under template `t` (valid, without typical prediction).
ResultCode write_symbol_dictionary_data(const HostMemory &memory, PageAnalysis &analysis, MemHandle &out_handle,
                                        uint32_t &out_size, const GenericTemplate &t);

}  // namespace kalo
