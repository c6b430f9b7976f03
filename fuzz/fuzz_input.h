// SPDX-License-Identifier: BSD-2-Clause
// What every fuzz target shares: a reader over the fuzzer's bytes, the page
// those bytes describe, and a failed check that stops the run loudly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kalo_jbig2.h"
#include "pages.h"
#include "test_host.h"

namespace kalo_fuzz {

// Reads the input front to back; past its end every read gives 0, so that
// each target decides what an exhausted input means.
struct FuzzInput {
    const uint8_t *data;
    size_t size;
    size_t at = 0;

    bool empty() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t u16() { return uint32_t{byte()} | uint32_t{byte()} << 8; }
    uint32_t u32() { return u16() | u16() << 16; }
    // The rest of the input, for page rows.
    const uint8_t *rest(size_t *n) {
        *n = at < size ? size - at : 0;
        const uint8_t *p = data + (at < size ? at : size);
        at = size;
        return p;
    }
};

// A page, the host raster it is handed over as, and what the library sees
// of it (rows shorter than the page hide their right-hand columns).
struct FuzzPage {
    kalo_test::Bitmap page;
    kalo_test::Bitmap visible;
    std::vector<uint8_t> raster;
    uint32_t bytes_per_row = 0;
    bool black_is_one = true;
};

// Width 1..max_width, height 1..max_height from three bytes, then a byte
// for the stride (two bytes short to five long), polarity and filler; the
// rows come from the rest of the input.
FuzzPage read_page(FuzzInput &in, uint32_t max_width, uint32_t max_height);

// Builds the raster of an already drawn page with the given layout.
FuzzPage raster_of(kalo_test::Bitmap page, uint8_t layout);

// A check that must hold: prints what failed and aborts, which the fuzzer
// reports as a crash and the replay as a failed test.
void require(bool condition, const char *what);

// The output block of a successful encode over `host`: it must be exactly
// as large as the output and decode to a page of the given size.
kalo_test::Bitmap require_decodable(const kalo_test::TestHost &host, kalo_jbig2_mem_handle out, uint32_t out_size,
                                    bool embedded, uint32_t width, uint32_t height);

// A scratch folder of this process, made once.
const std::string &scratch_dir();

}  // namespace kalo_fuzz
