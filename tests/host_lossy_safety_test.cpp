// SPDX-License-Identifier: BSD-2-Clause
// Lossy symbol mode never turns one character into another: over the box of
// every component of the input, the decoded page differs only by edge noise.
#include <gtest/gtest.h>

#include <cmath>

#include "decoders.h"
#include "kalo_jbig2_host.h"
#include "pages.h"

namespace {

using kalo_test::Bitmap;

bool pixel(const Bitmap &b, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < b.width && y < b.height && b.get(uint32_t(x), uint32_t(y));
}

// On the outline: a pixel of the other colour among the eight around it.
bool on_outline(const Bitmap &b, int64_t x, int64_t y) {
    const bool v = pixel(b, x, y);
    for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dx = -1; dx <= 1; ++dx)
            if (pixel(b, x + dx, y + dy) != v) return true;
    return false;
}

using Box = kalo_test::ComponentBox;

// Edge noise: every differing pixel lies on the outline of both the input
// and the decoded page (an edge that moved, not a stroke that came or went),
// no solid square of differing pixels of side `block`, and few of them.
std::string check_box(const Bitmap &input, const Bitmap &decoded, const Box &b, int32_t block, double share) {
    const int32_t w = b.x1 - b.x0 + 1, h = b.y1 - b.y0 + 1;
    std::vector<int32_t> down(size_t(w), 0);
    uint32_t differing = 0;
    for (int32_t y = b.y0; y <= b.y1; ++y) {
        int32_t across = 0;
        for (int32_t x = b.x0; x <= b.x1; ++x) {
            const bool d = pixel(input, x, y) != pixel(decoded, x, y);
            int32_t &run = down[size_t(x - b.x0)];
            run = d ? run + 1 : 0;
            across = run >= block ? across + 1 : 0;
            if (across >= block) return "a solid block of differing pixels";
            if (!d) continue;
            ++differing;
            if (!on_outline(input, x, y) || !on_outline(decoded, x, y)) return "a differing pixel off the outlines";
        }
    }
    (void)h;
    if (differing > share * b.pixels + 2) return "too many differing pixels";
    return "";
}

struct Encoded {
    std::optional<Bitmap> decoded;
    uint32_t size;
};

Encoded encode(const Bitmap &page, uint32_t quality, uint32_t dpi) {
    kalo_jbig2_encoder *e = kalo_jbig2_host_create_encoder(nullptr);
    kalo_jbig2_enc_set_param_quality_factor(e, quality);
    kalo_jbig2_mem_handle out = 0;
    uint32_t size = 0;
    const kalo_jbig2_result rc = kalo_jbig2_enc_img_compress_bw(e, page.height, page.width, page.stride(), dpi, 1,
                                                                page.rows.data(), &out, &size);
    kalo_jbig2_enc_destroy(e);
    Encoded result{std::nullopt, size};
    if (rc == KALO_JBIG2_OK) {
        const uint8_t *p = kalo_jbig2_host_output_bytes(out);
        result.decoded = kalo_test::decode_jbig2_file(std::vector<uint8_t>(p, p + size));
    }
    kalo_jbig2_host_free_output(out);
    return result;
}

TEST(HostLossySafety, LookalikesStayApart) {
    for (uint32_t dpi : {200u, 300u}) {
        const std::optional<Bitmap> clean =
            kalo_test::render_postscript(std::string(KALO_TEST_FIXTURES) + "/lookalikes.ps", dpi);
        ASSERT_TRUE(clean.has_value()) << "Ghostscript is needed";
        for (bool noisy : {false, true}) {
            const Bitmap input = noisy ? kalo_test::scan_like(*clean, dpi) : *clean;
            const std::vector<Box> boxes = kalo_test::flood_fill_components(input);
            const uint32_t lossless = encode(input, 255, dpi).size;
            uint32_t previous = UINT32_MAX;
            for (uint32_t quality : {254u, 75u, 0u}) {
                SCOPED_TRACE(testing::Message() << dpi << " dpi" << (noisy ? " noisy" : " clean") << " q" << quality);
                const Encoded out = encode(input, quality, dpi);
                ASSERT_TRUE(out.decoded.has_value());
                const int32_t block = std::max(2, int32_t(std::lround(2.0 * dpi / 300.0)));
                // The documented bound: 4% of a shape's black pixels at
                // quality 254, rising linearly to 40% at quality 0.
                const double share = 0.04 + 0.36 * (254.0 - quality) / 254.0;
                size_t failures = 0;
                for (const Box &b : boxes) {
                    const std::string why = check_box(input, *out.decoded, b, block, share);
                    if (!why.empty() && failures++ < 5)
                        ADD_FAILURE() << why << " in the component at " << b.x0 << "," << b.y0;
                }
                // Lower quality merges more: the file never grows.
                EXPECT_LE(out.size, previous);
                previous = out.size;
                // Scan noise is rarely isolated pixels alone: shapes merge
                // only where it is, and lossy is never the larger.
                EXPECT_LE(out.size, lossless);
            }
        }
    }
}

}  // namespace
