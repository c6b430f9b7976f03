// libFuzzer target: any page, any settings, through every encode path of the
// library over the reference host. The first bytes choose the page size,
// row stride, polarity, mode, output and quality; the rest are the rows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kalo_jbig2.h"
#include "kalo_jbig2_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 8) return 0;
    const uint32_t width = 1 + (uint32_t(data[0]) | uint32_t(data[1] & 0x07) << 8);  // 1..2048
    const uint32_t height = 1 + data[2];                                             // 1..256
    // Rows from two bytes shorter than the pixels need to five bytes longer.
    const int64_t wanted = int64_t{(width + 7) / 8} + (data[3] & 7) - 2;
    const uint32_t bytes_per_row = wanted < 1 ? 1 : uint32_t(wanted);
    const uint8_t black_is_one = data[4] & 1;
    const int32_t mode = (data[4] >> 1) & 3;          // 0 lossless, 1..3 symbol mode
    const int32_t output = (data[4] >> 3) & 1;
    const uint32_t quality = data[5];
    const uint32_t resolution = uint32_t(data[6]) * 4;
    std::vector<uint8_t> raster(size_t(bytes_per_row) * height, 0);
    const size_t available = size - 8;
    std::memcpy(raster.data(), data + 8, available < raster.size() ? available : raster.size());

    kalo_jbig2_encoder *e = kalo_jbig2_host_create_encoder(nullptr);
    if (e == nullptr) return 0;
    kalo_jbig2_enc_set_compression_mode(e, mode);
    kalo_jbig2_enc_set_output_mode(e, output);
    kalo_jbig2_enc_set_param_quality_factor(e, quality);
    kalo_jbig2_mem_handle out = 0;
    uint32_t out_size = 0;
    kalo_jbig2_enc_img_compress_bw(e, height, width, bytes_per_row, resolution, black_is_one, raster.data(), &out,
                                   &out_size);
    // Again into the same block, as a host that reuses its output does.
    kalo_jbig2_enc_img_compress_bw(e, height, width, bytes_per_row, resolution, black_is_one, raster.data(), &out,
                                   &out_size);
    kalo_jbig2_host_free_output(out);
    if (data[7] == 0x5A) {
        kalo_jbig2_enc_img_compress_bw_to_pdf(e, height, width, bytes_per_row, resolution, black_is_one, raster.data(),
                                              "/dev/null");
    }
    kalo_jbig2_enc_destroy(e);
    return 0;
}
