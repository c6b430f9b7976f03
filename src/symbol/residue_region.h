// SPDX-License-Identifier: BSD-2-Clause
// What the matcher left on the page, coded losslessly as one immediate
// generic region over the whole page.
#pragma once

#include <cstdint>

#include "../coder/generic_template.h"
#include "../coder/mq_encoder.h"
#include "../common/host_memory.h"
#include "../stream/word_bitmap.h"

namespace kalo {

// Converts the residue to word form in place, codes it, and appends the
// segment (11 + 26 + coded bytes) to the output block.
ResultCode write_residue_region_segment(const HostMemory &memory, uint32_t &segment_counter, WordBitmap &page_bitmap,
                                        MemHandle &out_handle, uint32_t &out_size);

// The segment's data part alone (region fields and the code), for a caller
// that writes its own header: appended to the block. With `give_up_at`, it
// stops with kOverLimit, nothing appended, once the data part would reach
// that many bytes.
ResultCode write_residue_region_data(const HostMemory &memory, WordBitmap &page_bitmap, MemHandle &out_handle,
                                     uint32_t &out_size, uint32_t give_up_at = UINT32_MAX);

// The same under generic template `t`, on a bitmap already in word form
// (as the calls above leave it).
ResultCode write_generic_region_data_as(const HostMemory &memory, const WordBitmap &word_bitmap,
                                        const GenericTemplate &t, MemHandle &out_handle, uint32_t &out_size,
                                        uint32_t give_up_at = UINT32_MAX);

// The data part under the nominal template, finishing a coding that the
// caller started with `coder` (mq_start, then rows [0, `first`) of the
// bitmap, in word form, through encode_nominal_rows): the same bytes as
// write_generic_region_data_as. The coder is released on every path.
ResultCode finish_nominal_region_data(const HostMemory &memory, MqEncoder &coder, const WordBitmap &word_bitmap,
                                      uint32_t first, MemHandle &out_handle, uint32_t &out_size,
                                      uint32_t give_up_at = UINT32_MAX);

}  // namespace kalo
