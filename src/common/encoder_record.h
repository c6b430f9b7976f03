// SPDX-License-Identifier: BSD-2-Clause
// The record behind a kalo_jbig2_encoder pointer.
#pragma once

#include <cstdint>

#include "host_memory.h"

struct kalo_jbig2_encoder {
    kalo::MemHandle self_handle;
    uint8_t compression_mode;  // 0 lossless, anything else symbol mode
    uint8_t output_mode;       // 1 embedded, anything else a JBIG2 file
    uint32_t quality_factor;
    kalo::HostMemory memory;
    kalo_jbig2_matcher_table matcher;
};

namespace kalo {

constexpr uint8_t kLosslessMode = 0;
constexpr uint8_t kSymbolMode = 1;
constexpr uint8_t kEmbeddedOutput = 1;
constexpr uint32_t kDefaultQuality = 75;

}  // namespace kalo
