// SPDX-License-Identifier: BSD-2-Clause
// The images of one input, one at a time: every image of a netpbm file
// (read by the tool), every page of a TIFF (through libtiff), the one image
// of a PNG, JPEG, BMP or GIF (through Leptonica). Each header is checked
// before its image is decoded, so that a claim of more pixels than the file
// can hold, or than the pixel limit allows, is refused, not allocated.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image_format.h"
#include "input_file.h"
#include "page_memory.h"
#include "pnm_images.h"
#include "tiff_pages.h"
#include "tiff_reader.h"

struct Pix;

namespace kalo_tool {

// An image as the reading thread hands it on: its input and its place
// there, its header checked; a worker decodes it, so that decoding runs in
// parallel (a TIFF's page through a handle of the worker's own).
class Image {
public:
    enum class Kind {
        kPnm,    // a netpbm image
        kTiff,   // one page of a TIFF
        kOther,  // the one image of any other format
    };
    Image() = default;
    Image(std::shared_ptr<const InputFile> input, Kind kind, const PnmImage &pnm, const PageShape &shape)
        : input_(std::move(input)), kind_(kind), pnm_(pnm), shape_(shape) {}
    // A TIFF's page whose directory starts at `directory`.
    Image(std::shared_ptr<const InputFile> input, uint64_t directory, const PageShape &shape)
        : input_(std::move(input)), kind_(Kind::kTiff), directory_(directory), shape_(shape) {}
    explicit operator bool() const { return input_ != nullptr; }
    // What decoding and encoding it is estimated to take, in bytes.
    uint64_t memory() const { return page_memory(shape_); }
    // The decoded image, the caller's to destroy; null with a reason when
    // it cannot be decoded ("out of memory" where there is no memory for
    // it). `unitless`, where given, says whether the image's resolution is
    // numbers the file gives without a unit, whose ratio alone holds. Images
    // of one input may be decoded in several threads at once.
    Pix *decode(std::string *reason, bool *unitless = nullptr) const;

private:
    std::shared_ptr<const InputFile> input_;
    Kind kind_ = Kind::kOther;
    PnmImage pnm_;            // a netpbm image's place in the input
    uint64_t directory_ = 0;  // a TIFF page's directory
    PageShape shape_;
};

class ImageSource {
public:
    // Pages of more than `max_pixels` are refused.
    ImageSource(InputFile input, uint64_t max_pixels);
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
    std::string where() const;                                  // the input, and the image after the first
    Image fail(const std::string &reason, std::string *error);  // ends the input

    std::shared_ptr<const InputFile> input_;
    std::unique_ptr<TiffReader> tiff_;  // a TIFF's pages, walked with one handle
    size_t count_ = 1;
    ImageFormat format_ = ImageFormat::kUnknown;
    uint64_t max_pixels_ = 0;
    size_t offset_ = 0;  // the next netpbm image
    size_t images_ = 0;  // images returned so far
    bool done_ = false;
};

}  // namespace kalo_tool
