// SPDX-License-Identifier: BSD-2-Clause
// Reads the segment headers of a JBIG2 stream (T.88 7.2), for layout checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalo_test {

struct Segment {
    uint32_t number;
    uint32_t type;
    uint32_t page;
    uint32_t retention;  // the count-and-retention byte
    std::vector<uint32_t> referred_to;
    size_t header_offset;
    size_t data_offset;
    uint32_t data_length;
};

// Parses back-to-back segments from `offset` to `end`; stops at anything
// malformed, leaving `*ok` false.
std::vector<Segment> parse_segments(const std::vector<uint8_t> &bytes, size_t offset, size_t end, bool *ok);

uint32_t read_be32(const std::vector<uint8_t> &bytes, size_t at);
uint32_t read_le32(const std::vector<uint8_t> &bytes, size_t at);

}  // namespace kalo_test
