// SPDX-License-Identifier: BSD-2-Clause
// What the coder tests share: a bitmap as the coders' word rows, a coder's
// output once flushed, two coders' states side by side, and the plain
// generic region coder every fast one is held against.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "coder/generic_template.h"
#include "coder/mq_encoder.h"
#include "pages.h"
#include "stream/segment_header.h"

namespace kalo_test {

// Rows of (width + 31) / 32 words, bit 31 leftmost, bits beyond the width 0.
inline std::vector<uint32_t> word_rows(const Bitmap &b) {
    const uint32_t words = (b.width + 31) / 32;
    std::vector<uint32_t> rows(size_t{words} * b.height, 0);
    for (uint32_t y = 0; y < b.height; ++y)
        for (uint32_t x = 0; x < b.width; ++x)
            if (b.get(x, y)) rows[size_t{y} * words + x / 32] |= 0x80000000u >> (x % 32);
    return rows;
}

// Flushes the coder and returns its bytes; the coder is released.
inline std::vector<uint8_t> flushed_bytes(kalo::MqEncoder &coder) {
    EXPECT_EQ(kalo::mq_flush(coder), kalo::kOk);
    std::vector<uint8_t> bytes(kalo::mq_coded_length(coder));
    kalo::mq_copy_coded(coder, bytes.data());
    kalo::mq_release(coder);
    return bytes;
}

// The registers, the code's length and every context table of two coders
// are the same: what a coder carries from one bitmap to the next (a
// dictionary's symbols) agrees, so the next bitmap codes the same.
inline bool same_state(const kalo::MqEncoder &x, const kalo::MqEncoder &y) {
    return x.c == y.c && x.a == y.a && x.ct == y.ct && x.b == y.b && x.bp == y.bp &&
           kalo::mq_coded_length(x) == kalo::mq_coded_length(y) &&
           std::memcmp(x.integer_contexts, y.integer_contexts, sizeof x.integer_contexts) == 0 &&
           std::memcmp(x.generic_contexts, y.generic_contexts, sizeof x.generic_contexts) == 0 &&
           std::memcmp(x.refinement_contexts, y.refinement_contexts, sizeof x.refinement_contexts) == 0;
}

// Generic region coding as T.88 6.2.5 says it, a pixel at a time: the
// context gathered pixel by pixel from the template of Figures 3 to 6, bit
// 0 first in the order decoders key it (adaptive pixels where `t` puts
// them), white outside the bitmap; under typical prediction (6.2.5.7) each
// row first codes whether it differs from the one above in SLTP's context.
struct PlainPixel {
    int dx, dy;
};

inline std::vector<PlainPixel> generic_template_pixels(const kalo::GenericTemplate &t) {
    const PlainPixel a1{t.at[0][0], t.at[0][1]}, a2{t.at[1][0], t.at[1][1]}, a3{t.at[2][0], t.at[2][1]},
        a4{t.at[3][0], t.at[3][1]};
    switch (t.id) {
        case 0:
            return {{-1, 0},  {-2, 0},  {-3, 0}, {-4, 0}, a1,      {2, -1}, {1, -1},  {0, -1},
                    {-1, -1}, {-2, -1}, a2,      a3,      {1, -2}, {0, -2}, {-1, -2}, a4};
        case 1:
            return {{-1, 0},  {-2, 0},  {-3, 0}, a1,      {2, -1}, {1, -1}, {0, -1},
                    {-1, -1}, {-2, -1}, {2, -2}, {1, -2}, {0, -2}, {-1, -2}};
        case 2: return {{-1, 0}, {-2, 0}, a1, {1, -1}, {0, -1}, {-1, -1}, {-2, -1}, {1, -2}, {0, -2}, {-1, -2}};
        default: return {{-1, 0}, {-2, 0}, {-3, 0}, {-4, 0}, a1, {1, -1}, {0, -1}, {-1, -1}, {-2, -1}, {-3, -1}};
    }
}

inline uint32_t generic_context(const Bitmap &b, int64_t x, int64_t y, const std::vector<PlainPixel> &pixels) {
    uint32_t context = 0, bit = 0;
    for (const PlainPixel &p : pixels) {
        const int64_t px = x + p.dx, py = y + p.dy;
        const bool black = px >= 0 && py >= 0 && px < b.width && py < b.height &&
                           b.get(static_cast<uint32_t>(px), static_cast<uint32_t>(py));
        context |= uint32_t{black} << bit++;
    }
    return context;
}

inline kalo::ResultCode encode_generic_plainly(kalo::MqEncoder &coder, const Bitmap &b,
                                               const kalo::GenericTemplate &t) {
    constexpr uint32_t kSltpContext[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};  // T.88 Figures 8 to 11
    const std::vector<PlainPixel> pixels = generic_template_pixels(t);
    bool ltp = false;
    for (uint32_t y = 0; y < b.height; ++y) {
        if (t.typical) {
            bool same = true;
            for (uint32_t x = 0; x < b.width && same; ++x) same = b.get(x, y) == (y > 0 && b.get(x, y - 1));
            if (auto rc = kalo::mq_encode_bit(coder, coder.generic_contexts[kSltpContext[t.id]], same != ltp);
                rc != kalo::kOk)
                return rc;
            ltp = same;
            if (ltp) continue;
        }
        for (uint32_t x = 0; x < b.width; ++x) {
            const uint32_t context = generic_context(b, x, y, pixels);
            if (auto rc = kalo::mq_encode_bit(coder, coder.generic_contexts[context], b.get(x, y)); rc != kalo::kOk)
                return rc;
        }
    }
    return kalo::kOk;
}

// A segment, its header and its data, appended to a stream of segments.
inline void append_segment(std::vector<uint8_t> &out, kalo::SegmentHeaderInfo info,
                           const std::vector<uint8_t> &data) {
    info.data_length = static_cast<uint32_t>(data.size());
    uint8_t header[32];
    const uint32_t n = kalo::write_segment_header(header, info);
    out.insert(out.end(), header, header + n);
    out.insert(out.end(), data.begin(), data.end());
}

}  // namespace kalo_test
