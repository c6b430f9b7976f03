// SPDX-License-Identifier: BSD-2-Clause
#include "tiff_handle.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kalo_tool {

namespace {

// Words in libtiff's messages when an allocation failed (its own limits
// and sanity checks say otherwise).
constexpr const char *kAllocationFailures[] = {"Out of memory", "No space", "allocate", "Not enough memory",
                                               "malloc("};

constexpr unsigned kMostErrorsKept = 2;

// Warnings that mean a page's pixels are lost: the fax decoder only warns
// when its data runs out before the page does.
constexpr const char *kLossWarnings[] = {"Premature EOF"};

// libtiff does not survive every allocation failure inside a directory's
// read (it has been seen to crash there): it is only called with this
// much memory to be had.
constexpr size_t kHeadroom = size_t{4} << 20;

}  // namespace

bool TiffHandle::room_to_read() {
    void *room = std::malloc(kHeadroom);
    if (room == nullptr) {
        errors_ = "out of memory", out_of_memory_ = true, ++error_count_;
        return false;
    }
    std::free(room);
    return true;
}

bool TiffHandle::read_next_directory() { return room_to_read() && TIFFReadDirectory(tiff_) == 1; }

TiffHandle::TiffHandle(const std::vector<uint8_t> &bytes) : bytes_(bytes) { open("r"); }

TiffHandle::TiffHandle(const std::vector<uint8_t> &bytes, uint64_t directory) : bytes_(bytes) {
    open("rh");  // the header alone
    if (tiff_ != nullptr && room_to_read() && TIFFSetSubDirectory(tiff_, directory) != 1 && error_count_ == 0)
        add_error("no directory where one was read");
}

void TiffHandle::open(const char *mode) {
    if (!room_to_read()) return;
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        errors_ = "out of memory", out_of_memory_ = true;
        return;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, this);
    // "m" is not given: the bytes are mapped, strips read in place.
    tiff_ = TIFFClientOpenExt(
        "TIFF", mode, this, read, [](thandle_t, void *, tmsize_t) -> tmsize_t { return -1; }, seek,
        [](thandle_t) { return 0; }, size, map, [](thandle_t, void *, toff_t) {}, options);
    TIFFOpenOptionsFree(options);
    if (tiff_ == nullptr && errors_.empty()) errors_ = "not a TIFF file libtiff reads";
}

TiffHandle::~TiffHandle() {
    if (tiff_ != nullptr) TIFFClose(tiff_);
}

tmsize_t TiffHandle::read(thandle_t self, void *to, tmsize_t size) {
    auto &h = *static_cast<TiffHandle *>(self);
    if (size < 0 || h.at_ >= h.bytes_.size()) return 0;
    const size_t n = std::min<uint64_t>(static_cast<uint64_t>(size), h.bytes_.size() - h.at_);
    std::memcpy(to, h.bytes_.data() + h.at_, n);
    h.at_ += n;
    return static_cast<tmsize_t>(n);
}

toff_t TiffHandle::seek(thandle_t self, toff_t offset, int whence) {
    auto &h = *static_cast<TiffHandle *>(self);
    const uint64_t base = whence == SEEK_CUR ? h.at_ : whence == SEEK_END ? h.bytes_.size() : 0;
    if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
    h.at_ = base + offset;
    return h.at_;
}

toff_t TiffHandle::size(thandle_t self) { return static_cast<TiffHandle *>(self)->bytes_.size(); }

int TiffHandle::map(thandle_t self, void **base, toff_t *size) {
    auto &h = *static_cast<TiffHandle *>(self);
    *base = const_cast<uint8_t *>(h.bytes_.data());
    *size = h.bytes_.size();
    return 1;
}

int TiffHandle::on_warning(TIFF *, void *self, const char *, const char *format, va_list args) {
    auto &h = *static_cast<TiffHandle *>(self);
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    for (const char *words : kLossWarnings)
        if (std::strncmp(text, words, std::strlen(words)) == 0) h.add_error(text);
    if (h.first_warning_.empty()) {
        try {
            h.first_warning_ = text;
        } catch (const std::bad_alloc &) {
            h.out_of_memory_ = true;
        }
    }
    return 1;
}

int TiffHandle::on_error(TIFF *, void *self, const char *, const char *format, va_list args) {
    auto &h = *static_cast<TiffHandle *>(self);
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    h.add_error(text);
    return 1;
}

// Called from inside libtiff: nothing may throw out of it.
void TiffHandle::add_error(const char *text) {
    for (const char *words : kAllocationFailures)
        if (std::strstr(text, words) != nullptr) out_of_memory_ = true;
    if (++error_count_ > kMostErrorsKept) return;  // the first say what went wrong
    try {
        if (!errors_.empty()) errors_ += "; ";
        errors_ += text;
    } catch (const std::bad_alloc &) {
        out_of_memory_ = true;
    }
}

}  // namespace kalo_tool
