// SPDX-License-Identifier: BSD-2-Clause
// Segment headers (T.88 7.2), the file header (7.4.1) and the fixed fields of
// page information (7.4.8) and generic regions (7.4.1, 7.4.6). Each writer
// fills a block the caller has made large enough and returns its byte count.
#pragma once

#include <cstdint>

namespace kalo {

enum SegmentType : uint32_t {
    kSymbolDictionary = 0,
    kImmediateTextRegion = 6,
    kImmediateGenericRegion = 38,
    kPageInformation = 48,
    kEndOfPage = 49,
    kEndOfFile = 51,
};

struct SegmentHeaderInfo {
    uint32_t segment_number;
    uint32_t type;
    uint32_t deferred_non_retain;
    uint32_t retention_flags;
    uint32_t page_association;
    uint32_t data_length;
    uint32_t referred_to[4];  // the short form's most
    uint32_t referred_to_count;
};

// Nominal template-0 adaptive pixels A1..A4 as signed (x, y) bytes (T.88
// 6.2.5.3), for generic regions and dictionaries alike.
inline constexpr uint8_t kNominalTemplate0[8] = {0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE};

constexpr uint32_t kFileHeaderBytes = 13;
constexpr uint32_t kPageInfoBytes = 19;
constexpr uint32_t kGenericRegionFieldBytes = 26;

// Width in bytes of each referred-to segment number (T.88 7.2.5): it follows
// the referring segment's own number.
constexpr uint32_t referred_to_width(uint32_t segment_number) {
    return segment_number <= 256 ? 1 : segment_number <= 65536 ? 2 : 4;
}

constexpr uint32_t segment_header_length(const SegmentHeaderInfo &info) {
    return 6 + info.referred_to_count * referred_to_width(info.segment_number) +
           (info.page_association <= 255 ? 1 : 4) + 4;
}

uint32_t write_segment_header(uint8_t *position, const SegmentHeaderInfo &info);
uint32_t write_file_header(uint8_t *position);  // one page
uint32_t write_file_header(uint8_t *position, uint32_t pages);
uint32_t write_page_info(uint8_t *position, uint32_t width, uint32_t height, uint32_t x_resolution,
                         uint32_t y_resolution, uint32_t lossless);
uint32_t write_generic_region_fields(uint8_t *position, uint32_t width, uint32_t height);
// The same with generic region flags `flags` and `at_bytes` of adaptive
// pixels: 18 + at_bytes bytes.
uint32_t write_generic_region_fields(uint8_t *position, uint32_t width, uint32_t height, uint8_t flags,
                                     const uint8_t *at, uint32_t at_bytes);

}  // namespace kalo
