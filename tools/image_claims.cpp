// SPDX-License-Identifier: BSD-2-Clause
#include "image_claims.h"

#include <algorithm>
#include <cstring>

namespace kalo_tool {

namespace {

uint64_t big16(const uint8_t *p) { return uint64_t{p[0]} << 8 | p[1]; }
uint64_t big32(const uint8_t *p) { return big16(p) << 16 | big16(p + 2); }
uint64_t little16(const uint8_t *p) { return uint64_t{p[1]} << 8 | p[0]; }
uint64_t little32(const uint8_t *p) { return little16(p + 2) << 16 | little16(p); }

// The logical screen, then the blocks up to the first image descriptor.
bool gif_size(const uint8_t *bytes, size_t size, uint64_t *width, uint64_t *height) {
    if (size < 13) return false;
    *width = little16(bytes + 6);
    *height = little16(bytes + 8);
    size_t at = 13;
    if (bytes[10] & 0x80) at += size_t{3} << ((bytes[10] & 7) + 1);  // the global colour table
    while (at < size) {
        if (bytes[at] == 0x2C) {  // an image descriptor: left, top, width, height
            if (size - at < 9) return false;
            *width = std::max(*width, little16(bytes + at + 5));
            *height = std::max(*height, little16(bytes + at + 7));
            return true;
        }
        if (bytes[at] != 0x21 || size - at < 2) return true;  // not an extension: the decoder judges
        at += 2;
        while (at < size && bytes[at] != 0) at += size_t{bytes[at]} + 1;  // its sub-blocks
        ++at;
    }
    return true;
}

bool bmp_size(const uint8_t *bytes, size_t size, uint64_t *width, uint64_t *height) {
    if (size < 26) return false;
    if (little32(bytes + 14) == 12) {  // an OS/2 core header: 16-bit sides
        *width = little16(bytes + 18);
        *height = little16(bytes + 20);
        return true;
    }
    // Signed: a negative height is a top-down image.
    const int64_t w = static_cast<int32_t>(little32(bytes + 18)), h = static_cast<int32_t>(little32(bytes + 22));
    *width = static_cast<uint64_t>(w < 0 ? -w : w);
    *height = static_cast<uint64_t>(h < 0 ? -h : h);
    return true;
}

// The markers up to the first start of frame (T.81, B.1.1.3).
bool jpeg_size(const uint8_t *bytes, size_t size, uint64_t *width, uint64_t *height) {
    size_t at = 2;
    while (at + 4 <= size) {
        if (bytes[at] != 0xFF) return false;
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {  // fill bytes
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {  // no length
            at += 2;
            continue;
        }
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (size - at < 9) return false;
            *height = big16(bytes + at + 5);
            *width = big16(bytes + at + 7);
            return true;
        }
        at += 2 + static_cast<size_t>(big16(bytes + at + 2));
    }
    return false;
}

}  // namespace

bool claimed_size(ImageFormat format, const uint8_t *bytes, size_t size, uint64_t *width, uint64_t *height) {
    switch (format) {
        case ImageFormat::kPng:
            if (size < 24 || std::memcmp(bytes + 12, "IHDR", 4) != 0) return false;
            *width = big32(bytes + 16);
            *height = big32(bytes + 20);
            return true;
        case ImageFormat::kGif: return gif_size(bytes, size, width, height);
        case ImageFormat::kBmp: return bmp_size(bytes, size, width, height);
        case ImageFormat::kJpeg: return jpeg_size(bytes, size, width, height);
        default: return false;
    }
}

}  // namespace kalo_tool
