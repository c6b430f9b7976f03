// SPDX-License-Identifier: BSD-2-Clause
#include "image_format.h"

#include <cstring>

namespace kalo_tool {

namespace {

// Names an input's format by comparing its first bytes with fixed signatures, and words the
// refusal for formats that are not read. format_of tests the netpbm magic by hand, then walks
// kSignatures in order and returns the first match. refusal_of turns that result into a message,
// where an empty string means the input may go on.
struct Signature {
    ImageFormat format;
    size_t at;  // where the bytes stand in the file
    // Some signatures contain zero bytes, so the length has to come from `size`; strlen would cut
    // them short.
    const char *bytes;
    size_t size;
};
constexpr Signature kSignatures[] = {
    {ImageFormat::kPng, 0, "\x89PNG\r\n\x1A\n", 8},
    {ImageFormat::kTiff, 0, "II*\0", 4},
    {ImageFormat::kTiff, 0, "MM\0*", 4},
    {ImageFormat::kTiff, 0, "II+\0", 4},  // BigTIFF
    {ImageFormat::kTiff, 0, "MM\0+", 4},
    {ImageFormat::kJpeg, 0, "\xFF\xD8\xFF", 3},
    {ImageFormat::kBmp, 0, "BM", 2},
    {ImageFormat::kGif, 0, "GIF87a", 6},
    {ImageFormat::kGif, 0, "GIF89a", 6},
    {ImageFormat::kPdf, 0, "%PDF-", 5},
    {ImageFormat::kJpeg2000, 0, "\0\0\0\x0CjP  \r\n\x87\n", 12},  // the JP2 file's signature box
    {ImageFormat::kJpeg2000, 0, "\xFF\x4F\xFF\x51", 4},           // a bare codestream: SOC, SIZ
    {ImageFormat::kWebp, 8, "WEBP", 4},                           // after "RIFF" and a length
};

}  // namespace

ImageFormat format_of(const uint8_t *bytes, size_t size) {
    if (size >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7') return ImageFormat::kPnm;
    for (const Signature &s : kSignatures) {
        // RIFF also wraps other kinds of file, so WEBP at offset 8 counts only behind it.
        if (s.format == ImageFormat::kWebp && (size < 4 || std::memcmp(bytes, "RIFF", 4) != 0)) continue;
        // An input too short for an entry skips it: WebP needs 8 + 4 = 12 bytes.
        if (size >= s.at + s.size && std::memcmp(bytes + s.at, s.bytes, s.size) == 0) return s.format;
    }
    return ImageFormat::kUnknown;
}

std::string refusal_of(ImageFormat format) {
    switch (format) {
        case ImageFormat::kPdf:
            return "a PDF, which is rewritten on its own and from a file: kalo-jbig2 in.pdf -o out.pdf";
        case ImageFormat::kJpeg2000: return "a JPEG 2000 image, a format the tool does not read";
        case ImageFormat::kWebp: return "a WebP image, a format the tool does not read";
        case ImageFormat::kUnknown: return "not an image format the tool reads";
        default: return "";
    }
}

}  // namespace kalo_tool
