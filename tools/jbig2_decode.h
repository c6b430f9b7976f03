// SPDX-License-Identifier: BSD-2-Clause
// A PDF's /JBIG2Decode image (embedded page segments, and the segments of
// its /JBIG2Globals) decoded by jbig2dec, within a memory cap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kalo_tool {

// Decodes the page into `height` rows of (width + 7) / 8 bytes, the
// samples the PDF filter gives (0 for a black pixel). False with a reason
// on any decoder error, on a page of another size than the image's, or
// where jbig2dec would need more than `max_memory` bytes.
bool decode_jbig2(const uint8_t *page, size_t page_size, const uint8_t *globals, size_t globals_size, uint32_t width,
                  uint32_t height, uint64_t max_memory, std::vector<uint8_t> *rows, std::string *why);

}  // namespace kalo_tool
