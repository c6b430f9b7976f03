// SPDX-License-Identifier: BSD-2-Clause
// The dictionary and text region bodies, against the same decisions coded
// by hand on a second coder, for the worked cases of the dictionary order,
// height classes and strips.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "coder/generic_coder.h"
#include "coder/integer_coder.h"
#include "internal_memory.h"
#include "symbol/symbol_dictionary.h"
#include "symbol/text_region.h"

namespace {

using kalo_test::memory_of;
using kalo_test::TestHost;

// Encodes small hand-made pages with the library's dictionary and text region functions and
// compares the bytes with a stream built call by call on a second MqEncoder, so a value coded
// differently or out of order shows as a difference. Analysis supplies the page and TestHost the
// memory. This function ends a stream by copying its bytes out and releasing the coder, so it must
// follow the flush and come before the check for live blocks. The segment tests also compare
// header bytes at fixed offsets.
std::vector<uint8_t> finish(kalo::MqEncoder &coder) {
    std::vector<uint8_t> bytes(kalo::mq_coded_length(coder));
    kalo::mq_copy_coded(coder, bytes.data());
    kalo::mq_release(coder);
    return bytes;
}

// Records and a pool for classes given as (id, height, width); every class
// bitmap is a different pattern so that the order shows in the code.
struct Analysis {
    std::vector<uint8_t> records;
    std::vector<uint32_t> pool;
    kalo::PageAnalysis page{};

    // page holds raw pointers into records and pool, so an Analysis must not be copied and neither
    // vector may grow afterwards.
    Analysis(const std::vector<std::array<int32_t, 3>> &classes, const std::vector<kalo::SymbolInstance> &instances) {
        records.resize(classes.size() * (sizeof(kalo::SymbolClass) + sizeof(kalo::ClassIndexEntry)) +
                       instances.size() * sizeof(kalo::SymbolInstance));
        page.num_classes = uint32_t(classes.size());
        page.num_instances = uint32_t(instances.size());
        page.classes = reinterpret_cast<kalo::SymbolClass *>(records.data());
        page.instances = reinterpret_cast<kalo::SymbolInstance *>(page.classes + classes.size());
        page.class_index = reinterpret_cast<kalo::ClassIndexEntry *>(page.instances + instances.size());
        uint32_t offset = 0;
        for (size_t k = 0; k < classes.size(); ++k) {
            const auto [id, height, width] = classes[k];
            const uint32_t words = uint32_t(width + 31) / 32;
            // The fourth value lies outside 0..num_classes - 1, so an index that was never
            // assigned cannot pass for a right one. Offsets count bytes: heights 10, 12, 10, 10 at
            // one word a row start at 0, 40, 88 and 128.
            page.classes[k] = {id, height, width, page.num_classes + 1, offset, words * 4 * uint32_t(height)};
            // The paired shifts clear the bits right of the width: for width 7 they shift by 25,
            // keeping the top 7 bits of the product and zero padding.
            for (int32_t y = 0; y < height; ++y)
                for (uint32_t w = 0; w < words; ++w)
                    pool.push_back((0x9E3779B9u * uint32_t(id + y) >> (32 - std::min(32, width)))
                                   << (32 - std::min(32, width)));
            offset += words * 4 * uint32_t(height);
        }
        for (size_t k = 0; k < instances.size(); ++k) page.instances[k] = instances[k];
        // Taken last, because push_back may move the storage while the pool grows.
        page.pool = reinterpret_cast<uint8_t *>(pool.data());
    }
    // Searches by id because encoding the dictionary reorders page.classes in place; pool_offset
    // moves with its class. An unknown id gives nullptr.
    const uint32_t *bitmap_of(int32_t id) const {
        for (uint32_t k = 0; k < page.num_classes; ++k)
            if (page.classes[k].id == id) return pool.data() + page.classes[k].pool_offset / 4;
        return nullptr;
    }
};

TEST(SymbolDictionary, OrderHeightClassesAndExports) {
    // Heights 10, 10, 12 with widths 7, 5, 3, and a tie broken by id.
    Analysis a({{4, 10, 7}, {9, 12, 3}, {2, 10, 5}, {1, 10, 7}}, {});
    TestHost host;
    kalo::MqEncoder coder;
    ASSERT_EQ(kalo::encode_symbol_dictionary(memory_of(host), a.page, coder, kalo::kNominalGeneric), kalo::kOk);
    const std::vector<int32_t> order = {a.page.classes[0].id, a.page.classes[1].id, a.page.classes[2].id,
                                        a.page.classes[3].id};
    // Sorted by height, then width, then id: 2 is 10 by 5, 1 and 4 tie at 10 by 7, and 9 is 12
    // high.
    EXPECT_EQ(order, (std::vector<int32_t>{2, 1, 4, 9}));
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(a.page.classes[k].dictionary_index, k);
    uint32_t index = 0;
    ASSERT_TRUE(kalo::find_dictionary_index(a.page, 9, &index));
    EXPECT_EQ(index, 3u);
    EXPECT_FALSE(kalo::find_dictionary_index(a.page, 3, &index));

    kalo::MqEncoder hand;
    ASSERT_EQ(kalo::mq_start(hand, memory_of(host)), kalo::kOk);
    auto symbol = [&](int32_t id, int32_t w, int32_t h) {
        ASSERT_EQ(kalo::encode_generic_bitmap(hand, a.bitmap_of(id), w, h), kalo::kOk);
    };
    // Heights are differences between height classes and widths differences within one, both
    // starting from 0: here 10, then 5, +2 and 0 for the tie.
    kalo::encode_integer(hand, kalo::kIadh, 10);
    kalo::encode_integer(hand, kalo::kIadw, 5);
    symbol(2, 5, 10);
    kalo::encode_integer(hand, kalo::kIadw, 2);
    symbol(1, 7, 10);
    kalo::encode_integer(hand, kalo::kIadw, 0);
    symbol(4, 7, 10);
    // Out-of-band closes the height class. The next is 12 - 10 = 2 higher, and its width counts
    // from 0 again, so 3 is coded and not 3 - 7.
    kalo::encode_oob(hand, kalo::kIadw);
    kalo::encode_integer(hand, kalo::kIadh, 2);
    kalo::encode_integer(hand, kalo::kIadw, 3);
    symbol(9, 3, 12);
    kalo::encode_oob(hand, kalo::kIadw);
    // Export flags are run lengths that begin with the symbols not exported: none, then all 4
    // exported.
    kalo::encode_integer(hand, kalo::kIaex, 0);
    kalo::encode_integer(hand, kalo::kIaex, 4);
    ASSERT_EQ(kalo::mq_flush(hand), kalo::kOk);
    EXPECT_EQ(finish(coder), finish(hand));
    EXPECT_TRUE(host.live_blocks().empty());
}

TEST(SymbolDictionary, SegmentFieldsAndCounter) {
    Analysis a({}, {});
    TestHost host;
    kalo::MemHandle out = 0;
    uint32_t size = 0, counter = 0, dictionary = 99;
    ASSERT_EQ(kalo::write_symbol_dictionary_segment(memory_of(host), a.page, counter, dictionary, out, size),
              kalo::kOk);
    EXPECT_EQ(counter, 1u);
    EXPECT_EQ(dictionary, 0u);
    const std::vector<uint8_t> bytes = host.block_bytes(out, size);
    ASSERT_GE(bytes.size(), 29u);
    // The 11-byte segment header ends in the data length, hence size - 11. The 18 bytes after it
    // are two of flags, eight of template positions and two zero counts.
    const std::vector<uint8_t> head = {0, 0, 0,    0,    0x00, 0x01, 0x00, 0,    0,    0,    uint8_t(size - 11),
                                       0, 0, 0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE, 0,
                                       0, 0, 0,    0,    0,    0,    0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 29), head);
    host.release(out);
}

TEST(TextRegion, StripsAndDifferences) {
    // (x, bottom) (10, 30), (40, 30), (7, 45) of classes 12 wide; a second
    // strip shows FIRSTS carried over from the strip before.
    Analysis a({{3, 5, 12}, {8, 6, 12}}, {{1, 3, 10, 30}, {2, 8, 40, 30}, {3, 3, 7, 45}});
    // No dictionary is encoded here, so the indexes are set by hand in both places.
    a.page.classes[0].dictionary_index = 0;
    a.page.classes[1].dictionary_index = 1;
    a.page.class_index[0] = {3, 0};
    a.page.class_index[1] = {8, 1};
    TestHost host;
    kalo::MqEncoder coder;
    ASSERT_EQ(kalo::encode_text_region(memory_of(host), a.page, coder, 0), kalo::kOk);

    kalo::MqEncoder hand;
    ASSERT_EQ(kalo::mq_start(hand, memory_of(host)), kalo::kOk);
    kalo::encode_integer(hand, kalo::kIadt, 0);
    kalo::encode_integer(hand, kalo::kIadt, 30);
    kalo::encode_integer(hand, kalo::kIafs, 10);
    kalo::encode_symbol_id(hand, 1, 0);
    // The gap runs from the last column of the symbol before, 10 + 12 - 1 = 21, so x 40 gives 19.
    kalo::encode_integer(hand, kalo::kIads, 40 - 21);
    kalo::encode_symbol_id(hand, 1, 1);
    kalo::encode_oob(hand, kalo::kIads);
    kalo::encode_integer(hand, kalo::kIadt, 15);
    // The first x of a strip is relative to the first x of the strip before, 10, not to its last
    // symbol at 40.
    kalo::encode_integer(hand, kalo::kIafs, 7 - 10);
    kalo::encode_symbol_id(hand, 1, 0);
    kalo::encode_oob(hand, kalo::kIads);
    ASSERT_EQ(kalo::mq_flush(hand), kalo::kOk);
    EXPECT_EQ(finish(coder), finish(hand));
    EXPECT_TRUE(host.live_blocks().empty());
}

TEST(TextRegion, NoInstancesCodesOnlyTheFirstStripT) {
    Analysis a({}, {});
    TestHost host;
    kalo::MemHandle out = 0;
    uint32_t size = 0, counter = 1;
    ASSERT_EQ(kalo::write_text_region_segments(memory_of(host), a.page, counter, 0, 300, 200, 72, out, size),
              kalo::kOk);
    EXPECT_EQ(counter, 3u);
    kalo::MqEncoder hand;
    ASSERT_EQ(kalo::mq_start(hand, memory_of(host)), kalo::kOk);
    kalo::encode_integer(hand, kalo::kIadt, 0);
    ASSERT_EQ(kalo::mq_flush(hand), kalo::kOk);
    const std::vector<uint8_t> coded = finish(hand);
    // 11 + 19 bytes of page information and 12 + 23 of text region header and fixed fields make
    // 65. Stopping on a mismatch keeps the ranges below inside the buffer.
    ASSERT_EQ(size, 65 + coded.size());
    const std::vector<uint8_t> bytes = host.block_bytes(out, size);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 11),
              (std::vector<uint8_t>{0, 0, 0, 1, 0x30, 0x00, 0x01, 0, 0, 0, 19}));
    // One byte longer than the first header, for the number of the dictionary segment it refers
    // to.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 30, bytes.begin() + 42),
              (std::vector<uint8_t>{0, 0, 0, 2, 0x06, 0x22, 0x00, 0x01, 0, 0, 0, uint8_t(23 + coded.size())}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - long(coded.size()), bytes.end()), coded);
    EXPECT_EQ(bytes[42 + 20], 0);  // SBNUMINSTANCES low byte
    host.release(out);
    EXPECT_TRUE(host.live_blocks().empty());
}

}  // namespace
