#include "encode_page.h"

namespace kalo_test {

Encoded encode_page(TestHost &host, kalo_jbig2_encoder *encoder, const Bitmap &page,
                    const RasterOptions &options, kalo_jbig2_mem_handle in_handle) {
    const uint32_t bytes_per_row = options.bytes_per_row != 0 ? options.bytes_per_row : page.stride();
    std::vector<uint8_t> raster = host_raster(page, bytes_per_row, options.black_is_one, options.pad_set);
    raster.push_back(0);  // a valid address also for an empty page
    Encoded out;
    out.handle = in_handle;
    out.rc = kalo_jbig2_enc_img_compress_bw(encoder, page.height, page.width, bytes_per_row,
                                            options.resolution, options.black_is_one ? 1 : 0,
                                            raster.data(), &out.handle, &out.size);
    if (out.rc == KALO_JBIG2_OK) out.bytes = host.block_bytes(out.handle, out.size);
    return out;
}

}  // namespace kalo_test
