// SPDX-License-Identifier: BSD-2-Clause
// What kind of file an input is, from its first bytes alone, so that files
// and standard input are told apart the same way: the formats the tool
// reads, and the ones people give it that it does not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kalo_tool {

enum class ImageFormat {
    kUnknown,
    // Read.
    kPnm,  // PBM, PGM, PPM and PAM
    kPng,
    kTiff,  // and BigTIFF
    kJpeg,
    kBmp,
    kGif,
    // Refused by name.
    kPdf,
    kJpeg2000,
    kWebp,
};

// How many first bytes tell every format apart.
constexpr size_t kSignatureBytes = 12;

ImageFormat format_of(const uint8_t *bytes, size_t size);

// Empty for a format the tool reads; else why the input is refused.
std::string refusal_of(ImageFormat format);

}  // namespace kalo_tool
