// SPDX-License-Identifier: BSD-2-Clause
// One encode call through the public API over a test host.
#pragma once

#include <cstdint>
#include <vector>

#include "kalo_jbig2.h"
#include "pages.h"
#include "scripted_matcher.h"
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
    uint64_t growth_calls = 0;   // allocs and reallocs of the encode call
};

// Encodes `page` with the encoder's settings; `in_handle` is passed in as the
// output block. The output block is left to the caller.
Encoded encode_page(TestHost &host, kalo_jbig2_encoder *encoder, const Bitmap &page,
                    const RasterOptions &options = {}, kalo_jbig2_mem_handle in_handle = 0);

// A symbol-mode encode over `script`, with an encoder of its own that is
// destroyed again; the output block is left to the caller.
Encoded encode_with_matcher(TestHost &host, MatcherScript &script, const Bitmap &page,
                            const RasterOptions &options = {}, bool embedded = false, uint32_t quality = 75,
                            kalo_jbig2_mem_handle in_handle = 0, uint64_t fail_at = 0);

// What `*out_size` holds before a call, to tell whether the call wrote it.
constexpr uint32_t kUnwrittenSize = 0xDEADBEEF;

}  // namespace kalo_test
