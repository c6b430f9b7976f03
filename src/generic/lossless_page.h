// SPDX-License-Identifier: BSD-2-Clause
// Lossless mode: the whole page as one immediate generic region.
#pragma once

#include <cstdint>

#include "../common/host_memory.h"

namespace kalo {

// Output bytes around the coded page: file header, page information and
// generic region segments, end of page and end of file.
constexpr uint32_t kLosslessFileOverhead = 102;
constexpr uint32_t kLosslessEmbeddedOverhead = 67;

ResultCode encode_lossless_page(const HostMemory &memory, uint32_t height, uint32_t width, uint32_t bytes_per_row,
                                uint32_t resolution, uint8_t black_is_one, const uint8_t *data, bool embedded,
                                MemHandle *out_handle, uint32_t *out_size);

}  // namespace kalo
