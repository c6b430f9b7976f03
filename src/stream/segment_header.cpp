// SPDX-License-Identifier: BSD-2-Clause
#include "segment_header.h"

#include <cstring>

#include "big_endian.h"

namespace kalo {

namespace {

// "\227JB2\r\n\032\n" (T.88 D.4.1), sequential organisation, one page.
constexpr uint8_t kFileHeader[kFileHeaderBytes] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A,
                                                   0x0A, 0x01, 0x00, 0x00, 0x00, 0x01};

}  // namespace

// Writes number, two flag bytes, referred-to numbers, page and data length in that order. The
// count returned equals segment_header_length for the same info, so a caller can size its block
// from that first. referred_to_count must be at most 4, the slots in the array.
uint32_t write_segment_header(uint8_t *position, const SegmentHeaderInfo &info) {
    uint8_t *p = put_u32_be(position, info.segment_number);
    // Page 255 still fits the one-byte form; page 256 takes four bytes, and the 0x40 flag tells a
    // reader which form follows.
    const bool long_page = info.page_association > 255;
    *p++ = static_cast<uint8_t>((info.deferred_non_retain & 1) << 7 | (long_page ? 0x40 : 0) | (info.type & 0x3F));
    *p++ = static_cast<uint8_t>(info.referred_to_count << 5 | (info.retention_flags & 0x1F));
    // The width depends on this segment's own number, not on the numbers listed: segment 300
    // referring to segment 2 writes two bytes, 00 02.
    const uint32_t width = referred_to_width(info.segment_number);
    for (uint32_t i = 0; i < info.referred_to_count; ++i) {
        const uint32_t n = info.referred_to[i];
        if (width == 1) {
            *p++ = static_cast<uint8_t>(n);
        } else if (width == 2) {
            p = put_u16_be(p, n);
        } else {
            p = put_u32_be(p, n);
        }
    }
    if (long_page) {
        p = put_u32_be(p, info.page_association);
    } else {
        *p++ = static_cast<uint8_t>(info.page_association);
    }
    p = put_u32_be(p, info.data_length);
    return static_cast<uint32_t>(p - position);
}

uint32_t write_file_header(uint8_t *position) { return write_file_header(position, 1); }

uint32_t write_file_header(uint8_t *position, uint32_t pages) {
    // Only the first nine bytes come from the constant; its last four, a page count of 1, give way
    // to `pages`.
    std::memcpy(position, kFileHeader, kFileHeaderBytes - 4);
    put_u32_be(position + kFileHeaderBytes - 4, pages);
    return kFileHeaderBytes;
}

uint32_t write_page_info(uint8_t *position, uint32_t width, uint32_t height, uint32_t x_resolution,
                         uint32_t y_resolution, uint32_t lossless) {
    uint8_t *p = put_u32_be(position, width);
    p = put_u32_be(p, height);
    p = put_u32_be(p, x_resolution);
    p = put_u32_be(p, y_resolution);
    *p++ = static_cast<uint8_t>(lossless & 1);
    p = put_u16_be(p, 0);  // not striped
    return kPageInfoBytes;
}

uint32_t write_generic_region_fields(uint8_t *position, uint32_t width, uint32_t height, uint8_t flags,
                                     const uint8_t *at, uint32_t at_bytes) {
    uint8_t *p = put_u32_be(position, width);
    p = put_u32_be(p, height);
    p = put_u32_be(p, 0);  // x location
    p = put_u32_be(p, 0);  // y location
    *p++ = 0;              // external combination operator OR
    *p++ = flags;          // MMR 0, GBTEMPLATE, TPGDON
    std::memcpy(p, at, at_bytes);
    // Four 4-byte fields and two single bytes make 18; the eight nominal pixel bytes bring that to
    // 26, which is kGenericRegionFieldBytes.
    return 18 + at_bytes;
}

uint32_t write_generic_region_fields(uint8_t *position, uint32_t width, uint32_t height) {
    return write_generic_region_fields(position, width, height, 0, kNominalTemplate0, sizeof kNominalTemplate0);
}

}  // namespace kalo
