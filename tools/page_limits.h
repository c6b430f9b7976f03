// SPDX-License-Identifier: BSD-2-Clause
// The largest page the library addresses: its prepared bitmap, rows of whole
// 32-bit words, must stay below 2^32 bytes; Leptonica counts in int32.
#pragma once

#include <cstdint>
#include <string>

namespace kalo_tool {

inline bool page_is_addressable(uint64_t width, uint64_t height) {
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return false;
    return (width + 31) / 32 * 4 * height < (uint64_t{1} << 32);
}

inline std::string page_limit_message(uint64_t width, uint64_t height) {
    return "a page of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels is beyond what the encoder addresses";
}

}  // namespace kalo_tool
