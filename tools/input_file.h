// Reading one input into memory, safely: a regular file is read to the size
// it had when opened; standard input or a FIFO is read only after its first
// bytes name an image format, and no further than a cap; anything else (a
// folder, a device) is refused.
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
bool read_input(const std::string &name, InputFile *input, std::string *error);

// Whether the first bytes start an image format the tool reads.
bool looks_like_image(const uint8_t *bytes, size_t size);

}  // namespace kalo_tool
