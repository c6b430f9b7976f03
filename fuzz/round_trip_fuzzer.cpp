// SPDX-License-Identifier: BSD-2-Clause
// Round trip: any page, any row layout, through lossless mode and symbol
// mode over the reference host, decoded again by jbig2dec in process.
// Lossless mode and symbol mode at quality 255 must give back the page the
// library saw, pixel for pixel; lossy symbol mode a page of the same size.
// A second encode into the same output block must give the same bytes.
#include <cstring>

#include "decoders.h"
#include "fuzz_input.h"
#include "kalo_jbig2.h"
#include "kalo_jbig2_host.h"

using kalo_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kalo_fuzz::FuzzInput in{data, size};
    const uint8_t settings = in.byte();
    const int32_t mode = settings & 3;  // 0 lossless, 1..3 symbol mode (2 and 3 at quality 75)
    const bool embedded = (settings & 4) != 0;
    const uint32_t quality = in.byte();
    const uint32_t resolution = in.u16();
    const kalo_fuzz::FuzzPage page = kalo_fuzz::read_page(in, 2048, 256);

    kalo_jbig2_encoder *e = kalo_jbig2_host_create_encoder(nullptr);
    require(e != nullptr, "encoder created");
    kalo_jbig2_enc_set_compression_mode(e, mode);
    kalo_jbig2_enc_set_output_mode(e, embedded ? 1 : 0);
    const bool set = kalo_jbig2_enc_set_param_quality_factor(e, quality) == KALO_JBIG2_OK;
    require(set == (mode == 1), "quality accepted in mode 1 only");
    const bool exact = mode == 0 || (mode == 1 && quality == 255);

    kalo_jbig2_mem_handle out = 0;
    uint32_t out_size = 0;
    const uint32_t h = page.page.height, w = page.page.width;
    kalo_jbig2_result rc = kalo_jbig2_enc_img_compress_bw(e, h, w, page.bytes_per_row, resolution, page.black_is_one,
                                                          page.raster.data(), &out, &out_size);
    require(rc == KALO_JBIG2_OK, "page encoded");
    const uint8_t *bytes = kalo_jbig2_host_output_bytes(out);
    const std::vector<uint8_t> first(bytes, bytes + out_size);

    const std::optional<kalo_test::Bitmap> decoded = kalo_test::decode_output(first, embedded);
    require(decoded.has_value(), "output decodes");
    require(decoded->width == w && decoded->height == h, "decoded page has the page's size");
    if (exact) require(*decoded == page.visible, "lossless output decodes to the page");

    rc = kalo_jbig2_enc_img_compress_bw(e, h, w, page.bytes_per_row, resolution, page.black_is_one,
                                        page.raster.data(), &out, &out_size);
    require(rc == KALO_JBIG2_OK, "page encoded again into the same block");
    bytes = kalo_jbig2_host_output_bytes(out);
    require(out_size == first.size() && std::memcmp(bytes, first.data(), out_size) == 0,
            "the same page gives the same bytes");
    kalo_jbig2_host_free_output(out);
    kalo_jbig2_enc_destroy(e);
    return 0;
}
