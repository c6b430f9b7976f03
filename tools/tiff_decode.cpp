// SPDX-License-Identifier: BSD-2-Clause
#include "tiff_decode.h"

#include <leptonica/allheaders.h>

#include <cmath>
#include <utility>

#include "pix_memory.h"
#include "pix_owner.h"

namespace kalo_tool {

namespace {

// The turns that show a page stored in each Orientation (1 to 8) upright:
// a quarter turn (1 clockwise, -1 anticlockwise), then flips.
struct Turn {
    int quarter;
    bool flip_lr, flip_tb;
};
constexpr Turn kTurns[9] = {
    {0, false, false},   // 0: not a value; as stored
    {0, false, false},   // 1: top left
    {0, true, false},    // 2: top right
    {0, true, true},     // 3: bottom right
    {0, false, true},    // 4: bottom left
    {1, true, false},    // 5: left top (transposed)
    {1, false, false},   // 6: right top
    {1, false, true},    // 7: right bottom
    {-1, false, false},  // 8: left bottom
};

// The page upright; false where memory ran out.
bool turn_upright(PixOwner &page, uint16_t orientation) {
    const Turn &t = kTurns[orientation < 9 ? orientation : 0];
    if (t.quarter != 0) {
        Pix *turned = pixRotate90(page.pix, t.quarter);
        if (turned == nullptr) return false;
        pixDestroy(&page.pix);
        page.pix = turned;
    }
    if (t.flip_lr && pixFlipLR(page.pix, page.pix) == nullptr) return false;
    if (t.flip_tb && pixFlipTB(page.pix, page.pix) == nullptr) return false;
    return true;
}

// Rows of 1 or 8 bits of one sample, in strips: read into an image of that
// depth. libtiff undoes the fill order; 1 is black in the image.
bool read_rows(TIFF *tiff, Pix *page, bool min_is_black) {
    const auto height = static_cast<uint32_t>(pixGetHeight(page));
    const size_t row_bytes = static_cast<size_t>(pixGetWpl(page)) * 4;
    if (static_cast<size_t>(TIFFScanlineSize64(tiff)) > row_bytes) return false;
    auto *row = reinterpret_cast<uint8_t *>(pixGetData(page));
    for (uint32_t y = 0; y < height; ++y, row += row_bytes)
        if (TIFFReadScanline(tiff, row, y, 0) != 1) return false;
    pixEndianByteSwap(page);  // bytes in file order to Leptonica's native words
    // 1 bit: 1 is black; 8 bits: 0 is.
    if ((pixGetDepth(page) == 1) == min_is_black) pixInvert(page, page);
    return true;
}

// Any other page through libtiff's RGBA reader, rows as stored, into
// Leptonica's RGBA words.
bool read_rgba(TIFF *tiff, Pix *page, uint16_t orientation) {
    const auto width = static_cast<uint32_t>(pixGetWidth(page));
    const auto height = static_cast<uint32_t>(pixGetHeight(page));
    auto *raster = reinterpret_cast<uint32_t *>(pixGetData(page));  // 32 bpp rows have no padding
    if (TIFFReadRGBAImageOriented(tiff, width, height, raster, orientation, 1) != 1) return false;
    const size_t n = static_cast<size_t>(width) * height;
    for (size_t k = 0; k < n; ++k) raster[k] = __builtin_bswap32(raster[k]);  // A B G R to R G B A
    return true;
}

void resolution_of(TIFF *tiff, Pix *page, TiffResolution *resolution) {
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (!(x > 0)) x = y;
    if (!(y > 0)) y = x;
    if (!(x > 0) || x > 1e6f || y > 1e6f) {
        *resolution = TiffResolution::kNone;
        return;
    }
    const float scale = unit == RESUNIT_CENTIMETER ? 2.54f : 1;
    *resolution = unit == RESUNIT_NONE ? TiffResolution::kUnitless : TiffResolution::kInches;
    pixSetResolution(page, static_cast<l_int32>(std::lround(x * scale)),
                     static_cast<l_int32>(std::lround(y * scale)));
}

// Rows of one 1- or 8-bit sample in strips, read as they are.
bool plain_rows(TIFF *tiff) {
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    return !TIFFIsTiled(tiff) && samples == 1 && (bits == 1 || bits == 8) &&
           (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
}

}  // namespace

uint32_t tiff_decoded_bits(TIFF *tiff) {
    uint16_t bits = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    return plain_rows(tiff) ? bits : 32;
}

Pix *decode_tiff_page_at(const std::vector<uint8_t> &bytes, uint64_t directory, TiffResolution *resolution,
                         std::string *reason) {
    TiffHandle handle(bytes, directory);
    // The reader has opened these bytes and read this directory: where it
    // cannot be done again, memory ran out.
    if (handle.tiff() == nullptr || handle.failed()) {
        *reason = "out of memory";
        return nullptr;
    }
    return decode_tiff_page(handle, resolution, reason);
}

Pix *decode_tiff_page(TiffHandle &handle, TiffResolution *resolution, std::string *reason) {
    TIFF *tiff = handle.tiff();
    // libtiff's errors say best what went wrong; failing without one, its
    // first warning.
    auto fail = [&](const std::string &why) -> Pix * {
        if (handle.out_of_memory()) *reason = "out of memory";
        else if (!handle.errors().empty()) *reason = "corrupt TIFF page: " + handle.errors();
        else if (!handle.first_warning().empty()) *reason = why + ": " + handle.first_warning();
        else *reason = why;
        return nullptr;
    };
    if (handle.failed()) return fail("corrupt TIFF page");
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, photometric = PHOTOMETRIC_MINISWHITE, orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    const bool plain = plain_rows(tiff);
    char why[1024] = "";
    if (!plain && TIFFRGBAImageOK(tiff, why) != 1) return fail(std::string("unsupported TIFF page: ") + why);
    PixOwner page{create_pix(width, height, plain ? bits : 32)};
    if (page.pix == nullptr) {
        *reason = "out of memory";
        return nullptr;
    }
    if (!handle.room_to_read()) return fail("out of memory");
    const bool read = plain ? read_rows(tiff, page.pix, photometric == PHOTOMETRIC_MINISBLACK)
                            : read_rgba(tiff, page.pix, orientation);
    if (!read || handle.failed()) return fail("corrupt TIFF page");
    if (!plain) {
        uint16_t extra = 0;
        uint16_t *kinds = nullptr;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra, &kinds);
        pixSetSpp(page.pix, extra != 0 ? 4 : 3);
    }
    if (!turn_upright(page, orientation)) {
        *reason = "out of memory";
        return nullptr;
    }
    resolution_of(tiff, page.pix, resolution);
    return page.release();
}

}  // namespace kalo_tool
