// SPDX-License-Identifier: BSD-2-Clause
// The size a PNG, GIF, BMP or JPEG claims, read from its header by the tool
// itself: Leptonica's header reader decodes a whole GIF to tell its size,
// so a claim must be judged before Leptonica sees the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image_format.h"

namespace kalo_tool {

// False when the bytes there do not hold the header's size (yet). A GIF
// claims the larger of its screen and its first image.
bool claimed_size(ImageFormat format, const uint8_t *bytes, size_t size, uint64_t *width, uint64_t *height);

}  // namespace kalo_tool
