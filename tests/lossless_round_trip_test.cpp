// SPDX-License-Identifier: BSD-2-Clause
// Lossless pages read back by independent decoders: jbig2dec in process for
// every page of the table, and PDF renderers for embedded output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/encoder_record.h"
#include "decoders.h"
#include "encode_page.h"

namespace {

using kalo_test::Bitmap;
using kalo_test::Encoded;
using kalo_test::RasterOptions;
using kalo_test::TestHost;

using kalo_test::NamedPage;

// Pages are encoded losslessly through one fixture, decoded by other programs and compared pixel
// for pixel with the input. The fixture keeps one encoder for a whole test and checks after each
// encode that only the encoder's own block is left on the host. Further tests pin the exact
// leading and closing bytes of a file and how embedded output relates to it. The large text page
// is built once and shared, with a drawn glyph page standing in when no rendered text is
// available.
const Bitmap &text_page() {
    static const Bitmap page = [] {
        std::optional<Bitmap> rendered = kalo_test::rendered_text_page(300);
        return rendered ? *rendered : kalo_test::glyph_page(2479, 3508);
    }();
    return page;
}

// The raster variants of one page: polarity, filler bits, and rows equal to,
// longer than and shorter than the library's stride.
std::vector<RasterOptions> raster_variants(const Bitmap &page) {
    const uint32_t tight = page.stride();
    // Rows rounded up to whole 32-bit words: a width of 33 gives 8 bytes. With tight / 2 the
    // raster holds only the left part of the page.
    const uint32_t stride = (page.width + 31) / 32 * 4;
    std::vector<RasterOptions> variants;
    for (bool black_is_one : {true, false}) {
        for (bool pad_set : {false, true}) {
            for (uint32_t bpr : {tight, stride, stride + 5, tight / 2}) {
                // Half of a one-byte row is 0. Other tests here pass 0 and expect the full page
                // back, so it cannot stand for a cropped row.
                if (bpr == 0) continue;
                variants.push_back({bpr, black_is_one, pad_set, 0});
            }
        }
    }
    return variants;
}

std::string describe(const RasterOptions &o) {
    return "bytes_per_row " + std::to_string(o.bytes_per_row) + (o.black_is_one ? " black=1" : " black=0") +
           (o.pad_set ? " set filler" : " clear filler");
}

// The encoder is destroyed before the host is checked, so a block still live in TearDown was
// leaked by the library or by a test.
class LosslessRoundTrip : public testing::Test {
protected:
    void SetUp() override {
        encoder_ = host_.create_encoder();
        ASSERT_NE(encoder_, nullptr);
        kalo_jbig2_enc_set_compression_mode(encoder_, 0);
    }
    void TearDown() override {
        kalo_jbig2_enc_destroy(encoder_);
        EXPECT_TRUE(host_.live_blocks().empty());
        EXPECT_TRUE(host_.violations().empty());
    }
    // Encodes and hands the output back, leaving nothing allocated.
    std::vector<uint8_t> encode(const Bitmap &page, const RasterOptions &options, bool embedded) {
        // Set on every call because the encoder is reused and would otherwise keep the mode of the
        // previous page.
        kalo_jbig2_enc_set_output_mode(encoder_, embedded ? 1 : 0);
        const Encoded out = kalo_test::encode_page(host_, encoder_, page, options);
        EXPECT_EQ(out.rc, KALO_JBIG2_OK);
        // The block must be exactly as long as the reported size, with no spare room left from
        // growing it.
        EXPECT_EQ(host_.block_size(out.handle), out.size);
        EXPECT_FALSE(host_.is_locked(out.handle));
        host_.release(out.handle);
        // The encoder's own record is left out of the list, so working memory that outlives an
        // encode is caught here, at the page that caused it.
        EXPECT_EQ(host_.live_blocks(encoder_->self_handle).size(), 0u);
        return out.bytes;
    }

    TestHost host_;
    kalo_jbig2_encoder *encoder_ = nullptr;
};

uint32_t be32(const std::vector<uint8_t> &b, size_t at) {
    // The top bytes are widened before the shift, since a byte of 0x80 or more shifted by 24 would
    // not fit a signed int. The caller must make sure that at + 3 lies inside the vector.
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Every page of the table in every raster variant decodes to what the
// library was shown; filler bits and longer rows change no output byte, and
// embedded output is the file without its file-level parts.
TEST_F(LosslessRoundTrip, EveryPageOfTheTable) {
    for (const NamedPage &named : kalo_test::page_table()) {
        SCOPED_TRACE(named.name);
        std::vector<uint8_t> full_rows_output;
        for (const RasterOptions &options : raster_variants(named.page)) {
            SCOPED_TRACE(describe(options));
            const std::vector<uint8_t> file = encode(named.page, options, false);
            // A file has 102 bytes besides its coded data: 80 in front of it and two closing
            // segments of 11 bytes each.
            ASSERT_GE(file.size(), 102u);
            std::string messages;
            const std::optional<Bitmap> decoded = kalo_test::decode_jbig2_file(file, &messages);
            ASSERT_TRUE(decoded.has_value()) << messages;
            // Rows shorter than the page hide its right part, so the decoded page is compared with
            // the visible part, and its bytes are kept out of the comparison below.
            const bool full_rows = options.bytes_per_row >= named.page.stride();
            ASSERT_TRUE(*decoded ==
                        (full_rows ? named.page : kalo_test::visible_part(named.page, options.bytes_per_row)));
            if (full_rows) {
                // The first variant with full rows becomes the reference for the later ones.
                // Polarity, filler and row length describe only the input and must not reach the
                // output.
                if (full_rows_output.empty()) full_rows_output = file;
                EXPECT_TRUE(file == full_rows_output);
            }
        }
        const std::vector<uint8_t> embedded = encode(named.page, {}, true);
        // The 35 bytes are the 13-byte file header and the 22 bytes of the end-of-page and
        // end-of-file segments. What lies between them must be identical in both forms.
        ASSERT_EQ(embedded.size() + 35, full_rows_output.size());
        EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), full_rows_output.begin() + 13));
        // The page information segment takes 30 bytes, and the length field sits 7 bytes into the
        // next header. The length covers 26 bytes of region fields and the coded data, which is
        // what remains after 30 + 11 + 26 = 67 bytes.
        EXPECT_EQ(be32(embedded, 30 + 7), embedded.size() - 67 + 26);  // generic region data length
        // The embedded stream uses segment numbers 0 and 1, so 2 is the next free one for the
        // wrapper.
        const std::optional<Bitmap> decoded = kalo_test::decode_jbig2_file(kalo_test::wrap_as_file(embedded, 2));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_TRUE(*decoded == named.page);
        const std::optional<Bitmap> embedded_decoded = kalo_test::decode_jbig2_embedded(embedded);
        ASSERT_TRUE(embedded_decoded.has_value());
        EXPECT_TRUE(*embedded_decoded == named.page);
    }
}

TEST_F(LosslessRoundTrip, FullTextPage) {
    const Bitmap &page = text_page();
    // The row lengths below depend on this width: 2479 pixels round up to 78 words, or 312 bytes,
    // and 400 is longer than any rounding needs.
    ASSERT_EQ(page.width, 2479u);
    ASSERT_EQ(page.height, 3508u);
    for (bool black_is_one : {true, false}) {
        for (uint32_t bpr : {page.stride(), 312u, 400u}) {
            SCOPED_TRACE(testing::Message() << black_is_one << " " << bpr);
            const std::vector<uint8_t> file = encode(page, {bpr, black_is_one, !black_is_one, 300}, false);
            const std::optional<Bitmap> decoded = kalo_test::decode_jbig2_file(file);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_TRUE(*decoded == page);
        }
    }
    const std::vector<uint8_t> embedded = encode(page, {}, true);
    const std::optional<Bitmap> decoded = kalo_test::decode_jbig2_file(kalo_test::wrap_as_file(embedded, 2));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(*decoded == page);
    // Noise hardly compresses, so this page gives far more coded data than text of the same size.
    // The comparison builds the page again and relies on equal arguments giving equal noise.
    const std::optional<Bitmap> noise_decoded =
        kalo_test::decode_jbig2_file(encode(kalo_test::noise_page(2479, 3508, 0.5), {}, false));
    ASSERT_TRUE(noise_decoded.has_value());
    EXPECT_TRUE(*noise_decoded == kalo_test::noise_page(2479, 3508, 0.5));
}

TEST_F(LosslessRoundTrip, FirstEightyBytesOfAFile) {
    const std::vector<uint8_t> file = encode(text_page(), {0, true, false, 300}, false);
    // Coded counts the arithmetic data with its closing FF AC. The length field in the expected
    // bytes adds 26 for the region fields in front of it. The page size appears there as 0x09AF by
    // 0x0DB4, 2479 by 3508, and the resolution of 300 as 0x012C.
    const uint32_t coded = static_cast<uint32_t>(file.size() - 102);
    // The bytes in rows of the segments they belong to.
    // clang-format off
    const std::vector<uint8_t> expected = {
        0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A, 0x01, 0x00, 0x00, 0x00, 0x01,  // file header
        0x00, 0x00, 0x00, 0x00, 0x30, 0x00, 0x01, 0x00, 0x00, 0x00, 0x13,              // page information
        0x00, 0x00, 0x09, 0xAF, 0x00, 0x00, 0x0D, 0xB4, 0x00, 0x00, 0x01, 0x2C,
        0x00, 0x00, 0x01, 0x2C, 0x01, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x01, 0x26, 0x00, 0x01,                                      // generic region
        static_cast<uint8_t>((coded + 26) >> 24), static_cast<uint8_t>((coded + 26) >> 16),
        static_cast<uint8_t>((coded + 26) >> 8), static_cast<uint8_t>(coded + 26),
        0x00, 0x00, 0x09, 0xAF, 0x00, 0x00, 0x0D, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE};
    // clang-format on
    ASSERT_EQ(expected.size(), 80u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 80), expected);
    // End of page: segment 2 on page 1; end of file: segment 3.
    const std::vector<uint8_t> tail = {0xFF, 0xAC, 0, 0, 0, 2,    0x31, 0, 1, 0, 0, 0,
                                       0,    0,    0, 0, 3, 0x33, 0,    0, 0, 0, 0, 0};
    // The last 24 bytes are the FF AC that ends the coded data and two segment headers of 11
    // bytes, both with a data length of 0.
    EXPECT_EQ(std::vector<uint8_t>(file.end() - 24, file.end()), tail);
}

// Every segment number appears once and the end of page closes page 1:
// jbig2dec has nothing to warn about.
TEST_F(LosslessRoundTrip, DecoderReadsTheFileWithoutAWarning) {
    for (const Bitmap &page : {text_page(), kalo_test::noise_page(33, 3, 0.5)}) {
        std::string messages;
        const std::optional<Bitmap> decoded = kalo_test::decode_jbig2_file(encode(page, {}, false), &messages);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_TRUE(*decoded == page);
        // The decoded pixels alone would not show a numbering or page slip that the decoder
        // tolerates, so any message at all fails the test.
        EXPECT_EQ(messages, "");
    }
}

// A second oracle: PDF renderers reading the embedded output as an image.
TEST_F(LosslessRoundTrip, PdfRenderersShowTheSamePixels) {
    const std::string dir = kalo_test::temp_dir();
    const std::vector<NamedPage> pages = {{"glyphs", kalo_test::glyph_page(65, 41)},
                                          {"noise", kalo_test::noise_page(333, 77, 0.3)},
                                          {"text", text_page()}};
    for (const char *renderer : {"pdftoppm", "mutool"}) {
        if (!kalo_test::have_program(renderer)) {
            // A missing renderer is a failure and not a skip, so this check cannot drop out
            // unnoticed. The loop still tries the other one.
            ADD_FAILURE() << renderer << " is not installed";
            continue;
        }
        for (const NamedPage &named : pages) {
            SCOPED_TRACE(std::string(renderer) + " " + named.name);
            // The raster is given with black as 0 here, yet the PDF must show the same page, since
            // the encoder has already accounted for the input's polarity.
            const std::vector<uint8_t> embedded = encode(named.page, {0, false, false, 0}, true);
            const std::string path = dir + "/" + named.name + ".pdf";
            ASSERT_TRUE(kalo_test::write_file(path, kalo_test::pdf_around(embedded, {}, named.page.width,
                                                                          named.page.height)));
            const std::optional<Bitmap> shown = kalo_test::render_pdf(renderer, path);
            ASSERT_TRUE(shown.has_value());
            EXPECT_TRUE(*shown == named.page);
        }
    }
}

}  // namespace
