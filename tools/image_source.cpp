// SPDX-License-Identifier: BSD-2-Clause
#include "image_source.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "image_claims.h"
#include "messages.h"
#include "page_limits.h"
#include "pix_memory.h"
#include "pixel_limit.h"
#include "pnm_images.h"
#include "tiff_decode.h"

namespace kalo_tool {

namespace {

// How many times its own size a compressed image can grow when decoded
// (deflate's limit is about 1032; LZW and JPEG given room; BMP is read
// uncompressed).
uint64_t largest_expansion(ImageFormat format) {
    switch (format) {
        case ImageFormat::kBmp: return 1;
        case ImageFormat::kPng: return 1100;
        case ImageFormat::kGif: return 4200;
        default: return 1000;  // JPEG
    }
}

// The depth Leptonica decodes to: bilevel as 1 bit, gray as 8 (or 16),
// colour, and any palette once taken out, as 32.
uint32_t decoded_bits(uint32_t file_bits, l_int32 spp, bool palette) {
    if (palette || spp > 1) return 32;
    return file_bits <= 1 ? 1 : file_bits <= 8 ? 8 : 16;
}

// The bits per pixel of the rows a decoder holds whole beside the image:
// libpng's rows, as Leptonica reads them, and giflib's 8-bit raster.
uint32_t rows_held_bits(ImageFormat format, uint32_t file_bits) {
    switch (format) {
        case ImageFormat::kPng: return file_bits;
        case ImageFormat::kGif: return 8;
        default: return 0;
    }
}

// A second try of a failed read, one at a time.
std::mutex lone_decode;

// Leptonica's readers do not survive every allocation failure (1.82 writes
// an image's header through a calloc it never checks): they are called only
// with room for twice the image and its rows (at a byte a pixel at least:
// libpng unpacks them), and a little more. A failed read is told from a
// corrupt file by it too.
bool room_to_decode(const PageShape &shape) {
    constexpr uint64_t kHeadroom = uint64_t{16} << 20;  // bytes: the decoders' own tables
    const uint64_t row_bits = std::max<uint64_t>(shape.file_bits, 8);
    const uint64_t want = 2 * ((shape.width * shape.decoded_bits + 31) / 32 * 4 * shape.height +
                               (shape.width * row_bits + 7) / 8 * shape.height) +
                          kHeadroom;
    void *room = want <= SIZE_MAX ? std::malloc(static_cast<size_t>(want)) : nullptr;
    std::free(room);
    return room != nullptr;
}

}  // namespace

Pix *Image::decode(std::string *reason, bool *unitless) const {
    const std::vector<uint8_t> &bytes = input_->bytes;
    const UnwrittenPixMemory unwritten;  // the read may yet fail
    Pix *pix = nullptr;
    switch (kind_) {
        case Kind::kPnm:
            pix = read_pnm(bytes, pnm_);  // its raster was checked when it was found
            if (pix == nullptr) *reason = "out of memory";
            return pix;
        case Kind::kTiff: {
            TiffResolution resolution = TiffResolution::kNone;
            pix = decode_tiff_page_at(bytes, directory_, &resolution, reason);
            if (unitless != nullptr) *unitless = resolution == TiffResolution::kUnitless;
            return pix;
        }
        case Kind::kOther: {
            // Leptonica says only that it failed: a read that fails with
            // room for it is tried again, alone, before the file is called
            // corrupt, since other threads may have taken the room meanwhile
            // (a corrupt file fails every time).
            constexpr int kTries = 3;
            const QuietStandardError quiet;  // libpng and libjpeg print their errors
            if (room_to_decode(shape_)) pix = pixReadMem(bytes.data(), bytes.size());
            if (pix == nullptr) {
                const std::lock_guard<std::mutex> alone(lone_decode);
                for (int k = 1; pix == nullptr && k < kTries && room_to_decode(shape_); ++k)
                    pix = pixReadMem(bytes.data(), bytes.size());
            }
            if (pix == nullptr) *reason = room_to_decode(shape_) ? "corrupt or truncated image" : "out of memory";
            return pix;
        }
    }
    return pix;
}

ImageSource::ImageSource(InputFile input, uint64_t max_pixels)
    : input_(std::make_shared<const InputFile>(std::move(input))), max_pixels_(max_pixels) {
    const std::vector<uint8_t> &bytes = input_->bytes;
    format_ = format_of(bytes.data(), bytes.size());
    if (format_ == ImageFormat::kTiff) tiff_ = std::make_unique<TiffReader>(bytes, max_pixels_);
    count_ = count_images();
}

std::string ImageSource::where() const {
    return images_ == 0 && count_ <= 1 ? input_->name : input_->name + " (image " + std::to_string(images_ + 1) + ")";
}

size_t ImageSource::count_images() const {
    const std::vector<uint8_t> &bytes = input_->bytes;
    if (format_ == ImageFormat::kPnm) {
        size_t n = 0;
        PnmImage image;
        std::string reason;
        for (size_t at = 0; find_pnm_image(bytes, at, &image, &reason); at = image.end) {
            ++n;
            if (only_space_after(bytes, image.end)) break;
        }
        return n != 0 ? n : 1;
    }
    if (format_ == ImageFormat::kTiff) return std::max<size_t>(tiff_->count(), 1);
    return 1;
}

Image ImageSource::fail(const std::string &reason, std::string *error) {
    *error = where() + ": " + reason;
    done_ = true;
    return {};
}

Image ImageSource::next(std::string *error) {
    error->clear();
    if (done_) return {};
    if (format_ == ImageFormat::kPnm) return next_pnm(error);
    if (format_ == ImageFormat::kTiff) return next_tiff(error);
    return next_single(error);
}

// Each directory is read once, here, by the one handle, in chain order; its
// page is decoded by whoever decodes the image.
Image ImageSource::next_tiff(std::string *error) {
    TiffPage page;
    std::string reason;
    if (!tiff_->next(&page, &reason)) {
        if (reason.empty()) {
            done_ = true;
            return {};
        }
        return fail(reason, error);
    }
    ++images_;
    return Image(input_, page.directory, PageShape{page.width, page.height, page.decoded_bits});
}

Image ImageSource::next_pnm(std::string *error) {
    const std::vector<uint8_t> &bytes = input_->bytes;
    if (images_ != 0 && only_space_after(bytes, offset_)) {
        done_ = true;
        return {};
    }
    PnmImage image;
    std::string reason;
    if (!find_pnm_image(bytes, offset_, &image, &reason)) return fail(reason, error);
    if (!within_pixel_limit(image.width, image.height, max_pixels_))
        return fail(pixel_limit_message(image.width, image.height, max_pixels_), error);
    offset_ = image.end;
    ++images_;
    return Image(input_, Image::Kind::kPnm, image, PageShape{image.width, image.height, pnm_decoded_bits(image)});
}

Image ImageSource::next_single(std::string *error) {
    const std::vector<uint8_t> &bytes = input_->bytes;
    const std::string refusal = refusal_of(format_);
    if (!refusal.empty()) return fail(refusal, error);
    // Why a page of `bits` per pixel in the file cannot be read from it.
    auto size_refusal = [&](uint64_t width, uint64_t height, uint64_t bits) -> std::string {
        if (!page_is_addressable(width, height)) return page_limit_message(width, height);
        if ((width * bits + 7) / 8 * height > largest_expansion(format_) * bytes.size() + 4096)
            return "truncated: the header claims more pixels than the file can hold";
        if (!within_pixel_limit(width, height, max_pixels_)) return pixel_limit_message(width, height, max_pixels_);
        return "";
    };
    // The claim judged before Leptonica reads the header, which for a GIF
    // decodes the image: at 1 bit per pixel, the least it can take.
    uint64_t claimed_width = 0, claimed_height = 0;
    if (claimed_size(format_, bytes.data(), bytes.size(), &claimed_width, &claimed_height)) {
        if (claimed_width == 0 || claimed_height == 0) return fail("corrupt or truncated image header", error);
        const std::string claim = size_refusal(claimed_width, claimed_height, 1);
        if (!claim.empty()) return fail(claim, error);
    }
    l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
    const QuietStandardError quiet;
    if (pixReadHeaderMem(bytes.data(), bytes.size(), &format, &w, &h, &bps, &spp, &cmap) != 0 || bps <= 0 || spp <= 0)
        return fail("corrupt or truncated image header", error);
    const uint64_t width = static_cast<uint64_t>(w), height = static_cast<uint64_t>(h);
    const auto file_bits = static_cast<uint32_t>(bps * spp);
    const std::string header = size_refusal(width, height, file_bits);
    if (!header.empty()) return fail(header, error);
    done_ = true;  // one image
    ++images_;
    return Image(input_, Image::Kind::kOther, {},
                 PageShape{width, height, decoded_bits(file_bits, spp, cmap != 0),
                           rows_held_bits(format_, file_bits)});
}

}  // namespace kalo_tool
