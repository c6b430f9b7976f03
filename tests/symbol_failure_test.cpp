// SPDX-License-Identifier: BSD-2-Clause
// Symbol mode when the matcher fails, lies or is incomplete, and when any
// host allocation fails: the result code, what is released, and the output
// variables.
#include <gtest/gtest.h>

#include "decoders.h"
#include "encode_page.h"

namespace {

using kalo_test::Bitmap;
using kalo_test::Encoded;
using kalo_test::kUnwrittenSize;
using kalo_test::MatcherScript;
using kalo_test::ScriptedClass;
using kalo_test::TestHost;

// The failure cases depend on these numbers: class 5 is 6 wide and 7 high with instances 50 and
// 51, class 8 is 9 wide and 4 high with instance 52. That makes two classes and three instances,
// so counts of 1 or 3 classes, or of 2 or 4 instances, are wrong answers.
std::vector<ScriptedClass> two_classes() {
    return {{5, kalo_test::noise_page(6, 7, 0.5, 1), {{50, 2, 3}, {51, 20, 3}}},
            {8, kalo_test::noise_page(9, 4, 0.5, 2), {{52, 5, 15}}}};
}

// Composed once, on the first call, and shared by reference. It holds just the two classes'
// instances, so an unchanged script accounts for every black pixel.
const Bitmap &two_class_page() {
    static const Bitmap page = kalo_test::compose(two_classes(), 40, 24);
    return page;
}

void expect_clean(const TestHost &host, const MatcherScript &script) {
    // front() is evaluated only when the expectation fails, which is when the list has an entry;
    // on an empty list it would be undefined.
    EXPECT_TRUE(host.violations().empty()) << host.violations().front();
    EXPECT_EQ(script.instances_alive, 0);
}

TEST(SymbolFailures, MissingMatcherSlotRefusedBeforeAnyCall) {
    // Slots 0 to 16 are each taken away alone, with a fresh host and script, so a check that skips
    // one slot shows up under that slot's number in the trace.
    for (int slot = 0; slot < 17; ++slot) {
        SCOPED_TRACE(slot);
        TestHost host;
        MatcherScript script = kalo_test::script_of(two_classes());
        script.missing_slots = {slot};
        const Encoded out = kalo_test::encode_with_matcher(host, script, two_class_page());
        EXPECT_EQ(out.rc, KALO_JBIG2_ERR_MEMORY);
        // An empty call list shows that even "create" was not reached, so there is no instance to
        // destroy.
        EXPECT_TRUE(script.calls.empty());
        EXPECT_EQ(out.growth_calls, 0u);
        EXPECT_EQ(out.handle, 0u);
        EXPECT_EQ(out.size, kUnwrittenSize);
        EXPECT_TRUE(host.live_blocks().empty());
    }
}

TEST(SymbolFailures, InstanceSetUp) {
    {
        TestHost host;
        MatcherScript script = kalo_test::script_of(two_classes());
        // With no instance made there must be no "destroy" either: the call list ends at "create",
        // and no growth call follows it.
        script.null_instance = true;
        const Encoded out = kalo_test::encode_with_matcher(host, script, two_class_page());
        EXPECT_EQ(out.rc, KALO_JBIG2_ERR_MEMORY);
        EXPECT_EQ(script.calls, std::vector<std::string>{"create"});
        EXPECT_EQ(out.growth_calls, 0u);
        EXPECT_TRUE(host.live_blocks().empty());
    }
    {
        TestHost host;
        MatcherScript script = kalo_test::script_of(two_classes());
        // The last argument makes the first growth call fail. The instance exists by then, so the
        // refusal has to pass through "destroy", and it comes before any option is set.
        const Encoded out = kalo_test::encode_with_matcher(host, script, two_class_page(), {}, false, 75, 0, 1);
        EXPECT_EQ(out.rc, KALO_JBIG2_ERR_MEMORY);
        EXPECT_EQ(script.calls, (std::vector<std::string>{"create", "destroy"}));
        EXPECT_EQ(out.size, kUnwrittenSize);
        EXPECT_TRUE(host.live_blocks().empty());
        expect_clean(host, script);
    }
}

// Each matcher answer that cannot be right, with the code it earns; the
// instance is destroyed and nothing the library obtained is left.
TEST(SymbolFailures, MatcherAnswers) {
    // A script's sizes are keyed by walk and class index, with walk 0 sizing, 1 copying and 2
    // listing instances, and hold height before width; positions are keyed by instance id and hold
    // x before y. So {2, 0} = {8, 6} makes class 5 one row higher in the instance walk than the 7
    // rows it was sized at.
    struct Case {
        const char *name;
        // Each change is applied to a fresh script, so no case sees another's. With rows padded to
        // 4 bytes the honest pool is 7 * 4 + 4 * 4 = 44 bytes: a copy-walk size of 7 by 60 needs 7
        // * 8 = 56 at once, and 11 by 9 needs exactly 44 and leaves nothing for the second class.
        void (*change)(MatcherScript &);
        // The range cases land just past 2000000000: a top of 1999999998 plus height 4, and a left
        // edge of 1999999996 plus width 6, both give 2000000002. The code 0 marks answers that are
        // odd but must be accepted.
        uint32_t rc;
    };
    // clang-format off
    const Case cases[] = {
        {"process_page fails", [](MatcherScript &s) { s.process_result = -1; }, 3},
        {"process_page fails with another negative", [](MatcherScript &s) { s.process_result = -77; }, 3},
        {"zero height in the sizing walk", [](MatcherScript &s) { s.sizes[{0, 0}] = {0, 6}; }, 6},
        {"negative width in the copy walk", [](MatcherScript &s) { s.sizes[{1, 1}] = {4, -1}; }, 6},
        {"copy walk asks for more than the pool", [](MatcherScript &s) { s.sizes[{1, 0}] = {7, 60}; }, 6},
        {"first class takes the whole pool", [](MatcherScript &s) { s.sizes[{1, 0}] = {11, 9}; }, 6},
        {"negative x", [](MatcherScript &s) { s.positions[51] = {-1, 3}; }, 6},
        {"negative y", [](MatcherScript &s) { s.positions[52] = {4, -2}; }, 6},
        {"bottom beyond the coder's range", [](MatcherScript &s) { s.positions[52] = {4, 1999999998}; }, 6},
        {"right edge beyond the coder's range", [](MatcherScript &s) { s.positions[50] = {1999999996, 3}; }, 6},
        {"height beyond the coder's range", [](MatcherScript &s) { s.sizes[{0, 0}] = {2000000001, 6}; }, 6},
        {"pool beyond 32 bits", [](MatcherScript &s) { s.sizes[{0, 0}] = {1900000000, 100}; }, 6},
        {"walk longer than the class count", [](MatcherScript &s) { s.class_count = 1; }, 6},
        {"walk shorter than the class count", [](MatcherScript &s) { s.class_count = 3; }, 6},
        {"classes walked with a count of 0", [](MatcherScript &s) { s.class_count = 0; }, 6},
        {"more instances than counted", [](MatcherScript &s) { s.instance_count = 2; }, 6},
        {"fewer instances than counted", [](MatcherScript &s) { s.instance_count = 4; }, 6},
        {"two classes with one id", [](MatcherScript &s) { s.classes[1].id = 5; }, 6},
        {"instance walk names another class", [](MatcherScript &s) { s.third_walk_ids[1] = 77; }, 6},
        {"instance walk gives another height", [](MatcherScript &s) { s.sizes[{2, 0}] = {8, 6}; }, 6},
        {"any negative id ends the class walk", [](MatcherScript &s) { s.end_of_classes = -9; }, 0},
        {"copy walk asks for less than the pool", [](MatcherScript &s) { s.sizes[{1, 0}] = {7, 1}; }, 0},
    };
    // clang-format on

    for (const Case &c : cases) {
        // Both output forms run for each answer, because they write different headers and must
        // refuse alike.
        for (bool embedded : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (embedded ? " embedded" : " file"));
            TestHost host;
            MatcherScript script = kalo_test::script_of(two_classes());
            c.change(script);
            const Encoded out = kalo_test::encode_with_matcher(host, script, two_class_page(), {}, embedded);
            EXPECT_EQ(out.rc, c.rc);
            // The last call has to be "destroy" on success as well as on failure; expect_clean
            // then confirms that no instance is alive.
            EXPECT_EQ(script.calls.back(), "destroy");
            expect_clean(host, script);
            if (c.rc != 0) {
                EXPECT_EQ(out.handle, 0u);
                EXPECT_EQ(out.size, kUnwrittenSize);
            } else if (!embedded) {
                // Only decodability is asked for, not equality with the page.
                EXPECT_TRUE(kalo_test::decode_jbig2_file(out.bytes).has_value());
            }
            // The refused cases arrive here with handle 0, so the release is written once for both
            // outcomes.
            host.release(out.handle);
            EXPECT_TRUE(host.live_blocks().empty());
        }
    }
}

// A page large enough that the dictionary and the residue each spill out of
// the coder's first chunk.
std::vector<ScriptedClass> sweep_classes() {
    // Half-density noise hardly compresses, so the million pixels of class 1 make the dictionary
    // long. Class 2 sits at column 1010, clear of it.
    return {{1, kalo_test::noise_page(1000, 1000, 0.5, 3), {{1, 0, 0}}},
            {2, kalo_test::noise_page(7, 9, 0.5, 4), {{2, 1010, 5}, {3, 1010, 50}}}};
}

const Bitmap &sweep_page() {
    static const Bitmap page = [] {
        // The page is twice as high as the large class: rows 0 to 999 hold class 1, and rows 1000
        // to 1999 are left for noise that no class covers.
        Bitmap p = kalo_test::compose(sweep_classes(), 1030, 2000);
        const Bitmap noise = kalo_test::noise_page(1000, 1000, 0.5, 5);
        for (uint32_t y = 0; y < 1000; ++y)
            for (uint32_t x = 0; x < 1000; ++x)
                if (noise.get(x, y)) p.set(x, 1000 + y);
        // The lower noise has a seed of its own and belongs to no instance, so all of it has to be
        // coded as residue.
        return p;
    }();
    return page;
}

// One clean encode counts the growth calls, then the encode is repeated once for each of them with
// only that call failing. Eight combinations of output form, handed-in block and host behaviour
// are swept this way.
TEST(SymbolFailures, EveryAllocationFailsCleanly) {
    for (bool embedded : {false, true}) {
        for (bool block_given : {false, true}) {
            for (bool keeps : {false, true}) {
                SCOPED_TRACE(testing::Message() << "embedded " << embedded << " block given " << block_given
                                                << " host keeps failed blocks " << keeps);
                TestHost clean_host;
                MatcherScript clean_script = kalo_test::script_of(sweep_classes());
                // This run hands in no block even when block_given is set. Its count still serves
                // for both, since allocations and resizes are numbered alike.
                const Encoded clean =
                    kalo_test::encode_with_matcher(clean_host, clean_script, sweep_page(), {}, embedded);
                ASSERT_EQ(clean.rc, KALO_JBIG2_OK);
                // Only file output is decoded here; for embedded output the result code is the
                // check on the clean run.
                const std::optional<Bitmap> decoded =
                    embedded ? std::nullopt : kalo_test::decode_jbig2_file(clean.bytes);
                if (!embedded) {
                    ASSERT_TRUE(decoded.has_value());
                    EXPECT_TRUE(*decoded == sweep_page());
                }
                // The growth call that first obtains the output block (13 or 18 bytes).
                // Numbered as fail_at counts them: from the first call after the
                // encoder's own block.
                uint64_t first_output = 0, n = 0;
                // The first allocation in the log is the encoder's own block, which fail_at does
                // not count, so it is passed over before numbering starts.
                bool encoder_block = true;
                for (const auto &call : clean_host.calls()) {
                    if (call.op != kalo_test::Op::kAlloc && call.op != kalo_test::Op::kRealloc) continue;
                    if (encoder_block) {
                        encoder_block = false;
                        continue;
                    }
                    ++n;
                    // Only the first match is kept, as a later call could ask for the same size.
                    // 13 bytes are the file header, 18 the embedded one.
                    if (first_output == 0 && call.size == (embedded ? 18u : 13u)) first_output = n;
                }
                ASSERT_GT(first_output, 0u);
                // Guards the sweep itself: if the page stopped spilling, fewer failure points
                // would be tried and the loop below would prove less without saying so.
                ASSERT_GE(clean.growth_calls,
                          first_output + 6);  // dictionary, text, residue, their chunks and spills

                size_t kept_total = 0;
                for (uint64_t k = 1; k <= clean.growth_calls; ++k) {
                    SCOPED_TRACE(k);
                    TestHost host;
                    host.keep_block_on_failed_resize(keeps);
                    // Allocated straight from the host before the encode starts, so it does not
                    // shift the numbering of k.
                    kalo_jbig2_mem_handle given = block_given ? TestHost::alloc_cb(&host, 40) : 0;
                    MatcherScript script = kalo_test::script_of(sweep_classes());
                    const Encoded out =
                        kalo_test::encode_with_matcher(host, script, sweep_page(), {}, embedded, 75, given, k);
                    EXPECT_EQ(out.rc, KALO_JBIG2_ERR_MEMORY);
                    // Exactly one failure means that the k-th call was really reached and that the
                    // library asked for no more memory after it was refused.
                    EXPECT_EQ(host.failures(), 1u);
                    expect_clean(host, script);
                    // Up to this point the caller's variables must be as they were: the handle is
                    // the given block or 0, and the size still has its unwritten mark.
                    if (k < first_output) {  // before the output block: untouched
                        EXPECT_EQ(out.handle, given);
                        EXPECT_EQ(out.size, kUnwrittenSize);
                    } else if (out.handle != 0) {
                        EXPECT_TRUE(host.is_live(out.handle));  // partly written, the host's
                        EXPECT_FALSE(host.is_locked(out.handle));
                    }
                    // A keeping host reclaims the block of its failed resize; then,
                    // as with a releasing host, nothing is left.
                    const size_t kept = host.reclaim_kept_blocks();
                    // One failing call per run can leave at most one kept block, and a releasing
                    // host leaves none.
                    EXPECT_LE(kept, keeps ? 1u : 0u);
                    kept_total += kept;
                    host.release(out.handle);
                    EXPECT_TRUE(host.live_blocks().empty());
                }
                // Without this the keeping variant could pass without ever having met a failed
                // resize.
                if (keeps) EXPECT_GE(kept_total, 2u);  // resizes of the coders' output and of the page output
            }
        }
    }
}

}  // namespace
