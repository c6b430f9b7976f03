#include "image_source.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "messages.h"
#include "page_limits.h"
#include "pnm_images.h"

namespace kalo_tool {

namespace {

// How many times its own size a compressed image can grow when decoded, for
// the formats where that is bounded (deflate's limit is about 1032; LZW and
// JPEG given room). Others (TIFF's G4, above all) answer only to the page
// limit.
uint64_t largest_expansion(int format) {
    switch (format) {
        case IFF_BMP: return 1;
        case IFF_PNG: return 1100;
        case IFF_GIF: return 4200;
        case IFF_JFIF_JPEG: return 1000;
        default: return 0;
    }
}

}  // namespace

Pix *Image::decode(std::string *reason) const {
    const std::vector<uint8_t> &bytes = input_->bytes;
    Pix *pix = nullptr;
    switch (kind_) {
        case Kind::kRawPbm: pix = read_raw_pbm(bytes, pnm_); break;
        case Kind::kPlainPbm: pix = read_plain_pbm(bytes, pnm_); break;
        case Kind::kPnm: pix = pixReadMemPnm(bytes.data() + pnm_.begin, pnm_.end - pnm_.begin); break;
        case Kind::kTiff: {
            const QuietStandardError quiet;  // libtiff warns of tags it skips
            size_t directory = page_;
            pix = pixReadMemFromMultipageTiff(bytes.data(), bytes.size(), &directory);
            if (pix == nullptr) *reason = "corrupt or truncated TIFF page";
            return pix;
        }
        case Kind::kOther: {
            const QuietStandardError quiet;  // libpng and libjpeg print their errors
            pix = pixReadMem(bytes.data(), bytes.size());
            if (pix == nullptr) *reason = "corrupt or truncated image";
            return pix;
        }
    }
    // A PBM's raster was checked whole with its header: only memory fails.
    if (pix == nullptr)
        *reason = kind_ != Kind::kPnm ? "out of memory" : "cannot be decoded (corrupt, or out of memory)";
    return pix;
}

ImageSource::ImageSource(InputFile input) : input_(std::make_shared<const InputFile>(std::move(input))) {
    const std::vector<uint8_t> &bytes = input_->bytes;
    l_int32 format = IFF_UNKNOWN;
    if (bytes.size() >= 12) findFileFormatBuffer(bytes.data(), &format);
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7') format = IFF_PNM;
    format_ = format;
    if (L_FORMAT_IS_TIFF(format_)) tiff_pages_ = find_tiff_pages(bytes);
    count_ = count_images();
}

std::string ImageSource::where() const {
    return images_ == 0 ? input_->name : input_->name + " (image " + std::to_string(images_ + 1) + ")";
}

size_t ImageSource::count_images() const {
    const std::vector<uint8_t> &bytes = input_->bytes;
    if (format_ == IFF_PNM) {
        size_t n = 0;
        PnmImage image;
        std::string reason;
        for (size_t at = 0; find_pnm_image(bytes, at, &image, &reason); at = image.end) {
            ++n;
            if (only_space_after(bytes, image.end)) break;
        }
        return n != 0 ? n : 1;
    }
    if (L_FORMAT_IS_TIFF(format_)) return std::max<size_t>(tiff_pages_.size(), 1);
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
    if (format_ == IFF_PNM) return next_pnm(error);
    if (L_FORMAT_IS_TIFF(format_)) return next_tiff(error);
    return next_single(error);
}

Image ImageSource::next_tiff(std::string *error) {
    if (tiff_pages_.empty()) return fail("corrupt or truncated TIFF", error);
    if (images_ == tiff_pages_.size()) {
        done_ = true;
        return {};
    }
    const TiffPage &page = tiff_pages_[images_];
    if (!page_is_addressable(page.width, page.height)) return fail(page_limit_message(page.width, page.height), error);
    // Leptonica reads the first page from offset 0, each later one from its
    // directory.
    const size_t directory = images_ == 0 ? 0 : static_cast<size_t>(page.directory);
    ++images_;
    return Image(input_, Image::Kind::kTiff, {}, directory);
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
    offset_ = image.end;
    ++images_;
    const Image::Kind kind = image.kind == '4'   ? Image::Kind::kRawPbm
                             : image.kind == '1' ? Image::Kind::kPlainPbm
                                                 : Image::Kind::kPnm;
    return Image(input_, kind, image, 0);
}

Image ImageSource::next_single(std::string *error) {
    const std::vector<uint8_t> &bytes = input_->bytes;
    l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
    const QuietStandardError quiet;
    if (format_ == IFF_UNKNOWN) return fail("not an image format the tool reads", error);
    if (pixReadHeaderMem(bytes.data(), bytes.size(), &format, &w, &h, &bps, &spp, &cmap) != 0)
        return fail("corrupt or truncated image header", error);
    const uint64_t width = static_cast<uint64_t>(w), height = static_cast<uint64_t>(h);
    if (!page_is_addressable(width, height)) return fail(page_limit_message(width, height), error);
    const uint64_t raw_bytes = (width * static_cast<uint64_t>(bps) * static_cast<uint64_t>(spp) + 7) / 8 * height;
    const uint64_t expansion = largest_expansion(format_);
    if (expansion != 0 && raw_bytes > expansion * bytes.size() + 4096)
        return fail("truncated: the header claims more pixels than the file can hold", error);
    done_ = true;  // one image
    ++images_;
    return Image(input_, Image::Kind::kOther, {}, 0);
}

}  // namespace kalo_tool
