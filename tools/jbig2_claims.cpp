// SPDX-License-Identifier: BSD-2-Clause
#include "jbig2_claims.h"

namespace kalo_tool {

namespace {

// Text region segment types: intermediate, immediate, immediate lossless
// (T.88 7.3).
constexpr uint32_t kTextRegionTypes[] = {4, 6, 7};
constexpr size_t kRegionInfoBytes = 17;  // T.88 7.4.1
constexpr uint32_t kUnknownLength = 0xFFFFFFFF;

uint32_t big_endian(const uint8_t *p, size_t bytes) {
    uint32_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

bool is_text_region(uint32_t type) {
    for (const uint32_t t : kTextRegionTypes)
        if (t == type) return true;
    return false;
}

// SBNUMINSTANCES of a text region's data (T.88 7.4.3.1), or false where
// the data is too short to hold it.
bool instances_of(const uint8_t *data, size_t size, uint32_t *instances) {
    size_t at = kRegionInfoBytes;
    if (size < at + 2) return false;
    const uint32_t flags = big_endian(data + at, 2);
    at += 2;
    if ((flags & 1) != 0) at += 2;                              // SBHUFF: the Huffman flags
    if ((flags & 2) != 0 && ((flags >> 15) & 1) == 0) at += 4;  // SBREFINE, SBRTEMPLATE 0: its AT pixels
    if (size < at + 4) return false;
    *instances = big_endian(data + at, 4);
    return true;
}

}  // namespace

bool jbig2_claims_fit(const uint8_t *data, size_t size, uint64_t pixels, std::string *why) {
    size_t at = 0;
    while (size - at >= 11) {  // the shortest segment header
        const uint32_t number = big_endian(data + at, 4);
        const uint8_t flags = data[at + 4];
        size_t p = at + 5;
        // T.88 7.2.4: the count in the top three bits, or 7 and a long form.
        uint64_t referred = data[p] >> 5;
        if (referred == 7) {
            if (size - p < 4) return true;
            referred = big_endian(data + p, 4) & 0x1FFFFFFF;
            p += 4 + (referred + 8) / 8;
        } else {
            p += 1;
        }
        const uint64_t number_bytes = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
        const uint64_t rest = referred * number_bytes + ((flags & 0x40) != 0 ? 4 : 1) + 4;
        if (p > size || size - p < rest) return true;
        p += static_cast<size_t>(rest);
        const uint32_t length = big_endian(data + p - 4, 4);
        if (length == kUnknownLength) return true;  // its end is found by decoding
        const size_t available = size - p < length ? size - p : length;
        uint32_t instances = 0;
        if (is_text_region(flags & 0x3F) && instances_of(data + p, available, &instances) && instances > pixels) {
            *why = "a text region claims " + std::to_string(instances) + " symbol instances, more than the " +
                   std::to_string(pixels) + " pixels of the image";
            return false;
        }
        if (size - p <= length) return true;
        at = p + length;
    }
    return true;
}

}  // namespace kalo_tool
