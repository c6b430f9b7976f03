// SPDX-License-Identifier: BSD-2-Clause
// Segment headers and fixed fields, byte for byte (T.88 7.2, 7.4).
#include <gtest/gtest.h>

#include <vector>

#include "stream/segment_header.h"

namespace {

using kalo::SegmentHeaderInfo;
using Bytes = std::vector<uint8_t>;

// Compares the bytes written for segment headers and fixed fields with literal expected sequences.
// header_bytes encodes into a buffer filled with 0xEE, checks the returned length against
// segment_header_length and the byte just after it for an overrun, and returns only what was
// written. EdgeCases feeds it a table of headers, while FixedFields calls the other writers
// directly on one shared buffer.
Bytes header_bytes(const SegmentHeaderInfo &info) {
    Bytes out(32, 0xEE);
    const uint32_t n = kalo::write_segment_header(out.data(), info);
    EXPECT_EQ(n, kalo::segment_header_length(info));
    EXPECT_EQ(out[n], 0xEE);  // nothing written past the returned length
    out.resize(n);
    return out;
}

TEST(SegmentHeader, EdgeCases) {
    struct Case {
        const char *name;
        SegmentHeaderInfo info;
        Bytes expected;
    };
    // Rows sit on both sides of each size threshold. The width of a reference follows the
    // segment's own number, not the number referred to: segment 257 stores its reference to 3 as
    // 00 03. The reference count fills the top three bits of the sixth byte, 0x20 for one and 0x40
    // for two, which leaves five bits for retention, so 0xFF is stored as 0x1F.
    const Case cases[] = {
        {"page information", {0, 48, 0, 0, 1, 19, {0, 0}, 0}, {0, 0, 0, 0, 0x30, 0x00, 0x01, 0, 0, 0, 0x13}},
        {"end of file", {0, 51, 0, 0, 0, 0, {0, 0}, 0}, {0, 0, 0, 0, 0x33, 0, 0, 0, 0, 0, 0}},
        {"reference from 256 takes one byte",
         {256, 6, 0, 0, 1, 7, {0, 0}, 1},
         {0, 0, 1, 0, 0x06, 0x20, 0x00, 0x01, 0, 0, 0, 7}},
        {"reference from 257 takes two bytes",
         {257, 6, 0, 0, 1, 7, {3, 0}, 1},
         {0, 0, 1, 1, 0x06, 0x20, 0x00, 0x03, 0x01, 0, 0, 0, 7}},
        {"reference from 65536 takes two bytes",
         {65536, 6, 0, 0, 1, 7, {0x1234, 0}, 1},
         {0, 1, 0, 0, 0x06, 0x20, 0x12, 0x34, 0x01, 0, 0, 0, 7}},
        {"reference from 65537 takes four bytes",
         {65537, 6, 0, 0, 1, 7, {0x1234, 0}, 1},
         {0, 1, 0, 1, 0x06, 0x20, 0, 0, 0x12, 0x34, 0x01, 0, 0, 0, 7}},
        {"two references", {2, 6, 0, 0, 1, 9, {0, 1}, 2}, {0, 0, 0, 2, 0x06, 0x40, 0x00, 0x01, 0x01, 0, 0, 0, 9}},
        {"page 255 takes one byte", {1, 38, 0, 0, 255, 0, {0, 0}, 0}, {0, 0, 0, 1, 0x26, 0x00, 0xFF, 0, 0, 0, 0}},
        {"page 256 takes four bytes and flag bit 6",
         {1, 38, 0, 0, 256, 0, {0, 0}, 0},
         {0, 0, 0, 1, 0x66, 0x00, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"type keeps its low six bits",
         {0, 64 + 38, 0, 0, 1, 0, {0, 0}, 0},
         {0, 0, 0, 0, 0x26, 0x00, 0x01, 0, 0, 0, 0}},
        {"deferred non-retain uses bit 0 only",
         {0, 38, 2, 0, 1, 0, {0, 0}, 0},
         {0, 0, 0, 0, 0x26, 0x00, 0x01, 0, 0, 0, 0}},
        {"deferred non-retain and retention bits",
         {0, 38, 1, 0xFF, 1, 0, {0, 0}, 0},
         {0, 0, 0, 0, 0xA6, 0x1F, 0x01, 0, 0, 0, 0}},
        {"large data length",
         {0x01020304, 0, 0, 1, 0, 0xA0B0C0D0, {0, 0}, 0},
         {1, 2, 3, 4, 0x00, 0x01, 0x00, 0xA0, 0xB0, 0xC0, 0xD0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(header_bytes(c.info), c.expected);
    }
}

TEST(SegmentHeader, FixedFields) {
    // Sized for the longest of these writes, 26 bytes. Shorter ones leave older bytes behind them,
    // so only the returned length is compared.
    Bytes out(26, 0xEE);
    ASSERT_EQ(kalo::write_file_header(out.data()), 13u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 13),
              (Bytes{0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A, 0x01, 0, 0, 0, 1}));

    // 2479 is 0x09AF and 3508 is 0x0DB4, stored high byte first. The final argument shows up as
    // the 0x01 near the end.
    ASSERT_EQ(kalo::write_page_info(out.data(), 2479, 3508, 0, 0, 1), 19u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 19),
              (Bytes{0, 0, 0x09, 0xAF, 0, 0, 0x0D, 0xB4, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0}));
    // Two different resolutions, so swapping them would fail the comparison.
    ASSERT_EQ(kalo::write_page_info(out.data(), 1, 2, 300, 0x01020304, 0), 19u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 19),
              (Bytes{0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0x01, 0x2C, 1, 2, 3, 4, 0x00, 0, 0}));

    // This write fills the buffer, so the whole vector can be compared.
    ASSERT_EQ(kalo::write_generic_region_fields(out.data(), 65, 0x12345678), 26u);
    EXPECT_EQ(out, (Bytes{0, 0, 0, 65, 0x12, 0x34, 0x56, 0x78, 0,    0,    0,    0,    0,
                          0, 0, 0, 0,  0,    0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE}));
}

}  // namespace
