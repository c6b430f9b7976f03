#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace kalo_tool {

namespace {

// The first bytes of each format the tool reads (netpbm's "P1".."P7" apart).
struct Magic {
    const char *bytes;
    size_t size;
};
constexpr Magic kMagics[] = {
    {"\x89PNG", 4}, {"II*\0", 4}, {"MM\0*", 4}, {"II+\0", 4}, {"MM\0+", 4},  // PNG, TIFF, BigTIFF
    {"\xFF\xD8\xFF", 3}, {"BM", 2}, {"GIF87a", 6}, {"GIF89a", 6},           // JPEG, BMP, GIF
};

// Reads until `want` bytes are in or the stream ends; false on a read error.
bool read_fully(int fd, std::vector<uint8_t> *bytes, size_t want) {
    while (bytes->size() < want) {
        uint8_t buffer[1 << 16];
        const size_t room = want - bytes->size();
        const ssize_t n = ::read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        bytes->insert(bytes->end(), buffer, buffer + n);
    }
    return true;
}

bool read_open(int fd, const std::string &name, std::vector<uint8_t> *bytes, std::string *error) {
    struct stat status;
    if (fstat(fd, &status) != 0) {
        *error = name + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        *error = name + ": is a folder, not an image";
        return false;
    }
    if (S_ISREG(status.st_mode)) {
        const uint64_t size = static_cast<uint64_t>(status.st_size);
        if (size > kMaxInputBytes) {
            *error = name + ": larger than the 2 GiB the tool reads";
            return false;
        }
        bytes->reserve(static_cast<size_t>(size));
        if (!read_fully(fd, bytes, static_cast<size_t>(size))) {
            *error = name + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    if (!S_ISFIFO(status.st_mode) && !S_ISSOCK(status.st_mode)) {
        *error = name + ": not a regular file or a stream";
        return false;
    }
    // A stream: its first bytes must name a format before more is read.
    if (!read_fully(fd, bytes, 8)) {
        *error = name + ": " + std::strerror(errno);
        return false;
    }
    if (!looks_like_image(bytes->data(), bytes->size())) {
        *error = name + (bytes->empty() ? ": empty" : ": not an image format the tool reads");
        return false;
    }
    if (!read_fully(fd, bytes, kMaxInputBytes + 1)) {
        *error = name + ": " + std::strerror(errno);
        return false;
    }
    if (bytes->size() > kMaxInputBytes) {
        *error = name + ": longer than the 2 GiB the tool reads from a stream";
        return false;
    }
    return true;
}

}  // namespace

bool looks_like_image(const uint8_t *bytes, size_t size) {
    if (size >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7') return true;
    for (const Magic &magic : kMagics) {
        if (size >= magic.size && std::memcmp(bytes, magic.bytes, magic.size) == 0) return true;
    }
    return false;
}

bool read_input(const std::string &name, InputFile *input, std::string *error) {
    const bool standard_input = name == "-";
    input->name = standard_input ? "standard input" : name;
    input->bytes.clear();
    const int fd = standard_input ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = name + ": " + std::strerror(errno);
        return false;
    }
    bool ok = false;
    try {
        ok = read_open(fd, input->name, &input->bytes, error);
    } catch (const std::bad_alloc &) {
        *error = input->name + ": out of memory";
        input->bytes = {};
    }
    if (!standard_input) ::close(fd);
    if (ok && input->bytes.empty()) {
        *error = input->name + ": empty";
        ok = false;
    }
    return ok;
}

}  // namespace kalo_tool
