// SPDX-License-Identifier: BSD-2-Clause
// Symbol mode: dictionary, text region and residue region for one page, as a
// JBIG2 file or as embedded output behind an 18-byte directory.
#pragma once

#include <cstdint>

#include "../common/host_memory.h"
#include "page_analysis.h"

namespace kalo {

// The head of embedded symbol-mode output; little-endian fields.
struct EmbeddedDirectory {
    uint32_t globals_offset;
    uint32_t globals_length;
    uint32_t page_offset;
    uint32_t page_length;
};

constexpr uint32_t kEmbeddedDirectoryBytes = 18;

void write_embedded_directory(uint8_t *position, const EmbeddedDirectory &directory);
EmbeddedDirectory read_embedded_directory(const uint8_t *position);

// The matcher over one page: its instance created and configured (options b
// and c 1, the quality), analysis run, the instance destroyed again. Every
// block analysis obtained stays in `analysis` and `page_bitmap` for the
// caller to free, whatever the result.
ResultCode run_page_analysis(const HostMemory &memory, const kalo_jbig2_matcher_table &matcher,
                             uint32_t quality_factor, PageAnalysis &analysis, WordBitmap &page_bitmap,
                             uint32_t height, uint32_t width, uint32_t bytes_per_row, uint32_t resolution,
                             uint8_t black_is_one, const uint8_t *data);

// The same on a page prepared already (prepare_bitmap), which the matcher
// works on in place; `page_bitmap` is the caller's to free as above.
ResultCode run_prepared_page_analysis(const HostMemory &memory, const kalo_jbig2_matcher_table &matcher,
                                      uint32_t quality_factor, PageAnalysis &analysis, WordBitmap &page_bitmap,
                                      uint32_t resolution);

ResultCode encode_symbol_page(const HostMemory &memory, uint32_t height, uint32_t width, uint32_t bytes_per_row,
                              uint32_t resolution, uint8_t black_is_one, const uint8_t *data, bool embedded,
                              uint32_t quality_factor, MemHandle *out_handle, uint32_t *out_size,
                              const kalo_jbig2_matcher_table &matcher);

}  // namespace kalo
