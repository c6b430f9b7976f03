// SPDX-License-Identifier: BSD-2-Clause
// A failing host: the fuzz input picks which of the call's allocations and
// resizes fails, and whether a failed resize releases the old block or keeps
// it as C realloc does. The library must answer 0 or 4, keep to the memory
// contract, and leave nothing but its output block, which the host frees
// (a keeping host also reclaims the block of its failed resize).
#include "fuzz_input.h"
#include "kalo_jbig2.h"
#include "kalo_jbig2_host.h"
#include "test_host.h"

using kalo_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kalo_fuzz::FuzzInput in{data, size};
    const uint8_t settings = in.byte();
    const int32_t mode = settings & 1;  // lossless, symbol mode
    const bool embedded = (settings & 2) != 0;
    const bool block_given = (settings & 4) != 0;
    const bool keeps = (settings & 8) != 0;
    const uint32_t quality = in.byte();
    const uint64_t fail_at = 1 + in.byte() % 64;
    const kalo_fuzz::FuzzPage page = kalo_fuzz::read_page(in, 4096, 256);

    kalo_test::TestHost host;
    host.keep_block_on_failed_resize(keeps);
    kalo_jbig2_encoder *e = host.create_encoder(kalo_jbig2_host_matcher());
    require(e != nullptr, "encoder created");
    kalo_jbig2_enc_set_compression_mode(e, mode);
    kalo_jbig2_enc_set_output_mode(e, embedded ? 1 : 0);
    kalo_jbig2_enc_set_param_quality_factor(e, quality);
    kalo_jbig2_mem_handle out = block_given ? kalo_test::TestHost::alloc_cb(&host, 1 + quality) : 0;
    uint32_t out_size = 0;
    host.fail_at(fail_at);
    const kalo_jbig2_result rc =
        kalo_jbig2_enc_img_compress_bw(e, page.page.height, page.page.width, page.bytes_per_row, 300,
                                       page.black_is_one, page.raster.data(), &out, &out_size);
    const bool failed = host.failures() != 0;
    host.fail_at(0);
    require(rc == (failed ? KALO_JBIG2_ERR_MEMORY : KALO_JBIG2_OK), "4 exactly when a host call failed");
    require(host.violations().empty(), "memory contract kept");
    if (rc == KALO_JBIG2_OK) {
        const kalo_test::Bitmap decoded =
            kalo_fuzz::require_decodable(host, out, out_size, embedded, page.page.width, page.page.height);
        if (mode == 0) require(decoded == page.visible, "lossless output decodes to the page");
    }
    require(host.reclaim_kept_blocks() <= (keeps ? 1u : 0u), "only a failed resize leaves a block to the host");
    host.release(out);
    kalo_jbig2_enc_destroy(e);
    require(host.live_blocks().empty(), "nothing left behind");
    return 0;
}
