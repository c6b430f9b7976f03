// SPDX-License-Identifier: BSD-2-Clause
#include "tiff_reader.h"

#include <algorithm>
#include <cmath>

#include "page_limits.h"
#include "pixel_limit.h"

namespace kalo_tool {

namespace {

// What each compression is called, and how many times its coded size a
// page's pixels can be at most: 0 where that is unbounded (above all the
// fax codings, where an unchanged row costs one bit whatever its width;
// for them at least the rows are bounded, `bit_per_row`).
struct Codec {
    uint16_t compression;
    const char *name;
    uint32_t expansion;
    bool bit_per_row;
};
constexpr Codec kCodecs[] = {
    {COMPRESSION_NONE, "uncompressed", 1, false},
    {COMPRESSION_CCITTRLE, "CCITT modified Huffman", 0, true},
    {COMPRESSION_CCITTFAX3, "CCITT Group 3", 0, true},
    {COMPRESSION_CCITTFAX4, "CCITT Group 4", 0, true},
    {COMPRESSION_LZW, "LZW", 4200, false},  // a 12-bit code stands for at most 4096 bytes
    {COMPRESSION_OJPEG, "old-style JPEG", 0, false},
    {COMPRESSION_JPEG, "JPEG", 0, false},
    {COMPRESSION_ADOBE_DEFLATE, "Deflate", 1100, false},  // deflate's own limit is about 1032
    {COMPRESSION_DEFLATE, "Deflate", 1100, false},
    {COMPRESSION_PACKBITS, "PackBits", 64, false},  // 2 bytes repeat one byte 128 times
    {COMPRESSION_JBIG, "JBIG", 0, false},
    {COMPRESSION_NEXT, "NeXT", 0, false},
    {COMPRESSION_THUNDERSCAN, "ThunderScan", 0, false},
    {COMPRESSION_PIXARLOG, "PixarLog", 0, false},
    {COMPRESSION_SGILOG, "SGI LogL", 0, false},
    {COMPRESSION_SGILOG24, "SGI LogLuv", 0, false},
    {COMPRESSION_JP2000, "JPEG 2000", 0, false},
    {COMPRESSION_LERC, "LERC", 0, false},
    {COMPRESSION_LZMA, "LZMA", 0, false},
    {COMPRESSION_ZSTD, "Zstandard", 0, false},
    {COMPRESSION_WEBP, "WebP", 0, false},
};

const Codec *codec_of(uint16_t compression) {
    for (const Codec &c : kCodecs)
        if (c.compression == compression) return &c;
    return nullptr;
}

// The coded bytes of the page that are in the file: each strip or tile's
// byte count as far as the file goes.
uint64_t bytes_held(TIFF *tiff, uint64_t file_size) {
    const uint32_t striles = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    uint64_t held = 0;
    for (uint32_t k = 0; k < striles; ++k) {
        const uint64_t at = TIFFGetStrileOffset(tiff, k), n = TIFFGetStrileByteCount(tiff, k);
        if (at < file_size) held += std::min(n, file_size - at);
    }
    return held;
}

// Why a directory's page cannot be decoded from what the file holds (a
// compression libtiff cannot decode, a claim of more pixels than its strips
// can hold, or than the pixel limit allows); empty where it can be tried.
std::string tiff_page_refusal(TIFF *tiff, uint64_t file_size, uint64_t max_pixels) {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, compression = COMPRESSION_NONE;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (!page_is_addressable(width, height)) return page_limit_message(width, height);
    const Codec *codec = codec_of(compression);
    // libtiff reads old-style JPEG by guesswork, where it reads it at all.
    if (codec == nullptr) return "TIFF compression " + std::to_string(compression) + " is not supported";
    if (compression == COMPRESSION_OJPEG || !TIFFIsCODECConfigured(compression))
        return std::string(codec->name) + " compression is not supported";
    if (codec->expansion != 0 || codec->bit_per_row) {
        const uint64_t held = bytes_held(tiff, file_size);
        const double row_bytes = std::ceil(static_cast<double>(width) * bits * samples / 8);
        const double most = static_cast<double>(codec->expansion) * static_cast<double>(held) + 4096;
        const bool too_many = codec->bit_per_row ? height > 8 * held + 8 : row_bytes * height > most;
        if (too_many) return "truncated: the page claims more pixels than the file can hold";
    }
    if (!within_pixel_limit(width, height, max_pixels)) return pixel_limit_message(width, height, max_pixels);
    return {};
}

}  // namespace

TiffReader::TiffReader(const std::vector<uint8_t> &bytes, uint64_t max_pixels)
    : bytes_(bytes), chain_(find_tiff_pages(bytes)), max_pixels_(max_pixels) {}

bool TiffReader::next(TiffPage *page, std::string *reason) {
    reason->clear();
    if (next_ == chain_.directories.size()) {
        if (chain_.end == TiffChain::End::kOutside)
            *reason = next_ == 0 ? "corrupt or truncated TIFF" : "truncated: the page's directory is not in the file";
        return false;
    }
    if (!handle_) {
        handle_ = std::make_unique<TiffHandle>(bytes_);
    } else if (!handle_->read_next_directory() && !handle_->failed()) {
        *reason = "corrupt TIFF directory";
        return false;
    }
    if (handle_->failed()) {
        *reason = handle_->out_of_memory() ? "out of memory" : "corrupt TIFF directory: " + handle_->errors();
        return false;
    }
    TIFF *tiff = handle_->tiff();
    page->directory = chain_.directories[next_++];
    if (TIFFCurrentDirOffset(tiff) != page->directory) {
        *reason = "corrupt TIFF: its directories are not one chain";
        return false;
    }
    *reason = tiff_page_refusal(tiff, bytes_.size(), max_pixels_);
    if (!reason->empty()) return false;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page->width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page->height);
    page->decoded_bits = tiff_decoded_bits(tiff);
    return true;
}

}  // namespace kalo_tool
