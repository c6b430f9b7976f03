// One encode call through the public API over a test host.
#pragma once

#include <cstdint>
#include <vector>

#include "kalo_jbig2.h"
#include "pages.h"
#include "test_host.h"

namespace kalo_test {

struct RasterOptions {
    uint32_t bytes_per_row = 0;  // 0: (width + 7) / 8
    bool black_is_one = true;
    bool pad_set = false;
    uint32_t resolution = 0;
};

struct Encoded {
    kalo_jbig2_result rc = 0;
    kalo_jbig2_mem_handle handle = 0;  // the output block, still the host's
    uint32_t size = 0;
    std::vector<uint8_t> bytes;  // the output on success
};

// Encodes `page` with the encoder's settings; `in_handle` is passed in as the
// output block. The output block is left to the caller.
Encoded encode_page(TestHost &host, kalo_jbig2_encoder *encoder, const Bitmap &page,
                    const RasterOptions &options = {}, kalo_jbig2_mem_handle in_handle = 0);

}  // namespace kalo_test
