// SPDX-License-Identifier: BSD-2-Clause
// A libtiff handle over a TIFF in memory, its errors collected instead of
// printed, called only with memory to spare.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kalo_tool {

class TiffHandle {
public:
    // Opens `bytes`, which must outlive the handle, at its first directory.
    explicit TiffHandle(const std::vector<uint8_t> &bytes);
    // Opens `bytes` at the directory that starts at `directory` alone,
    // reading no other: a page's own handle, in the thread that decodes it.
    TiffHandle(const std::vector<uint8_t> &bytes, uint64_t directory);
    ~TiffHandle();
    TiffHandle(const TiffHandle &) = delete;
    TiffHandle &operator=(const TiffHandle &) = delete;

    TIFF *tiff() const { return tiff_; }  // null where the open failed
    // The next directory in the chain; false where there is none or it
    // cannot be read.
    bool read_next_directory();
    // Whether there is memory enough to call into libtiff now; where there
    // is not, the handle has failed with "out of memory".
    bool room_to_read();
    // Whether libtiff reported an error since the open.
    bool failed() const { return tiff_ == nullptr || error_count_ != 0 || out_of_memory_; }
    // libtiff's first errors since the open, "; "-joined (its warnings are
    // dropped, but for those that mean lost pixels), and whether one of
    // them was an allocation failure.
    const std::string &errors() const { return errors_; }
    bool out_of_memory() const { return out_of_memory_; }
    // The first warning: what there is to say where libtiff failed without
    // an error.
    const std::string &first_warning() const { return first_warning_; }

private:
    void open(const char *mode);
    static tmsize_t read(thandle_t self, void *to, tmsize_t size);
    static toff_t seek(thandle_t self, toff_t offset, int whence);
    static toff_t size(thandle_t self);
    static int map(thandle_t self, void **base, toff_t *size);
    static int on_error(TIFF *, void *self, const char *module, const char *format, va_list args);
    static int on_warning(TIFF *, void *self, const char *module, const char *format, va_list args);
    void add_error(const char *text);

    const std::vector<uint8_t> &bytes_;
    uint64_t at_ = 0;
    std::string errors_, first_warning_;
    unsigned error_count_ = 0;
    bool out_of_memory_ = false;
    TIFF *tiff_ = nullptr;
};

}  // namespace kalo_tool
