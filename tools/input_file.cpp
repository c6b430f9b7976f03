// SPDX-License-Identifier: BSD-2-Clause
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "image_claims.h"
#include "image_format.h"
#include "pixel_limit.h"
#include "pnm_images.h"

namespace kalo_tool {

namespace {

// How much of a stream is read before its first header is judged: a
// netpbm header with comments, a JPEG's markers before its frame, in one
// pipe's worth.
constexpr size_t kStreamHeadBytes = size_t{1} << 16;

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

// Why a stream's first image cannot be read, from its header alone: more
// pixels than the limit, or a raster longer than a stream may be. Empty
// when the header is fine, or not there yet (the whole input is judged
// later).
std::string first_claim_refusal(const std::vector<uint8_t> &bytes, uint64_t max_pixels) {
    const ImageFormat format = format_of(bytes.data(), bytes.size());
    if (format == ImageFormat::kPnm) {
        PnmImage image;
        std::string reason;
        // A header not all in the first 64 KiB is refused as bad.
        if (!read_pnm_header(bytes, 0, &image, &reason)) return reason;
        if (!within_pixel_limit(image.width, image.height, max_pixels))
            return pixel_limit_message(image.width, image.height, max_pixels);
        if (pnm_raster_bytes(image) > kMaxInputBytes)
            return "the header claims a raster larger than the 2 GiB the tool reads from a stream";
        return "";
    }
    uint64_t width = 0, height = 0;
    if (claimed_size(format, bytes.data(), bytes.size(), &width, &height) &&
        !within_pixel_limit(width, height, max_pixels))
        return pixel_limit_message(width, height, max_pixels);
    return "";
}

// `pdf`: the input must be a PDF, read whole; else an image.
bool read_open(int fd, const std::string &name, uint64_t max_pixels, bool pdf, std::vector<uint8_t> *bytes,
               std::string *error) {
    struct stat status;
    if (fstat(fd, &status) != 0) {
        *error = name + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        *error = name + ": is a folder, not an image";
        return false;
    }
    const bool regular = S_ISREG(status.st_mode);
    if (!regular && !S_ISFIFO(status.st_mode) && !S_ISSOCK(status.st_mode)) {
        *error = name + ": not a regular file or a stream";
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    if (regular && size > kMaxInputBytes) {
        *error = name + ": larger than the 2 GiB the tool reads";
        return false;
    }
    // The first bytes must name a format the tool reads before more is read.
    if (!read_fully(fd, bytes, kSignatureBytes)) {
        *error = name + ": " + std::strerror(errno);
        return false;
    }
    if (bytes->empty()) {
        *error = name + ": empty";
        return false;
    }
    const ImageFormat format = format_of(bytes->data(), bytes->size());
    const std::string refusal = pdf ? (format == ImageFormat::kPdf ? "" : "not a PDF") : refusal_of(format);
    if (!refusal.empty()) {
        *error = name + ": " + refusal;
        return false;
    }
    if (regular) {
        bytes->reserve(static_cast<size_t>(size));
        if (!read_fully(fd, bytes, static_cast<size_t>(size))) {
            *error = name + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    // A stream: its first header must claim a page the tool reads.
    if (!pdf && !read_fully(fd, bytes, kStreamHeadBytes)) {
        *error = name + ": " + std::strerror(errno);
        return false;
    }
    const std::string claim = pdf ? "" : first_claim_refusal(*bytes, max_pixels);
    if (!claim.empty()) {
        *error = name + ": " + claim;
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

namespace {

bool read_named(const std::string &name, uint64_t max_pixels, bool pdf, InputFile *input, std::string *error) {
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
        ok = read_open(fd, input->name, max_pixels, pdf, &input->bytes, error);
    } catch (const std::bad_alloc &) {
        *error = input->name + ": out of memory";
        input->bytes = {};
    }
    if (!standard_input) ::close(fd);
    return ok;
}

}  // namespace

bool read_input(const std::string &name, uint64_t max_pixels, InputFile *input, std::string *error) {
    return read_named(name, max_pixels, false, input, error);
}

bool read_pdf_input(const std::string &name, InputFile *input, std::string *error) {
    return read_named(name, 0, true, input, error);
}

bool starts_as_pdf(const std::string &name) {
    if (name == "-") return false;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat status;
    uint8_t head[kSignatureBytes];
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    const ssize_t n = regular ? ::read(fd, head, sizeof head) : -1;
    ::close(fd);
    return n > 0 && format_of(head, static_cast<size_t>(n)) == ImageFormat::kPdf;
}

}  // namespace kalo_tool
