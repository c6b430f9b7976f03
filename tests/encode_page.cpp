// SPDX-License-Identifier: BSD-2-Clause
#include "encode_page.h"

namespace kalo_test {

// Lays the page out as a raster in the form the options ask for, runs one compress call on it and
// gathers what that call left behind. The matcher variant wraps the same path in an encoder of its
// own, setting the host to fail only once that encoder is ready.
Encoded encode_page(TestHost &host, kalo_jbig2_encoder *encoder, const Bitmap &page, const RasterOptions &options,
                    kalo_jbig2_mem_handle in_handle) {
    const uint32_t bytes_per_row = options.bytes_per_row != 0 ? options.bytes_per_row : page.stride();
    std::vector<uint8_t> raster = host_raster(page, bytes_per_row, options.black_is_one, options.pad_set);
    raster.push_back(0);  // a valid address also for an empty page
    Encoded out;
    out.handle = in_handle;
    out.size = kUnwrittenSize;
    out.rc = kalo_jbig2_enc_img_compress_bw(encoder, page.height, page.width, bytes_per_row, options.resolution,
                                            options.black_is_one ? 1 : 0, raster.data(), &out.handle, &out.size);
    // Bytes are read from the host only on success; after a failure the handle and size still show
    // what the call left in them.
    if (out.rc == KALO_JBIG2_OK) out.bytes = host.block_bytes(out.handle, out.size);
    return out;
}

Encoded encode_with_matcher(TestHost &host, MatcherScript &script, const Bitmap &page, const RasterOptions &options,
                            bool embedded, uint32_t quality, kalo_jbig2_mem_handle in_handle, uint64_t fail_at) {
    const kalo_jbig2_matcher_table table = script.table();
    kalo_jbig2_encoder *encoder = host.create_encoder(&table, &script);
    kalo_jbig2_enc_set_output_mode(encoder, embedded ? 1 : 0);
    // At 75 no call is made, so the encoder keeps the quality it was created with.
    if (quality != 75) kalo_jbig2_enc_set_param_quality_factor(encoder, quality);
    // Set after creation and settings, so that the failure is aimed at the encode call.
    host.fail_at(fail_at);
    Encoded out = encode_page(host, encoder, page, options, in_handle);
    out.growth_calls = host.growth_calls();
    host.fail_at(0);
    kalo_jbig2_enc_destroy(encoder);
    return out;
}

}  // namespace kalo_test
