// SPDX-License-Identifier: BSD-2-Clause
// Every host allocation of a lossless encode made to fail in turn, and pages
// too large to address.
#include <gtest/gtest.h>

#include "common/encoder_record.h"
#include "decoders.h"
#include "encode_page.h"

namespace {

using kalo_test::Bitmap;
using kalo_test::Encoded;
using kalo_test::Op;
using kalo_test::TestHost;

// The configurations of the sweep: output layout and whether the host hands
// in an output block of its own.
struct Config {
    bool embedded;
    bool block_given;
    bool host_keeps_block;  // a failed resize keeps the old block, as C realloc does
};

// Noise that codes to more than two chunks, so that the sweep meets the
// accumulated block's first alloc and a later realloc.
const Bitmap &sweep_page() {
    static const Bitmap page = kalo_test::noise_page(1700, 1500, 0.5, 9);
    return page;
}

struct Attempt {
    Encoded out;
    kalo_jbig2_mem_handle given = 0;
    uint64_t growth_calls = 0;
    size_t kept_blocks = 0;  // left to the host by failed resizes
};

Attempt run_once(TestHost &host, const Config &config, uint64_t fail_at) {
    host.keep_block_on_failed_resize(config.host_keeps_block);
    kalo_jbig2_encoder *e = host.create_encoder();
    EXPECT_NE(e, nullptr);
    kalo_jbig2_enc_set_compression_mode(e, 0);
    kalo_jbig2_enc_set_output_mode(e, config.embedded ? 1 : 0);
    Attempt run;
    if (config.block_given) {
        run.given = TestHost::alloc_cb(&host, 64);
        std::fill_n(const_cast<uint8_t *>(host.block_data(run.given)), 64, 0x5C);
    }
    host.fail_at(fail_at);
    run.out = kalo_test::encode_page(host, e, sweep_page(), {}, run.given);
    run.growth_calls = host.growth_calls();
    host.fail_at(0);
    run.kept_blocks = host.reclaim_kept_blocks();
    EXPECT_EQ(host.live_blocks(run.out.handle), std::vector<kalo_jbig2_mem_handle>{e->self_handle});
    kalo_jbig2_enc_destroy(e);
    return run;
}

TEST(LosslessFaults, EveryAllocationFailsCleanly) {
    std::vector<Config> configs;
    for (bool embedded : {false, true})
        for (bool block_given : {false, true})
            for (bool keeps : {false, true}) configs.push_back({embedded, block_given, keeps});
    for (const Config config : configs) {
        SCOPED_TRACE(testing::Message() << "embedded " << config.embedded << " block given " << config.block_given
                                        << " host keeps failed blocks " << config.host_keeps_block);
        TestHost clean_host;
        const Attempt clean = run_once(clean_host, config, 0);
        ASSERT_EQ(clean.out.rc, KALO_JBIG2_OK);
        const uint32_t needed = clean.out.size;
        ASSERT_GE(clean.growth_calls, 5u);  // bitmap, chunk, two chunk steps, output
        clean_host.release(clean.out.handle);

        size_t kept_total = 0;
        for (uint64_t n = 1; n <= clean.growth_calls; ++n) {
            SCOPED_TRACE(n);
            TestHost host;
            const Attempt run = run_once(host, config, n);
            EXPECT_EQ(run.out.rc, KALO_JBIG2_ERR_MEMORY);
            EXPECT_EQ(host.failures(), 1u);
            EXPECT_TRUE(host.violations().empty()) << host.violations().front();
            // Only a failed resize leaves the host a block to reclaim, and
            // only a keeping host has one.
            EXPECT_LE(run.kept_blocks, config.host_keeps_block ? 1u : 0u);
            kept_total += run.kept_blocks;
            const bool output_failed = n == clean.growth_calls;  // the output block comes last
            if (output_failed) {
                EXPECT_EQ(run.out.handle, 0u);
                EXPECT_EQ(run.out.size, needed);
            } else {
                EXPECT_EQ(run.out.handle, run.given);  // untouched, still the host's
                if (config.block_given) {
                    EXPECT_EQ(host.block_size(run.given), 64u);
                    EXPECT_EQ(host.block_data(run.given)[63], 0x5C);
                }
            }
            host.release(run.out.handle);
            EXPECT_TRUE(host.live_blocks().empty());
        }
        if (config.host_keeps_block) EXPECT_GE(kept_total, 1u);  // the coder's spill, the given output block
    }
}

TEST(LosslessFaults, PagesTooLargeToAddressAllocateNothing) {
    struct Case {
        uint32_t height, width;
    };
    const Case cases[] = {{1, UINT32_MAX},  {1, UINT32_MAX - 30}, {524288, 65536},
                          {2, 0x80000000u}, {0x80000000u, 1},     {UINT32_MAX, UINT32_MAX}};
    const uint8_t raster[16] = {};
    for (const Case &c : cases) {
        for (int32_t output : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " output " << output);
            TestHost host;
            kalo_jbig2_encoder *e = host.create_encoder();
            kalo_jbig2_enc_set_compression_mode(e, 0);
            kalo_jbig2_enc_set_output_mode(e, output);
            host.clear_calls();
            kalo_jbig2_mem_handle handle = 0;
            uint32_t size = 0;
            EXPECT_EQ(kalo_jbig2_enc_img_compress_bw(e, c.height, c.width, 0, 0, 1, raster, &handle, &size),
                      KALO_JBIG2_ERR_MEMORY);
            EXPECT_EQ(handle, 0u);
            EXPECT_TRUE(host.calls().empty());
            kalo_jbig2_enc_destroy(e);
            EXPECT_TRUE(host.live_blocks().empty());
        }
    }
}

}  // namespace
