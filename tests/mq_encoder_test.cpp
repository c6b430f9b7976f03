// SPDX-License-Identifier: BSD-2-Clause
// The MQ coder against a plain transcription of T.88 E.2 that shifts one bit
// at a time and keeps state and MPS apart, over long random decision streams.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "coder/mq_encoder.h"
#include "internal_memory.h"

namespace {

using kalo::MqEncoder;
using kalo_test::memory_of;
using kalo_test::TestHost;

// T.88 E.2 as the flowcharts draw it; out[0] is the byte in front of BPST.
struct ReferenceMq {
    // One row of Table E.1 and the likelier symbol, held apart here; the coder under test keeps
    // both in one index.
    struct Context {
        uint8_t state = 0;
        uint8_t mps = 0;
    };
    // c holds the code register with its carry at bit 27, a the interval size, and ct the shifts
    // left until the next byte leaves c.
    uint32_t c = 0;
    uint32_t a = 0x8000;
    int ct = 12;
    // Starts with one byte so that out.back() exists at the first byte_out(); flush() leaves it
    // out of the result.
    std::vector<uint8_t> out{0};

    // Moves the finished top bits of c into out. After a 0xFF byte only seven new bits follow,
    // with bit 27 on top of them, so a later carry stops there and cannot run back through the
    // 0xFF.
    void byte_out() {
        if (out.back() == 0xFF) {
            out.push_back(static_cast<uint8_t>(c >> 20));
            c &= 0xFFFFF;
            ct = 7;
        } else if (c < 0x8000000) {
            out.push_back(static_cast<uint8_t>(c >> 19));
            c &= 0x7FFFF;
            ct = 8;
        } else {
            // The carry goes into the byte already written. If that makes it 0xFF, the next byte
            // must take the seven-bit form, and bit 27 is cleared first because it has just been
            // added.
            ++out.back();
            if (out.back() == 0xFF) {
                c &= 0x7FFFFFF;
                out.push_back(static_cast<uint8_t>(c >> 20));
                c &= 0xFFFFF;
                ct = 7;
            } else {
                // The cast drops bit 27, the carry that the byte before has taken.
                out.push_back(static_cast<uint8_t>(c >> 19));
                c &= 0x7FFFF;
                ct = 8;
            }
        }
    }
    // Callers come here with a below 0x8000, so at least one shift is due and the mask loses no
    // set bit. From 0x5601 one shift gives 0xAC02.
    void renormalise() {
        do {
            a = (a << 1) & 0xFFFF;
            c <<= 1;
            if (--ct == 0) byte_out();
        } while ((a & 0x8000) == 0);
    }
    void encode(Context &cx, unsigned bit) {
        const auto &s = kalo::detail::kTableE1[cx.state];
        // At the start a is 0x8000 and qe 0x5601, which leaves 0x29FF, less than qe. The two parts
        // then change places: the MPS takes 0x5601 with c unchanged, the LPS takes 0x29FF with c
        // raised by 0x5601.
        a -= s.qe;
        if (bit == cx.mps) {
            // Without a shift the context stays in its state; adaptation comes only with
            // renormalisation.
            if (a & 0x8000) {
                c += s.qe;
                return;
            }
            if (a < s.qe) a = s.qe;
            else c += s.qe;
            cx.state = s.nmps;
        } else {
            if (a < s.qe) c += s.qe;
            else a = s.qe;
            if (s.switch_mps) cx.mps = static_cast<uint8_t>(1 - cx.mps);
            cx.state = s.nlps;
        }
        renormalise();
    }
    // Picks a value inside the final interval with as many low one bits as fit, then pushes it out
    // in two bytes. To be called once, after the last decision, since it changes c and out.
    std::vector<uint8_t> flush() {
        const uint32_t temp = c + a;
        c |= 0xFFFF;
        if (c >= temp) c -= 0x8000;
        c <<= ct;
        byte_out();
        c <<= ct;
        byte_out();
        std::vector<uint8_t> coded(out.begin() + 1, out.end());
        // The end marker is 0xFF 0xAC; a 0xFF that already ends the data serves as its first byte.
        if (coded.back() != 0xFF) coded.push_back(0xFF);
        coded.push_back(0xAC);
        return coded;
    }
};

// Call after mq_flush(), so that the length covers the end marker.
std::vector<uint8_t> coded_bytes(const MqEncoder &coder) {
    std::vector<uint8_t> bytes(kalo::mq_coded_length(coder));
    kalo::mq_copy_coded(coder, bytes.data());
    return bytes;
}

TEST(QeTable, TellingRowsFoldTheMpsIntoTheIndex) {
    struct Row {
        int index;
        uint16_t qe;
        uint8_t after_mps, after_lps;
    };
    // The index is state + 46 * MPS. An LPS in state 0 goes to state 1 and flips the MPS, so row 0
    // leads to 1 + 46 = 47, and row 46 leads back to 1.
    const Row rows[] = {{0, 0x5601, 1, 47},   {1, 0x3401, 2, 6},    {5, 0x0221, 38, 33}, {6, 0x5601, 7, 52},
                        {14, 0x5601, 15, 60}, {45, 0x0001, 45, 43}, {46, 0x5601, 47, 1}, {47, 0x3401, 48, 52},
                        {52, 0x5601, 53, 6},  {91, 0x0001, 91, 89}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(kalo::qe_table[r.index].qe, r.qe);
        EXPECT_EQ(kalo::qe_table[r.index].after_mps, r.after_mps);
        EXPECT_EQ(kalo::qe_table[r.index].after_lps, r.after_lps);
    }
}

TEST(MqEncoder, EmptyFlushIsTheFourByteMarker) {
    TestHost host;
    MqEncoder coder;
    ASSERT_EQ(kalo::mq_start(coder, memory_of(host)), kalo::kOk);
    ASSERT_EQ(kalo::mq_flush(coder), kalo::kOk);
    // With c = 0 and a = 0x8000 the flush settles on 0x7FFF; shifted by 12 it yields 0xFF, then
    // the seven bits 0x7F, and the marker follows.
    EXPECT_EQ(coded_bytes(coder), (std::vector<uint8_t>{0xFF, 0x7F, 0xFF, 0xAC}));
    kalo::mq_release(coder);
    kalo::mq_release(coder);  // a second release frees nothing
    EXPECT_TRUE(host.live_blocks().empty());
    EXPECT_TRUE(host.violations().empty());
}

// Streams from nearly certain to even, in few and many contexts: long MPS
// runs reach states 45 and 91, even streams carry into 0xFF bytes, and the
// even ones run past two chunk appends.
TEST(MqEncoder, MatchesTheBitwiseReference) {
    struct Case {
        double p_one;
        int contexts;
        int decisions;
    };
    const Case cases[] = {{0.5, 1, 2'400'000}, {0.02, 4, 400'000},  {0.0, 1, 300'000},
                          {1.0, 2, 300'000},   {0.3, 200, 500'000}, {0.5, 1, 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.p_one);
        TestHost host;
        MqEncoder coder;
        ASSERT_EQ(kalo::mq_start(coder, memory_of(host)), kalo::kOk);
        ReferenceMq reference;
        std::vector<ReferenceMq::Context> ref_contexts(static_cast<size_t>(k.contexts));
        std::mt19937 random(42);
        std::bernoulli_distribution one(k.p_one);
        for (int i = 0; i < k.decisions; ++i) {
            // Decisions take the contexts in turn, so both coders meet the same interleaving of
            // states.
            const size_t cx = static_cast<size_t>(i) % ref_contexts.size();
            const unsigned bit = one(random) ? 1 : 0;
            ASSERT_EQ(kalo::mq_encode_bit(coder, coder.generic_contexts[cx], bit), kalo::kOk);
            reference.encode(ref_contexts[cx], bit);
        }
        ASSERT_EQ(kalo::mq_flush(coder), kalo::kOk);
        const std::vector<uint8_t> expected = reference.flush();
        EXPECT_EQ(kalo::mq_coded_length(coder), expected.size());
        EXPECT_TRUE(coded_bytes(coder) == expected);
        // Zeros alone are MPS from the first decision and climb to state 45. Ones alone begin with
        // an LPS that flips the MPS, then climb to 45 + 46 = 91.
        if (k.p_one == 0.0) EXPECT_EQ(coder.generic_contexts[0], 45);
        if (k.p_one == 1.0) EXPECT_EQ(coder.generic_contexts[0], 91);
        kalo::mq_release(coder);
        EXPECT_TRUE(host.live_blocks().empty());
        EXPECT_TRUE(host.violations().empty());
    }
}

// A full chunk is appended only when the next byte arrives.
TEST(MqEncoder, ChunkIsAppendedWhenTheNextByteArrives) {
    TestHost host;
    MqEncoder coder;
    ASSERT_EQ(kalo::mq_start(coder, memory_of(host)), kalo::kOk);
    std::mt19937 random(3);
    bool saw_full_chunk = false;
    // The fill is looked at before each decision, so a full chunk is seen while nothing has been
    // appended yet.
    while (coder.accumulated_size == 0) {
        ASSERT_LE(coder.chunk_fill, kalo::kChunkSize);
        if (coder.chunk_fill == kalo::kChunkSize) saw_full_chunk = true;
        ASSERT_EQ(kalo::mq_encode_bit(coder, coder.generic_contexts[0], random() & 1), kalo::kOk);
    }
    EXPECT_TRUE(saw_full_chunk);
    EXPECT_EQ(coder.accumulated_size, kalo::kChunkSize);
    // The one byte in the chunk is the one whose arrival forced the append.
    EXPECT_EQ(coder.chunk_fill, 1u);
    kalo::mq_release(coder);
    EXPECT_TRUE(host.live_blocks().empty());
}

TEST(MqEncoder, FailedGrowthLeavesOnlyWhatReleaseFrees) {
    for (uint64_t fail : {1, 2, 3}) {  // the chunk, the first append, the second
        SCOPED_TRACE(fail);
        TestHost host;
        host.fail_at(fail);
        MqEncoder coder;
        kalo::ResultCode rc = kalo::mq_start(coder, memory_of(host));
        std::mt19937 random(5);
        for (int i = 0; rc == kalo::kOk && i < 3'000'000; ++i)
            rc = kalo::mq_encode_bit(coder, coder.generic_contexts[0], random() & 1);
        // Reached with kOk only if no allocation failed while coding; the flush is then the last
        // chance for the failure to show.
        if (rc == kalo::kOk) rc = kalo::mq_flush(coder);
        EXPECT_EQ(rc, kalo::kNoMemory);
        EXPECT_EQ(coder.accumulated_handle, 0u);
        kalo::mq_release(coder);
        EXPECT_TRUE(host.live_blocks().empty());
        EXPECT_TRUE(host.violations().empty());
    }
}

}  // namespace
