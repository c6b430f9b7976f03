// The images of one input, one at a time, decoded through Leptonica: every
// image of a netpbm file, every page of a TIFF, the one image of any other
// format. Each header is checked before its image is decoded, so that a
// claim of more pixels than the file can hold is refused, not allocated.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "input_file.h"
#include "pnm_images.h"

struct Pix;

namespace kalo_tool {

// An image as the reading thread hands it on: decoded, or (a raw PBM,
// whose rows need only be copied) the place in its input where a worker
// takes it from, so that the copy runs in parallel.
class Image {
public:
    Image() = default;
    explicit Image(Pix *pix) : pix_(pix) {}
    Image(std::shared_ptr<const InputFile> input, const PnmImage &raw) : input_(std::move(input)), raw_(raw) {}
    Image(Image &&other) noexcept;
    Image &operator=(Image &&other) noexcept;
    ~Image();
    explicit operator bool() const { return pix_ != nullptr || input_ != nullptr; }
    // The decoded image, handed over to the caller; null when out of memory.
    Pix *take();

private:
    Pix *pix_ = nullptr;
    std::shared_ptr<const InputFile> input_;
    PnmImage raw_;
};

class ImageSource {
public:
    explicit ImageSource(InputFile input);
    ImageSource(const ImageSource &) = delete;
    ImageSource &operator=(const ImageSource &) = delete;

    // The next image, or an empty one: at the end with `error` empty, or on
    // a failure with "NAME: reason" in `error`.
    Image next(std::string *error);

    const std::string &name() const { return input_->name; }
    // How many images the input holds, from its headers alone, and how
    // many have been handed on.
    size_t count() const { return count_; }
    size_t images() const { return images_; }

private:
    size_t count_images() const;
    Image next_pnm(std::string *error);
    Image next_tiff(std::string *error);
    Image next_single(std::string *error);
    std::string where() const;  // the input, and the image after the first
    Image fail(const std::string &reason, std::string *error);  // ends the input

    std::shared_ptr<const InputFile> input_;
    size_t count_ = 1;
    int format_ = 0;
    size_t offset_ = 0;  // the next netpbm image, or the next TIFF directory
    size_t images_ = 0;  // images returned so far
    bool done_ = false;
};

}  // namespace kalo_tool
