// SPDX-License-Identifier: BSD-2-Clause
#include "fuzz_input.h"

#include "decoders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace kalo_fuzz {

FuzzPage raster_of(kalo_test::Bitmap page, uint8_t layout) {
    FuzzPage out;
    // Signed, because a one-byte stride with layout 0 gives 1 + 0 - 2 = -1, which the next line
    // raises to one byte.
    const int64_t wanted = int64_t{page.stride()} + (layout & 7) - 2;
    out.bytes_per_row = wanted < 1 ? 1 : static_cast<uint32_t>(wanted);
    out.black_is_one = (layout & 8) == 0;
    const bool pad_set = (layout & 16) != 0;
    out.raster = kalo_test::host_raster(page, out.bytes_per_row, out.black_is_one, pad_set);
    out.visible = kalo_test::visible_part(page, out.bytes_per_row);
    // Moved last, since the raster and the visible part are both made from it.
    out.page = std::move(page);
    return out;
}

FuzzPage read_page(FuzzInput &in, uint32_t max_width, uint32_t max_height) {
    // Each read is its own statement because the order of reads decides which input byte means
    // what.
    const uint32_t width = 1 + in.u16() % max_width;
    const uint32_t height = 1 + in.byte() % max_height;
    const uint8_t layout = in.byte();
    kalo_test::Bitmap page(width, height);
    size_t n = 0;
    const uint8_t *rows = in.rest(&n);
    std::memcpy(page.rows.data(), rows, n < page.rows.size() ? n : page.rows.size());
    // Bits beyond the width stay clear: the page is what it shows.
    const uint8_t last = static_cast<uint8_t>(0xFF00 >> (((width - 1) & 7) + 1));
    // For width 10 the mask is 0xFF00 >> 2 cut to a byte, 0xC0: two pixels kept. For width 8 it is
    // 0xFF.
    for (uint32_t y = 0; y < height; ++y) page.rows[size_t{y} * page.stride() + page.stride() - 1] &= last;
    return raster_of(std::move(page), layout);
}

void require(bool condition, const char *what) {
    if (condition) return;
    std::fprintf(stderr, "check failed: %s\n", what);
    // Unlike assert, this also stops builds that define NDEBUG.
    std::abort();
}

kalo_test::Bitmap require_decodable(const kalo_test::TestHost &host, kalo_jbig2_mem_handle out, uint32_t out_size,
                                    bool embedded, uint32_t width, uint32_t height) {
    // Comes before the decoding, which takes out_size bytes from the block.
    require(host.block_size(out) == out_size, "output block as large as the output");
    std::optional<kalo_test::Bitmap> decoded = kalo_test::decode_output(host.block_bytes(out, out_size), embedded);
    require(decoded.has_value(), "output decodes");
    require(decoded->width == width && decoded->height == height, "decoded page has the page's size");
    return std::move(*decoded);
}

const std::string &scratch_dir() {
    // Made on the first call; later calls return the same string, which lives until the process
    // exits.
    static const std::string dir = kalo_test::temp_dir();
    return dir;
}

}  // namespace kalo_fuzz
