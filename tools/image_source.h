// The images of one input, one at a time, decoded through Leptonica: every
// image of a netpbm file, every page of a TIFF, the one image of any other
// format. Each header is checked before its image is decoded, so that a
// claim of more pixels than the file can hold is refused, not allocated.
#pragma once

#include <cstdint>
#include <string>

#include "input_file.h"

struct Pix;

namespace kalo_tool {

class ImageSource {
public:
    explicit ImageSource(InputFile input);
    ImageSource(const ImageSource &) = delete;
    ImageSource &operator=(const ImageSource &) = delete;

    // The next image (the caller destroys it), or null: at the end with
    // `error` empty, or on a failure with "NAME: reason" in `error`.
    Pix *next(std::string *error);

    const std::string &name() const { return input_.name; }
    // How many images the input holds, from its headers alone.
    size_t count() const;

private:
    Pix *next_pnm(std::string *error);
    Pix *next_tiff(std::string *error);
    Pix *next_single(std::string *error);
    std::string where() const;  // the input, and the image after the first

    InputFile input_;
    int format_ = 0;
    size_t offset_ = 0;  // the next netpbm image, or the next TIFF directory
    size_t images_ = 0;  // images returned so far
    bool done_ = false;
};

}  // namespace kalo_tool
