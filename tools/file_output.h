// Reading and writing whole files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kalo_tool {

bool read_file(const std::string &path, std::vector<uint8_t> *bytes, std::string *error);

// Writes to a temporary file beside `path` and renames it into place, so that
// a failed write never leaves a truncated output behind.
bool write_file(const std::string &path, const uint8_t *data, size_t size, std::string *error);

}  // namespace kalo_tool
