// SPDX-License-Identifier: BSD-2-Clause
// Preparing the host's raster: strides, polarity, filler bits, word form.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "internal_memory.h"
#include "stream/word_bitmap.h"

namespace {

using kalo_test::memory_of;
using kalo_test::TestHost;

// Feeds small rasters through prepare_bitmap and swap_rows_to_words and compares the results with
// fixed bytes and words. prepare() does a full round on a TestHost of its own, from allocation to
// release, and hands back copies of both forms, so the tests look at results after the bitmap
// itself is gone. The last test calls the library directly, for empty pages and for the limits of
// the size computation.
struct Prepared {
    std::vector<uint8_t> bytes;   // prepared form
    std::vector<uint32_t> words;  // word form
    uint32_t stride = 0;
};

// The byte form is copied first because swap_rows_to_words rewrites bitmap.bits in place. The
// checks are EXPECT, not ASSERT, since a fatal gtest check cannot be used in a function that
// returns a value.
Prepared prepare(uint32_t height, uint32_t width, uint32_t bytes_per_row, uint8_t black_is_one,
                 const std::vector<uint8_t> &data) {
    TestHost host;
    const kalo::HostMemory memory = memory_of(host);
    kalo::WordBitmap bitmap{};
    EXPECT_EQ(kalo::prepare_bitmap(memory, &bitmap, height, width, bytes_per_row, black_is_one, data.data()),
              kalo::kOk);
    Prepared out;
    out.stride = bitmap.stride;
    const size_t size = size_t{bitmap.stride} * height;
    out.bytes.assign(bitmap.bits, bitmap.bits + size);
    kalo::swap_rows_to_words(bitmap.bits, bitmap.height, bitmap.width, bitmap.stride);
    out.words.resize(size / 4);
    // An empty vector may give a null data(), which memcpy must not be handed, so a size of zero
    // is skipped.
    if (size != 0) std::memcpy(out.words.data(), bitmap.bits, size);
    kalo::release_bitmap(memory, &bitmap);
    // Release must clear the handle and leave no live block, which makes each call of prepare() a
    // leak check too.
    EXPECT_EQ(bitmap.handle, 0u);
    EXPECT_TRUE(host.live_blocks().empty());
    EXPECT_TRUE(host.violations().empty());
    return out;
}

TEST(WordBitmap, StridesAndEndOfRowMasks) {
    struct Case {
        uint32_t width;
        uint32_t stride;
        uint32_t last_word_keep;
    };
    const Case cases[] = {{1, 4, 0x80000000u},  {31, 4, 0xFFFFFFFEu}, {32, 4, 0xFFFFFFFFu},
                          {33, 8, 0x80000000u}, {64, 8, 0xFFFFFFFFu}, {65, 12, 0x80000000u}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        // With all input bits black, a bit that is clear in the words can only come from the mask
        // at the end of the row.
        const std::vector<uint8_t> ones(size_t{c.stride} * 2, 0xFF);
        const Prepared p = prepare(2, c.width, c.stride, 1, ones);
        ASSERT_EQ(p.stride, c.stride);
        for (uint32_t y = 0; y < 2; ++y) {
            const uint32_t *row = p.words.data() + size_t{y} * c.stride / 4;
            // The loop stops one word short: for width 65 the stride is 12, words 0 and 1 must be
            // full, and word 2 keeps its top bit alone.
            for (uint32_t k = 0; k + 1 < c.stride / 4; ++k) EXPECT_EQ(row[k], 0xFFFFFFFFu);
            EXPECT_EQ(row[c.stride / 4 - 1], c.last_word_keep);
        }
    }
}

// The first byte lands in the top bits of the word. Width 32 leaves no filler, so the second
// result is the plain complement of the first.
TEST(WordBitmap, PolarityOfOneRow) {
    const std::vector<uint8_t> row = {0x80, 0x00, 0x00, 0x01};
    EXPECT_EQ(prepare(1, 32, 4, 1, row).words[0], 0x80000001u);
    EXPECT_EQ(prepare(1, 32, 4, 0, row).words[0], 0x7FFFFFFEu);
}

// Bytes past the stride are never read, bytes missing from short rows are
// white, and bits beyond the width are clear in the prepared form already,
// whatever the host's filler holds and in both polarities.
TEST(WordBitmap, RowStridesAndFillerBits) {
    struct Case {
        uint32_t width, bytes_per_row;
        uint8_t black_is_one, fill;
        std::vector<uint8_t> row0;
    };
    // In {12, 2, 0, 0x00} the input 00 00 inverts to FF FF, is cut to 12 bits as FF F0 and padded
    // to 4 bytes. In {40, 2, 0, 0x00} just 16 pixels are supplied, and the other 24 must stay 0
    // rather than be inverted to black.
    const Case cases[] = {
        {8, 10, 1, 0xFF, {0xFF, 0x00, 0x00, 0x00}},
        {8, 10, 0, 0x00, {0xFF, 0x00, 0x00, 0x00}},
        {12, 2, 1, 0xFF, {0xFF, 0xF0, 0x00, 0x00}},
        {12, 2, 0, 0x00, {0xFF, 0xF0, 0x00, 0x00}},
        {40, 2, 0, 0x00, {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {40, 8, 1, 0xFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}},
        {3, 4, 0, 0x00, {0xE0, 0x00, 0x00, 0x00}},
        {3, 4, 1, 0xFF, {0xE0, 0x00, 0x00, 0x00}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.bytes_per_row << " " << int{c.black_is_one});
        const std::vector<uint8_t> data(size_t{c.bytes_per_row} * 3, c.fill);
        const Prepared p = prepare(3, c.width, c.bytes_per_row, c.black_is_one, data);
        // Fatal, because the comparison below would run past the end of p.bytes if the stride were
        // smaller than expected.
        ASSERT_EQ(p.bytes.size(), c.row0.size() * 3);
        for (uint32_t y = 0; y < 3; ++y)
            EXPECT_TRUE(std::equal(c.row0.begin(), c.row0.end(), p.bytes.begin() + y * c.row0.size()));
    }
}

TEST(WordBitmap, EmptyPagesAndSizeLimits) {
    TestHost host;
    const kalo::HostMemory memory = memory_of(host);
    for (auto [height, width] : {std::pair<uint32_t, uint32_t>{0, 100}, {100, 0}}) {
        kalo::WordBitmap bitmap{};
        const uint8_t byte = 0xFF;
        ASSERT_EQ(kalo::prepare_bitmap(memory, &bitmap, height, width, 1, 1, &byte), kalo::kOk);
        EXPECT_EQ(host.block_size(bitmap.handle), 0u);
        kalo::release_bitmap(memory, &bitmap);
    }
    // Forgets the calls made above, so the check below sees just the release of a bitmap that was
    // never prepared.
    host.clear_calls();
    kalo::WordBitmap none{};
    kalo::release_bitmap(memory, &none);
    EXPECT_TRUE(host.calls().empty());

    uint32_t stride = 0, size = 0;
    // UINT32_MAX - 31 is 2^32 - 32, the last multiple of 32 in range. One pixel more would round
    // the row up to 2^32 bits.
    EXPECT_TRUE(kalo::bitmap_size(1, UINT32_MAX - 31, &stride, &size));
    EXPECT_FALSE(kalo::bitmap_size(1, UINT32_MAX - 30, &stride, &size));
    EXPECT_FALSE(kalo::bitmap_size(524288, 65536, &stride, &size));  // exactly 2^32 bytes
    // A row of 65536 pixels takes 8192 bytes, so one row fewer gives 4294959104 bytes, which still
    // fits in 32 bits.
    EXPECT_TRUE(kalo::bitmap_size(524287, 65536, &stride, &size));
    EXPECT_EQ(size, 8192u * 524287u);
}

}  // namespace
