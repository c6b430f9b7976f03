// SPDX-License-Identifier: BSD-2-Clause
// Large and tall pages, whose coded output runs past the coder's first
// 102400-byte chunk and into its growing block: the input describes the page
// (size, a tile of pixels repeated over it, and noise of a chosen density
// over a chosen band) instead of spelling out every pixel. Lossless mode and
// symbol mode at quality 255 must decode to the page exactly.
#include <random>

#include "decoders.h"
#include "fuzz_input.h"
#include "kalo_jbig2.h"
#include "kalo_jbig2_host.h"

using kalo_fuzz::require;

namespace {

constexpr uint64_t kMaxPixels = uint64_t{8} << 20;        // noise this large spills eight chunks
constexpr uint64_t kMaxSymbolPixels = uint64_t{4} << 20;  // the matcher's share of the run time

kalo_test::Bitmap make_page(kalo_fuzz::FuzzInput &in, bool tall) {
    uint32_t width = tall ? 1 + in.byte() % 64 : 1 + in.u16() % 16384;
    uint64_t height = tall ? 1 + in.u32() % (1u << 20) : 1 + in.u16() % 8192;
    if (uint64_t{width} * height > kMaxPixels) height = kMaxPixels / width;
    kalo_test::Bitmap page(width, static_cast<uint32_t>(height));
    const uint32_t tile_w = 1 + in.byte() % 64, tile_h = 1 + in.byte() % 64;
    const uint8_t density = in.byte();  // of 256
    const uint32_t band_top = in.u16() % page.height, band_rows = in.u32();
    const uint32_t seed = in.u32();
    size_t n = 0;
    const uint8_t *tile = in.rest(&n);
    std::minstd_rand noise(seed);
    for (uint32_t y = 0; y < page.height; ++y) {
        const bool in_band = y >= band_top && y - band_top < band_rows;
        for (uint32_t x = 0; x < width; ++x) {
            const size_t bit = size_t{y % tile_h} * tile_w + x % tile_w;
            bool black = n != 0 && ((tile[(bit / 8) % n] >> (bit % 8)) & 1);
            if (in_band && (noise() & 0xFF) < density) black = !black;
            if (black) page.set(x, y);
        }
    }
    return page;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kalo_fuzz::FuzzInput in{data, size};
    const uint8_t settings = in.byte();
    const bool embedded = (settings & 2) != 0;
    const bool tall = (settings & 4) != 0;
    const kalo_fuzz::FuzzPage page = kalo_fuzz::raster_of(make_page(in, tall), settings >> 3);
    const uint64_t pixels = uint64_t{page.page.width} * page.page.height;
    const int32_t mode = (settings & 1) != 0 && pixels <= kMaxSymbolPixels ? 1 : 0;

    kalo_jbig2_encoder *e = kalo_jbig2_host_create_encoder(nullptr);
    require(e != nullptr, "encoder created");
    kalo_jbig2_enc_set_compression_mode(e, mode);
    kalo_jbig2_enc_set_output_mode(e, embedded ? 1 : 0);
    if (mode == 1) kalo_jbig2_enc_set_param_quality_factor(e, 255);
    kalo_jbig2_mem_handle out = 0;
    uint32_t out_size = 0;
    const kalo_jbig2_result rc =
        kalo_jbig2_enc_img_compress_bw(e, page.page.height, page.page.width, page.bytes_per_row, 300,
                                       page.black_is_one, page.raster.data(), &out, &out_size);
    require(rc == KALO_JBIG2_OK, "page encoded");
    const uint8_t *bytes = kalo_jbig2_host_output_bytes(out);
    const std::optional<kalo_test::Bitmap> decoded =
        kalo_test::decode_output(std::vector<uint8_t>(bytes, bytes + out_size), embedded);
    require(decoded.has_value(), "output decodes");
    require(*decoded == page.visible, "output decodes to the page");
    kalo_jbig2_host_free_output(out);
    kalo_jbig2_enc_destroy(e);
    return 0;
}
