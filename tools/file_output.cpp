/*
 * Moves whole files between disk and memory, reporting failure as false plus a message that starts
 * with the path. Reading replaces the caller's vector, while writing goes through a sibling file
 * that takes the final name only once it is complete.
 */
#include "file_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kalo_tool {

bool read_file(const std::string &path, std::vector<uint8_t> *bytes, std::string *error) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    bytes->clear();
    // Read in one piece when the size is known (a regular file), in steps
    // otherwise (a pipe).
    if (std::fseek(f, 0, SEEK_END) == 0) {
        // The size is only a hint for reserving memory; the loop below reads until fread returns
        // 0, so a wrong or missing size still works.
        const long size = std::ftell(f);
        if (size > 0) bytes->reserve(static_cast<size_t>(size));
        std::rewind(f);
    }
    uint8_t buffer[1 << 16];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        *error = path + ": read error";
        return false;
    }
    return true;
}

bool write_file(const std::string &path, const uint8_t *data, size_t size, std::string *error) {
    const std::string temporary = path + ".part";
    std::FILE *f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose comes first in the expression so that it runs even after a short write; it flushes
    // buffered bytes, so it can fail too.
    ok = (std::fclose(f) == 0) && ok;
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        *error = path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace kalo_tool
