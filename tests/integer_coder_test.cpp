// SPDX-License-Identifier: BSD-2-Clause
// Integer, OOB and symbol-ID coding: the decisions and contexts of T.88
// Annex A, checked by coding the expected decisions by hand on a second coder.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "coder/integer_coder.h"
#include "internal_memory.h"
#include "symbol/text_region.h"

namespace {

using kalo_test::memory_of;
using kalo_test::TestHost;

// Each test pairs an encoder call with a bit string worked out by hand. walk turns the bits into
// context and bit pairs, and expect_decisions codes those on a second arithmetic coder. Contexts
// and coded bytes must then match, so a wrong bit, order or context shows up without decoding
// anything. The later tests check symbol IDs through the coder's own context table, including a
// zero length and a failed allocation, and the code length for a symbol count.
struct Decision {
    uint32_t context;
    unsigned bit;
};

// The PREV walk of a bit string, as T.88 A.2 draws it.
std::vector<Decision> walk(const std::vector<unsigned> &bits) {
    std::vector<Decision> out;
    // Starting at 1 puts a marker bit above the coded bits, so 0 and 00 lead to different
    // contexts. Once prev reaches 256 the low nine bits are kept and bit 8 is forced on, which
    // holds the context within 256 to 511.
    uint32_t prev = 1;
    for (unsigned bit : bits) {
        out.push_back({prev, bit});
        prev = prev < 256 ? (prev << 1 | bit) : (((prev << 1 | bit) & 511) | 256);
    }
    return out;
}

std::vector<unsigned> bits_of(uint64_t value, unsigned n) {
    std::vector<unsigned> out;
    // Highest bit first, the order of coding. The test j-- > 0 ends the unsigned countdown without
    // wrapping, and n of 0 gives no bits.
    for (unsigned j = n; j-- > 0;) out.push_back(unsigned((value >> j) & 1));
    return out;
}

std::vector<unsigned> join(std::vector<unsigned> a, const std::vector<unsigned> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Codes `expected` by hand in slot 3 and compares with `code` on another
// coder: same bytes and same context states.
template <typename Code>
void expect_decisions(Code &&code, const std::vector<Decision> &expected) {
    TestHost host;
    // Coder a runs the code under test and b the hand-made decisions. The ASSERTs leave only this
    // helper, so a caller's loop goes on to its next case.
    kalo::MqEncoder a, b;
    ASSERT_EQ(kalo::mq_start(a, memory_of(host)), kalo::kOk);
    ASSERT_EQ(kalo::mq_start(b, memory_of(host)), kalo::kOk);
    ASSERT_EQ(code(a), kalo::kOk);
    for (const Decision &d : expected)
        ASSERT_EQ(kalo::mq_encode_bit(b, b.integer_contexts[3][d.context], d.bit), kalo::kOk);
    // The whole context array is compared, not slot 3 alone, so a decision coded in another
    // integer's slot fails as well.
    EXPECT_EQ(std::memcmp(a.integer_contexts, b.integer_contexts, sizeof a.integer_contexts), 0);
    ASSERT_EQ(kalo::mq_flush(a), kalo::kOk);
    ASSERT_EQ(kalo::mq_flush(b), kalo::kOk);
    std::vector<uint8_t> bytes_a(kalo::mq_coded_length(a)), bytes_b(kalo::mq_coded_length(b));
    kalo::mq_copy_coded(a, bytes_a.data());
    kalo::mq_copy_coded(b, bytes_b.data());
    EXPECT_EQ(bytes_a, bytes_b);
    kalo::mq_release(a);
    kalo::mq_release(b);
    EXPECT_TRUE(host.live_blocks().empty());
}

TEST(IntegerCoder, ValuesCodeTheirPrefixAndRangeBits) {
    struct Case {
        int32_t value;
        std::vector<unsigned> bits;
    };
    // The bits are sign, range prefix, then the magnitude less the start of its range. For 19 that
    // is 0, 10 and 19 - 4 = 15 in four bits; for -83 it is 1, 110 and 83 - 20 = 63 in six. The
    // values sit on both sides of the range edges.
    const Case cases[] = {
        {0, {0, 0, 0, 0}},
        {3, {0, 0, 1, 1}},
        {-1, {1, 0, 0, 1}},
        {-2, {1, 0, 1, 0}},
        {-3, {1, 0, 1, 1}},
        {4, {0, 1, 0, 0, 0, 0, 0}},
        {19, join({0, 1, 0}, bits_of(15, 4))},
        {-4, join({1, 1, 0}, bits_of(0, 4))},
        {20, join({0, 1, 1, 0}, bits_of(0, 6))},
        {-83, join({1, 1, 1, 0}, bits_of(63, 6))},
        {339, join({0, 1, 1, 1, 0}, bits_of(255, 8))},
        {-340, join({1, 1, 1, 1, 1, 0}, bits_of(0, 12))},
        {4435, join({0, 1, 1, 1, 1, 0}, bits_of(4095, 12))},
        {4436, join({0, 1, 1, 1, 1, 1}, bits_of(0, 32))},
        {2000000000, join({0, 1, 1, 1, 1, 1}, bits_of(1999995564, 32))},
        {-2000000000, join({1, 1, 1, 1, 1, 1}, bits_of(1999995564, 32))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        expect_decisions([&](kalo::MqEncoder &e) { return kalo::encode_integer(e, kalo::kIadt, c.value); },
                         walk(c.bits));
    }
    // From the ninth decision on, PREV keeps bit 8.
    const std::vector<Decision> large = walk(join({0, 1, 1, 1, 1, 1}, bits_of(1999995564, 32)));
    for (size_t k = 8; k < large.size(); ++k) EXPECT_GE(large[k].context, 256u);
}

TEST(IntegerCoder, OutOfBandDiffersFromMinusOneInTheLastBit) {
    // The bits 1 0 0 0 move the context 1, 3, 6, 12. Minus one is 1 0 0 1 in the same four
    // contexts, so only the bit coded in context 12 tells them apart.
    expect_decisions([](kalo::MqEncoder &e) { return kalo::encode_oob(e, kalo::kIadt); },
                     {{1, 1}, {3, 0}, {6, 0}, {12, 0}});
}

TEST(IntegerCoder, SymbolIds) {
    TestHost host;
    kalo::MqEncoder coder;
    ASSERT_EQ(kalo::mq_start(coder, memory_of(host)), kalo::kOk);
    ASSERT_EQ(kalo::encode_symbol_id(coder, 3, 5 | 0x80), kalo::kOk);  // bits above the length are dropped
    ASSERT_NE(coder.symbol_id_handle, 0u);
    // One byte for each context: a three-bit ID needs 1 << 3 of them.
    EXPECT_EQ(host.block_size(coder.symbol_id_handle), 8u);
    // 1 0 1 in contexts 1, 3, 6: each left its state 0 once.
    EXPECT_NE(coder.symbol_id_contexts[1], 0);
    EXPECT_NE(coder.symbol_id_contexts[2 | 1], 0);
    EXPECT_NE(coder.symbol_id_contexts[6], 0);
    // Context 2 follows a first bit of 0, so it must stay untouched when the ID starts with 1.
    EXPECT_EQ(coder.symbol_id_contexts[2], 0);
    kalo::mq_release(coder);
    EXPECT_TRUE(host.live_blocks().empty());

    kalo::MqEncoder zero;
    ASSERT_EQ(kalo::mq_start(zero, memory_of(host)), kalo::kOk);
    ASSERT_EQ(kalo::encode_symbol_id(zero, 0, 7), kalo::kOk);
    EXPECT_EQ(host.block_size(zero.symbol_id_handle), 1u);
    ASSERT_EQ(kalo::mq_flush(zero), kalo::kOk);
    EXPECT_EQ(kalo::mq_coded_length(zero), 4u);  // nothing coded
    kalo::mq_release(zero);

    TestHost failing;
    // The start has to succeed and the symbol table's allocation has to fail. The handle then
    // stays 0, and releasing the coder must still free what the start took.
    failing.fail_at(2);
    kalo::MqEncoder no_table;
    ASSERT_EQ(kalo::mq_start(no_table, memory_of(failing)), kalo::kOk);
    EXPECT_EQ(kalo::encode_symbol_id(no_table, 4, 1), kalo::kNoMemory);
    EXPECT_EQ(no_table.symbol_id_handle, 0u);
    kalo::mq_release(no_table);
    EXPECT_TRUE(failing.live_blocks().empty());
}

TEST(IntegerCoder, SymbolCodeLength) {
    // The length is the smallest one whose power of two reaches n: 65536 fits in 16 bits and 65537
    // needs 17. Counts of 0 and 1 need no bits.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {1, 0}, {2, 1},      {3, 2},      {4, 2},          {5, 3},
                                                   {8, 3}, {9, 4}, {65536, 16}, {65537, 17}, {2000000000, 31}};
    for (auto [n, bits] : cases) EXPECT_EQ(kalo::symbol_code_length(n), bits) << n;
}

}  // namespace
