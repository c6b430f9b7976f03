// SPDX-License-Identifier: BSD-2-Clause
// What a JBIG2 stream's segments claim, read before a decoder is given it:
// jbig2dec decodes every symbol instance a text region claims, as long as
// it claims, past the end of the data (a 198-byte stream claiming a
// billion instances kept it busy for minutes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kalo_tool {

// False with a reason where a text region of the segments in `data`
// (T.88 7.2 headers, embedded form) claims more symbol instances than the
// image has pixels. Segments past what can be read are left to the
// decoder.
bool jbig2_claims_fit(const uint8_t *data, size_t size, uint64_t pixels, std::string *why);

}  // namespace kalo_tool
