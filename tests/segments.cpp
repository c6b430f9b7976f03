// SPDX-License-Identifier: BSD-2-Clause
#include "segments.h"

namespace kalo_test {

// Splits back-to-back JBIG2 segments into records by reading each header and stepping over its
// data. parse_segments moves one offset through the fields in stored order, because earlier fields
// set the width of later ones. The two readers do no bounds check: `at + 3` must be a valid index.
uint32_t read_be32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

uint32_t read_le32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t{b[at + 3]} << 24 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 1]} << 8 | b[at];
}

std::vector<Segment> parse_segments(const std::vector<uint8_t> &bytes, size_t offset, size_t end, bool *ok) {
    std::vector<Segment> segments;
    *ok = false;
    size_t at = offset;
    while (at < end) {
        // The shortest header takes 11 bytes: number 4, flags 1, count 1, page 1, length 4.
        if (end - at < 11) return segments;
        Segment s{};
        s.header_offset = at;
        s.number = read_be32(bytes, at);
        const uint8_t flags = bytes[at + 4];
        s.type = flags & 0x3F;
        s.retention = bytes[at + 5];
        const uint32_t count = s.retention >> 5;
        if (count > 4) return segments;
        at += 6;
        // So 256 gives one byte, 257 two and 65537 four.
        const size_t width = s.number <= 256 ? 1 : s.number <= 65536 ? 2 : 4;
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t n = 0;
            for (size_t j = 0; j < width; ++j) n = n << 8 | bytes[at++];
            s.referred_to.push_back(n);
        }
        if (flags & 0x40) {
            s.page = read_be32(bytes, at);
            at += 4;
        } else {
            s.page = bytes[at++];
        }
        if (end - at < 4) return segments;
        s.data_length = read_be32(bytes, at);
        at += 4;
        s.data_offset = at;
        // Segments parsed before this one are still returned.
        if (end - at < s.data_length) return segments;
        at += s.data_length;
        segments.push_back(s);
    }
    *ok = at == end;
    return segments;
}

}  // namespace kalo_test
