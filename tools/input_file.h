// SPDX-License-Identifier: BSD-2-Clause
// Reading one input into memory, safely: a regular file is read to the size
// it had when opened; standard input or a FIFO is read only after its first
// bytes name an image format the tool reads and its first header claims no
// more than the pixel limit, and no further than a cap; anything else (a
// folder, a device) is refused. Files and streams are refused alike by
// their first bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kalo_tool {

// The most a stream may hold; a regular file may be as large as this too.
constexpr uint64_t kMaxInputBytes = uint64_t{2} << 30;

struct InputFile {
    std::string name;  // as the user gave it, or "standard input" for "-"
    std::vector<uint8_t> bytes;
};

// On failure returns false with "NAME: reason" in `error`.
bool read_input(const std::string &name, uint64_t max_pixels, InputFile *input, std::string *error);

// A PDF read whole, a file or a stream alike, up to kMaxInputBytes.
bool read_pdf_input(const std::string &name, InputFile *input, std::string *error);

// Whether `name` is a regular file that starts as a PDF does; false for
// standard input, whose bytes cannot be looked at twice.
bool starts_as_pdf(const std::string &name);

}  // namespace kalo_tool
