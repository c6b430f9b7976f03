// SPDX-License-Identifier: BSD-2-Clause
// The encoder object: creation, settings with their low-byte rules,
// refusals, destruction, and the output block handed in by the host.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "common/encoder_record.h"
#include "encode_page.h"
#include "kalo_jbig2_host.h"

namespace {

using kalo_test::Op;
using kalo_test::TestHost;

// Exercises the encoder object through its C interface, with TestHost as the host that supplies
// memory and records the calls made to it. The tests compare three things: the settings in the
// encoder's record, taken together as one value of this struct, the recorded host calls, and the
// output or result code of an encode. An encoder that was created is destroyed at the end, after
// which the host must hold no live blocks. Output blocks belong to the test, so they are released
// before that check.
struct Settings {
    uint8_t compression_mode;
    uint8_t output_mode;
    uint32_t quality_factor;
    bool operator==(const Settings &) const = default;
};

Settings settings_of(const kalo_jbig2_encoder *e) { return {e->compression_mode, e->output_mode, e->quality_factor}; }

TEST(Encoder, CreateFailsWithoutCallingLock) {
    TestHost host;
    // The first host call fails, and that is the allocation of the record. The single recorded
    // call shows that the failed handle is not passed on to lock.
    host.fail_at(1);
    EXPECT_EQ(host.create_encoder(), nullptr);
    ASSERT_EQ(host.calls().size(), 1u);
    EXPECT_EQ(host.calls()[0].op, Op::kAlloc);
}

TEST(Encoder, CreateFillsTheRecordAndCopiesTheMatcherTable) {
    TestHost host;
    kalo_jbig2_matcher_table table{};
    // Any non-null entry will do: it only has to be told apart from the null written to the host's
    // table later.
    table.set_quality = [](void *, uint32_t) {};
    int a1 = 0, a2 = 0, a3 = 0;
    kalo_jbig2_encoder *e = host.create_encoder(&table, &a1, &a2, &a3);
    ASSERT_NE(e, nullptr);
    table.set_quality = nullptr;  // later changes to the host's table do not count
    // Creation costs exactly one allocation and one lock. The block stays locked because the
    // returned pointer leads into it.
    ASSERT_EQ(host.calls().size(), 2u);
    EXPECT_EQ(host.calls()[0].op, Op::kAlloc);
    EXPECT_EQ(host.calls()[0].size, sizeof(kalo_jbig2_encoder));
    EXPECT_EQ(host.calls()[1].op, Op::kLock);
    EXPECT_EQ(e->self_handle, host.calls()[0].result);
    EXPECT_TRUE(host.is_locked(e->self_handle));
    // The defaults: symbol mode, file output, quality 75.
    EXPECT_EQ(settings_of(e), (Settings{1, 0, 75}));
    EXPECT_EQ(e->memory.context, &host);
    EXPECT_EQ(e->memory.matcher_arg1, &a1);
    EXPECT_EQ(e->memory.matcher_arg2, &a2);
    EXPECT_EQ(e->memory.matcher_arg3, &a3);
    // The host's table has held null here since the line above, so a non-null entry proves that
    // the encoder has its own copy.
    EXPECT_NE(e->matcher.set_quality, nullptr);

    const kalo_jbig2_encoder before = *e;
    // Both modes are moved off their defaults first, so that the reset has something to restore.
    // Handle, memory callbacks and matcher table must come through it unchanged.
    kalo_jbig2_enc_set_output_mode(e, 1);
    kalo_jbig2_enc_set_compression_mode(e, 0);
    kalo_jbig2_reset(e);
    EXPECT_EQ(settings_of(e), (Settings{1, 0, 75}));
    EXPECT_EQ(e->self_handle, before.self_handle);
    EXPECT_EQ(std::memcmp(&e->memory, &before.memory, sizeof before.memory), 0);
    EXPECT_EQ(std::memcmp(&e->matcher, &before.matcher, sizeof before.matcher), 0);

    // Saved beforehand because the record itself is gone after the destroy.
    const kalo_jbig2_mem_handle self = e->self_handle;
    host.clear_calls();
    kalo_jbig2_enc_destroy(e);
    // The block has to be unlocked before it is freed, and nothing else may be called.
    ASSERT_EQ(host.calls().size(), 2u);
    EXPECT_EQ(host.calls()[0].op, Op::kUnlock);
    EXPECT_EQ(host.calls()[0].handle, self);
    EXPECT_EQ(host.calls()[1].op, Op::kFree);
    EXPECT_EQ(host.calls()[1].handle, self);
    EXPECT_TRUE(host.live_blocks().empty());
    EXPECT_TRUE(host.violations().empty());
}

// Each step is applied to the settings left by the one before.
TEST(Encoder, SettingSequences) {
    enum Call { kMode, kOutput, kQuality, kReset };
    struct Step {
        Call call;
        // Wide enough for both 4294967295, passed on as unsigned, and -255, passed on as signed.
        int64_t value;
        uint32_t result;
        Settings after;
    };
    // Modes keep only their low byte: 257 and -255 (0xFFFFFF01) both store 1, and 256 stores 0.
    // Setting the compression mode puts the quality back to 75, even when the mode stays 1, as the
    // steps with 200 and 9 show. Quality is not cut to a byte but refused with 1 above 255, and it
    // is also refused in modes 0 and 2; a refusal leaves the old value in place.
    const Step steps[] = {
        {kQuality, 255, 0, {1, 0, 255}}, {kQuality, 256, 1, {1, 0, 255}}, {kQuality, 4294967295, 1, {1, 0, 255}},
        {kQuality, 0, 0, {1, 0, 0}},     {kQuality, 200, 0, {1, 0, 200}}, {kMode, 1, 0, {1, 0, 75}},
        {kOutput, 257, 0, {1, 1, 75}},   {kOutput, 2, 0, {1, 2, 75}},     {kOutput, -255, 0, {1, 1, 75}},
        {kMode, 256, 0, {0, 1, 75}},     {kQuality, 100, 1, {0, 1, 75}},  {kMode, 2, 0, {2, 1, 75}},
        {kQuality, 100, 1, {2, 1, 75}},  {kMode, 257, 0, {1, 1, 75}},     {kQuality, 9, 0, {1, 1, 9}},
        {kMode, -255, 0, {1, 1, 75}},    {kQuality, 9, 0, {1, 1, 9}},     {kReset, 0, 0, {1, 0, 75}},
    };
    TestHost host;
    kalo_jbig2_encoder *e = host.create_encoder();
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << "call " << s.call << " value " << s.value);
        // Stays 0 for the calls whose result is not taken, which is why their rows expect 0.
        uint32_t result = 0;
        switch (s.call) {
            case kMode: kalo_jbig2_enc_set_compression_mode(e, static_cast<int32_t>(s.value)); break;
            case kOutput: kalo_jbig2_enc_set_output_mode(e, static_cast<int32_t>(s.value)); break;
            case kQuality: result = kalo_jbig2_enc_set_param_quality_factor(e, static_cast<uint32_t>(s.value)); break;
            case kReset: kalo_jbig2_reset(e); break;
        }
        EXPECT_EQ(result, s.result);
        EXPECT_EQ(settings_of(e), s.after);
    }
    kalo_jbig2_enc_destroy(e);
    EXPECT_TRUE(host.live_blocks().empty());
}

TEST(Encoder, OutputModeChoosesTheLayout) {
    TestHost host;
    kalo_jbig2_encoder *e = host.create_encoder();
    kalo_jbig2_enc_set_compression_mode(e, 256);  // lossless, stored as 0
    const kalo_test::Bitmap page = kalo_test::glyph_page(50, 40);
    for (int32_t mode : {0, 1, 2, 257}) {
        SCOPED_TRACE(mode);
        kalo_jbig2_enc_set_output_mode(e, mode);
        const kalo_test::Encoded out = kalo_test::encode_page(host, e, page);
        ASSERT_EQ(out.rc, KALO_JBIG2_OK);
        // Only a low byte of 1 selects embedded output, so 257 counts as embedded and 2 gives a
        // file.
        const bool embedded = (mode & 0xFF) == 1;
        if (embedded) {
            // Embedded output starts directly with a segment header: four bytes of segment number
            // 0, then the flags byte, where 0x30 is type 48, page information.
            EXPECT_EQ(out.bytes[0] | out.bytes[1] | out.bytes[2] | out.bytes[3], 0);
            EXPECT_EQ(out.bytes[4], 0x30);
        } else {
            // A file starts with the JBIG2 signature, whose first byte is 0x97. Its header takes
            // 13 bytes, so the same flags byte is found at 13 + 4 = 17.
            EXPECT_EQ(out.bytes[0], 0x97);
            EXPECT_EQ(out.bytes[17], 0x30);
        }
        host.release(out.handle);
    }
    kalo_jbig2_enc_destroy(e);
    EXPECT_TRUE(host.live_blocks().empty());
}

TEST(Encoder, OutputBlockHandedInIsResizedNotAllocated) {
    TestHost host;
    kalo_jbig2_encoder *e = host.create_encoder();
    kalo_jbig2_enc_set_compression_mode(e, 0);
    const kalo_test::Bitmap page = kalo_test::noise_page(300, 200, 0.2);
    const kalo_test::Encoded fresh = kalo_test::encode_page(host, e, page);
    ASSERT_EQ(fresh.rc, KALO_JBIG2_OK);
    // A block that is far too small, one that fits exactly and one that is larger than needed.
    // Each must end up at the exact output size.
    for (uint32_t old_size : {1u, fresh.size, 1'000'000u}) {
        SCOPED_TRACE(old_size);
        const kalo_jbig2_mem_handle mine = TestHost::alloc_cb(&host, old_size);
        // Cleared after the test's own allocation, so that only the encoder's calls are examined.
        host.clear_calls();
        const kalo_test::Encoded out = kalo_test::encode_page(host, e, page, {}, mine);
        ASSERT_EQ(out.rc, KALO_JBIG2_OK);
        EXPECT_EQ(out.bytes, fresh.bytes);
        EXPECT_EQ(host.block_size(out.handle), out.size);
        int output_reallocs = 0;
        for (const auto &call : host.calls()) {
            // Counts the resizes of the block handed in. Exactly one is expected, straight to the
            // final size, even if the block already had it. The result may be a new handle, so
            // `mine` is not used after the encode.
            if (call.op == Op::kRealloc && call.handle == mine) {
                ++output_reallocs;
                EXPECT_EQ(call.size, fresh.size);
                EXPECT_EQ(call.result, out.handle);
            }
            // Working blocks may be allocated freely, but none of them may turn out to be the
            // output.
            if (call.op == Op::kAlloc) EXPECT_NE(call.result, out.handle);
        }
        EXPECT_EQ(output_reallocs, 1);
        host.release(out.handle);
    }
    host.release(fresh.handle);
    kalo_jbig2_enc_destroy(e);
    EXPECT_TRUE(host.live_blocks().empty());
    EXPECT_TRUE(host.violations().empty());
}

// Compression modes 2..255 encode as symbol mode: with a table that lacks the
// matcher's operations that is a refusal, never a lossless page. The PDF
// call is refused outside mode 1 before anything happens.
TEST(Encoder, ModesOtherThanZeroTakeTheSymbolPath) {
    // Created without a matcher table, so the symbol path has to fail at its check for the
    // matcher's operations.
    TestHost host;
    kalo_jbig2_encoder *e = host.create_encoder();
    const kalo_test::Bitmap page = kalo_test::glyph_page(40, 30);
    for (int32_t mode : {1, 2, 255}) {
        SCOPED_TRACE(mode);
        kalo_jbig2_enc_set_compression_mode(e, mode);
        const kalo_test::Encoded out = kalo_test::encode_page(host, e, page);
        EXPECT_EQ(out.rc, KALO_JBIG2_ERR_MEMORY);
        host.release(out.handle);
    }
    const std::vector<uint8_t> raster = kalo_test::host_raster(page, page.stride(), true, false);
    for (int32_t mode : {0, 2, 255}) {
        kalo_jbig2_enc_set_compression_mode(e, mode);
        host.clear_calls();
        // The expected code is the one for a call that is not allowed, so the refusal comes from
        // the mode and not from the path, which could not be opened anyway.
        EXPECT_EQ(kalo_jbig2_enc_img_compress_bw_to_pdf(e, page.height, page.width, page.stride(), 0, 1,
                                                        raster.data(), "/nonexistent/never.pdf"),
                  KALO_JBIG2_ERR_NOT_ALLOWED);
        EXPECT_TRUE(host.calls().empty());
    }
    kalo_jbig2_enc_destroy(e);
    EXPECT_TRUE(host.live_blocks().empty());
}

// A page without pixels has no decoder that reads it: refused with 1 in every
// mode and output, and by the PDF call, before any host or matcher call.
TEST(Encoder, PagesWithoutPixelsAreRefused) {
    const std::string pdf = kalo_test::temp_dir() + "/empty.pdf";
    const uint8_t raster[8] = {};
    // Zero width, zero height and both, since either one alone leaves the page without pixels.
    for (const auto [width, height] : {std::pair{0u, 5u}, {5u, 0u}, {0u, 0u}}) {
        for (int32_t mode : {0, 1, 2}) {
            for (int32_t output : {0, 1}) {
                SCOPED_TRACE(testing::Message()
                             << width << "x" << height << " mode " << mode << " output " << output);
                TestHost host;
                // A matcher table is supplied here, so that symbol mode cannot fail for want of
                // one and hide the reason under test.
                kalo_jbig2_encoder *e = host.create_encoder(kalo_jbig2_host_matcher());
                kalo_jbig2_enc_set_compression_mode(e, mode);
                kalo_jbig2_enc_set_output_mode(e, output);
                host.clear_calls();
                // Handle and size start from recognisable values, so a write to either would show
                // even though the call fails.
                kalo_jbig2_mem_handle handle = 0x77;  // untouched: never a host call
                uint32_t size = kalo_test::kUnwrittenSize;
                EXPECT_EQ(kalo_jbig2_enc_img_compress_bw(e, height, width, 1, 300, 1, raster, &handle, &size),
                          KALO_JBIG2_ERR_NOT_ALLOWED);
                EXPECT_EQ(handle, 0x77u);
                EXPECT_EQ(size, kalo_test::kUnwrittenSize);
                EXPECT_EQ(kalo_jbig2_enc_img_compress_bw_to_pdf(e, height, width, 1, 300, 1, raster, pdf.c_str()),
                          KALO_JBIG2_ERR_NOT_ALLOWED);
                // The refusal has to come before the output file is created, not just before it is
                // filled.
                EXPECT_FALSE(std::filesystem::exists(pdf));
                // The calls were cleared after creation, so this covers both the plain and the PDF
                // call.
                EXPECT_TRUE(host.calls().empty());
                kalo_jbig2_enc_destroy(e);
                EXPECT_TRUE(host.live_blocks().empty());
            }
        }
    }
}

}  // namespace
