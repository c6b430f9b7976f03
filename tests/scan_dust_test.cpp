// SPDX-License-Identifier: BSD-2-Clause
// Scan dust in lossy coding: black pieces of one or two pixels with no ink
// within 3 pixels go, at 300 dpi and finer; nothing else does (no larger
// piece, none nearer to ink, no mark of a clean page of text), and a
// decoder shows the page without them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../document/analysis/scan_dust.h"
#include "confusables/suite.h"
#include "document_lossy.h"
#include "pages.h"

namespace {

namespace cf = kalo_test::confusables;
using kalo_doc::Raster;
using kalo_test::Bitmap;

Raster raster_of(const Bitmap &b, uint32_t dpi) {
    Raster r;
    r.pixels = b.rows.data();
    r.width = b.width;
    r.height = b.height;
    r.stride = b.stride();
    r.x_resolution = r.y_resolution = dpi;
    return r;
}

Bitmap bitmap_of(const Raster &r) {
    Bitmap b(r.width, r.height);
    for (uint32_t y = 0; y < r.height; ++y)
        for (uint32_t x = 0; x < r.width; ++x)
            if (((r.pixels[size_t{y} * r.stride + x / 8] >> (7 - x % 8)) & 1) == (r.black_is_one ? 1 : 0))
                b.set(x, y);
    return b;
}

struct Piece {
    const char *what;
    std::vector<std::pair<uint32_t, uint32_t>> pixels;
    bool dust;
};

// A bar from (40, 4) to (44, 35), and pieces about it and apart.
const Piece kPieces[] = {
    {"one pixel alone", {{5, 5}}, true},
    {"two pixels side by side", {{5, 15}, {6, 15}}, false},
    {"two pixels corner to corner", {{5, 25}, {6, 26}}, false},
    {"three pixels", {{15, 5}, {16, 5}, {17, 5}}, false},
    {"two pixels 3 apart", {{15, 15}, {18, 15}}, false},
    {"one pixel 3 from the bar", {{37, 10}}, false},
    {"one pixel 4 from the bar", {{36, 20}}, true},
    {"one pixel at the page's corner", {{0, 39}}, true},
};

Bitmap page_of_pieces(bool with_dust) {
    Bitmap b(64, 40);
    for (uint32_t y = 4; y < 36; ++y)
        for (uint32_t x = 40; x < 45; ++x) b.set(x, y);
    for (const Piece &p : kPieces)
        if (with_dust || !p.dust)
            for (auto [x, y] : p.pixels) b.set(x, y);
    return b;
}

TEST(ScanDust, OnlyLonePiecesOfOneOrTwoPixelsGoAt300Dpi) {
    const Bitmap page = page_of_pieces(true), clean = page_of_pieces(false);
    std::vector<uint8_t> rows;
    const Raster out = kalo_doc::without_dust(raster_of(page, 300), &rows);
    const Bitmap got = bitmap_of(out);
    for (const Piece &p : kPieces)
        for (auto [x, y] : p.pixels) EXPECT_EQ(got.get(x, y), !p.dust) << p.what;
    EXPECT_EQ(got, clean);
    // White on black the same; coarser than 300 dpi on either axis, nothing.
    Bitmap inverted = page;
    for (uint8_t &byte : inverted.rows) byte = static_cast<uint8_t>(~byte);
    Raster white_on_black = raster_of(inverted, 300);
    white_on_black.black_is_one = false;
    EXPECT_EQ(bitmap_of(kalo_doc::without_dust(white_on_black, &rows)), clean);
    for (auto [x_dpi, y_dpi] : {std::pair{200u, 200u}, std::pair{300u, 150u}, std::pair{0u, 0u}}) {
        Raster coarse = raster_of(page, x_dpi);
        coarse.y_resolution = y_dpi;
        EXPECT_EQ(kalo_doc::without_dust(coarse, &rows).pixels, page.rows.data()) << x_dpi << " x " << y_dpi;
    }
}

// Every period, comma, i's dot and accent of the suite's faces, 5 to 12
// points, at 300 dpi is a mark with ink near it or larger than dust.
TEST(ScanDust, NoMarkOfTheSuitesCleanPagesIsDust) {
    if (cf::installed_faces().empty()) GTEST_SKIP() << "none of the suite's fonts is installed";
    for (const cf::FaceFile &face : cf::installed_faces())
        for (const uint32_t points : {5u, 6u, 8u, 12u}) {
            const std::optional<cf::SuitePage> page = cf::suite_page(face, points, 300, cf::Variant::clean, 0.1);
            ASSERT_TRUE(page.has_value()) << face.name;
            std::vector<uint8_t> rows;
            EXPECT_EQ(kalo_doc::without_dust(raster_of(page->clean, 300), &rows).pixels, page->clean.rows.data())
                << face.name << " " << points << " pt";
        }
}

// Through the document encoder and jbig2dec: lossy drops the dust, and
// keeps every other pixel of this page; lossless and 200 dpi keep it.
TEST(ScanDust, DecodedWithoutDustWhenLossyAt300Dpi) {
    const Bitmap page = page_of_pieces(true), clean = page_of_pieces(false);
    const std::optional<Bitmap> lossy = kalo_test::document_lossy(page, 300, 75);
    if (!lossy.has_value()) GTEST_SKIP() << "jbig2dec is not installed";
    EXPECT_EQ(*lossy, clean);
    EXPECT_EQ(kalo_test::document_lossy(page, 300, 255), page);
    EXPECT_EQ(kalo_test::document_lossy(page, 200, 75), page);
}

}  // namespace
