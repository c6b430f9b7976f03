#include "image_source.h"

#include <fcntl.h>
#include <leptonica/allheaders.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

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

// The image libraries print their own complaints (libpng's "read error",
// libtiff's warnings) on standard error; the tool reports each failure once,
// in its own words, so they are silenced while an image is decoded. Only
// the reading thread writes to standard error.
class QuietStandardError {
public:
    QuietStandardError() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStandardError() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStandardError(const QuietStandardError &) = delete;
    QuietStandardError &operator=(const QuietStandardError &) = delete;

private:
    int saved_ = -1;
};

}  // namespace

Image::Image(Image &&other) noexcept
    : pix_(std::exchange(other.pix_, nullptr)), input_(std::move(other.input_)), raw_(other.raw_) {}

Image &Image::operator=(Image &&other) noexcept {
    if (this != &other) {
        pixDestroy(&pix_);
        pix_ = std::exchange(other.pix_, nullptr);
        input_ = std::move(other.input_);
        raw_ = other.raw_;
    }
    return *this;
}

Image::~Image() { pixDestroy(&pix_); }

Pix *Image::take() {
    if (pix_ == nullptr && input_ != nullptr) pix_ = read_raw_pbm(input_->bytes, raw_);
    input_.reset();
    return std::exchange(pix_, nullptr);
}

ImageSource::ImageSource(InputFile input) : input_(std::make_shared<const InputFile>(std::move(input))) {
    const std::vector<uint8_t> &bytes = input_->bytes;
    l_int32 format = IFF_UNKNOWN;
    if (bytes.size() >= 12) findFileFormatBuffer(bytes.data(), &format);
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7') format = IFF_PNM;
    format_ = format;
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
    if (L_FORMAT_IS_TIFF(format_)) {
        l_int32 n = 1;
        if (std::FILE *f = fmemopen(const_cast<uint8_t *>(bytes.data()), bytes.size(), "rb")) {
            if (tiffGetCount(f, &n) != 0 || n < 1) n = 1;
            std::fclose(f);
        }
        return static_cast<size_t>(n);
    }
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
    // Only the libraries behind these formats print on their own.
    const QuietStandardError quiet;
    if (L_FORMAT_IS_TIFF(format_)) return next_tiff(error);
    return next_single(error);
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
    if (image.kind == '4') {
        ++images_;
        return Image(input_, image);
    }
    Pix *pix = image.kind == '1' ? read_plain_pbm(bytes, image)
                                 : pixReadMemPnm(bytes.data() + image.begin, image.end - image.begin);
    if (pix == nullptr) return fail("cannot be decoded (corrupt, or out of memory)", error);
    ++images_;
    return Image(pix);
}

Image ImageSource::next_tiff(std::string *error) {
    const std::vector<uint8_t> &bytes = input_->bytes;
    if (images_ != 0 && offset_ == 0) {  // the last directory was read
        done_ = true;
        return {};
    }
    l_int32 w = 0, h = 0, bps = 0, spp = 0, res = 0, cmap = 0, format = 0;
    if (readHeaderMemTiff(bytes.data(), bytes.size(), static_cast<l_int32>(images_), &w, &h, &bps, &spp, &res,
                          &cmap, &format) != 0)
        return fail("corrupt or truncated TIFF", error);
    if (!page_is_addressable(static_cast<uint64_t>(w), static_cast<uint64_t>(h)))
        return fail(page_limit_message(static_cast<uint64_t>(w), static_cast<uint64_t>(h)), error);
    Pix *pix = pixReadMemFromMultipageTiff(bytes.data(), bytes.size(), &offset_);
    if (pix == nullptr) return fail("corrupt or truncated TIFF page", error);
    ++images_;
    return Image(pix);
}

Image ImageSource::next_single(std::string *error) {
    const std::vector<uint8_t> &bytes = input_->bytes;
    l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
    if (format_ == IFF_UNKNOWN) return fail("not an image format the tool reads", error);
    if (pixReadHeaderMem(bytes.data(), bytes.size(), &format, &w, &h, &bps, &spp, &cmap) != 0)
        return fail("corrupt or truncated image header", error);
    const uint64_t width = static_cast<uint64_t>(w), height = static_cast<uint64_t>(h);
    if (!page_is_addressable(width, height)) return fail(page_limit_message(width, height), error);
    const uint64_t raw_bytes = (width * static_cast<uint64_t>(bps) * static_cast<uint64_t>(spp) + 7) / 8 * height;
    const uint64_t expansion = largest_expansion(format_);
    if (expansion != 0 && raw_bytes > expansion * bytes.size() + 4096)
        return fail("truncated: the header claims more pixels than the file can hold", error);
    Pix *pix = pixReadMem(bytes.data(), bytes.size());
    if (pix == nullptr) return fail("corrupt or truncated image", error);
    done_ = true;  // one image
    ++images_;
    return Image(pix);
}

}  // namespace kalo_tool
