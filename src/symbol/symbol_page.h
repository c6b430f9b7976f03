// Symbol mode: dictionary, text region and residue region for one page.
#pragma once

#include <cstdint>

#include "../api/host_memory.h"

namespace kalo {

ResultCode encode_symbol_page(const HostMemory &memory, uint32_t height, uint32_t width,
                              uint32_t bytes_per_row, uint32_t resolution, uint8_t black_is_one,
                              const uint8_t *data, bool embedded, uint32_t quality_factor,
                              MemHandle *out_handle, uint32_t *out_size,
                              const kalo_jbig2_matcher_table &matcher);

}  // namespace kalo
