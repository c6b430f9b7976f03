// SPDX-License-Identifier: BSD-2-Clause
// Big-endian and little-endian field writers for the stream's fixed fields.
#pragma once

#include <cstdint>

namespace kalo {

// Shifts make the result independent of host byte order and of p's alignment; the returned pointer
// is where the next field goes.
inline uint8_t *put_u32_be(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
    return p + 4;
}

// Only the low 16 bits are kept: 0x12345 is stored as 23 45.
inline uint8_t *put_u16_be(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
    return p + 2;
}

inline uint8_t *put_u32_le(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
    return p + 4;
}

// Each byte is widened before shifting, since 0x80 << 24 would overflow a signed int.
inline uint32_t get_u32_le(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace kalo
