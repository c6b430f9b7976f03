// What the coder tests share: a bitmap as the coders' word rows, and a
// coder's output once flushed.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "coder/mq_encoder.h"
#include "pages.h"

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

}  // namespace kalo_test
