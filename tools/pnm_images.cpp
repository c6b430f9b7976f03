#include "pnm_images.h"

#include <leptonica/allheaders.h>

#include <cstring>

#include "page_limits.h"
#include "pix_memory.h"

namespace kalo_tool {

namespace {

bool is_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

struct Cursor {
    const std::vector<uint8_t> &bytes;
    size_t at;

    // White space and '#' comments, as netpbm's header grammar allows.
    void skip_space() {
        while (at < bytes.size()) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r') ++at;
            } else if (is_space(bytes[at])) {
                ++at;
            } else {
                return;
            }
        }
    }
    bool number(uint64_t *value) {
        skip_space();
        uint64_t v = 0;
        const size_t start = at;
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
            v = v * 10 + (bytes[at] - '0');
            if (v > UINT32_MAX) return false;
            ++at;
        }
        *value = v;
        return at > start;
    }
    // One PAM header line's keyword.
    std::string word() {
        skip_space();
        const size_t start = at;
        while (at < bytes.size() && !is_space(bytes[at])) ++at;
        return std::string(bytes.begin() + static_cast<long>(start), bytes.begin() + static_cast<long>(at));
    }
    void skip_line() {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
    }
};

// The end of a plain raster of `count` samples from `at`, or 0 when the
// file ends first. P1 digits need no space between them.
size_t plain_raster_end(const std::vector<uint8_t> &bytes, size_t at, uint64_t count, bool bits) {
    for (uint64_t n = 0; n < count; ++n) {
        while (at < bytes.size() && is_space(bytes[at])) ++at;
        if (at >= bytes.size() || bytes[at] < '0' || bytes[at] > '9') return 0;
        if (bits) {
            ++at;
        } else {
            while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') ++at;
        }
    }
    return at;
}

bool read_pam_header(Cursor &c, uint64_t *width, uint64_t *height, uint64_t *depth, uint64_t *maxval) {
    *width = *height = *depth = *maxval = 0;
    for (int lines = 0; lines < 64; ++lines) {
        const std::string key = c.word();
        if (key == "ENDHDR") {
            c.skip_line();
            if (c.at >= c.bytes.size()) return false;
            ++c.at;
            return *width != 0 && *height != 0 && *depth != 0 && *maxval != 0;
        }
        uint64_t *field = key == "WIDTH" ? width : key == "HEIGHT" ? height : key == "DEPTH" ? depth
                        : key == "MAXVAL" ? maxval : nullptr;
        if (field != nullptr) {
            if (!c.number(field)) return false;
        } else if (key.empty()) {
            return false;
        }
        c.skip_line();
    }
    return false;
}

}  // namespace

bool only_space_after(const std::vector<uint8_t> &bytes, size_t at) {
    for (; at < bytes.size(); ++at)
        if (!is_space(bytes[at])) return false;
    return true;
}

bool find_pnm_image(const std::vector<uint8_t> &bytes, size_t at, PnmImage *image, std::string *error) {
    Cursor c{bytes, at};
    c.skip_space();
    image->begin = c.at;
    if (bytes.size() - c.at < 2 || bytes[c.at] != 'P' || bytes[c.at + 1] < '1' || bytes[c.at + 1] > '7') {
        *error = "not a netpbm image header";
        return false;
    }
    const char kind = static_cast<char>(bytes[c.at + 1]);
    c.at += 2;
    uint64_t width = 0, height = 0, depth = 1, maxval = 1;
    if (kind == '7') {
        if (!read_pam_header(c, &width, &height, &depth, &maxval)) {
            *error = "bad PAM header";
            return false;
        }
    } else {
        const bool has_maxval = kind != '1' && kind != '4';
        if (!c.number(&width) || !c.number(&height) || (has_maxval && !c.number(&maxval))) {
            *error = "bad header: width, height and maximum value expected";
            return false;
        }
        if (kind == '3' || kind == '6') depth = 3;
        // One white-space byte ends the header.
        if (c.at >= bytes.size() || !is_space(bytes[c.at])) {
            *error = "header ends without its raster";
            return false;
        }
        ++c.at;
    }
    if (width == 0 || height == 0) {
        *error = "image has no pixels";
        return false;
    }
    if (maxval == 0 || maxval > 65535) {
        *error = "bad maximum value";
        return false;
    }
    if (!page_is_addressable(width, height)) {
        *error = page_limit_message(width, height);
        return false;
    }
    const uint64_t samples = width * height * depth;  // below 2^64: each factor below 2^32, depth small
    const size_t left = bytes.size() - c.at;
    if (kind == '1' || kind == '2' || kind == '3') {
        // Every sample takes at least one byte (P1) or two (a digit and a space).
        if (samples > left) {
            *error = "truncated: the header claims more pixels than the file holds";
            return false;
        }
        image->end = plain_raster_end(bytes, c.at, samples, kind == '1');
        if (image->end == 0) {
            *error = "truncated or corrupt raster";
            return false;
        }
    } else {
        const uint64_t row = kind == '4' ? (width + 7) / 8 : width * depth * (maxval > 255 ? 2 : 1);
        const uint64_t raster = row * height;
        if (raster / height != row || raster > left) {
            *error = "truncated: the header claims more pixels than the file holds";
            return false;
        }
        image->end = c.at + static_cast<size_t>(raster);
    }
    image->kind = kind;
    image->width = static_cast<uint32_t>(width);
    image->height = static_cast<uint32_t>(height);
    return true;
}

Pix *read_plain_pbm(const std::vector<uint8_t> &bytes, const PnmImage &image) {
    Pix *pix = create_bilevel_pix(image.width, image.height);
    if (pix == nullptr) return nullptr;
    l_uint32 *data = pixGetData(pix);
    const size_t wpl = static_cast<size_t>(pixGetWpl(pix));
    // The raster follows the header's last white-space byte; the digits were
    // counted by find_pnm_image, so they are all there.
    Cursor c{bytes, image.begin + 2};
    uint64_t skip = 0;
    c.number(&skip);
    c.number(&skip);
    ++c.at;
    for (uint32_t y = 0; y < image.height; ++y) {
        l_uint32 *row = data + size_t{y} * wpl;
        for (uint32_t x = 0; x < image.width; ++x) {
            while (is_space(bytes[c.at])) ++c.at;
            if (bytes[c.at++] == '1') row[x / 32] |= 0x80000000u >> (x % 32);
        }
    }
    return pix;
}

Pix *read_raw_pbm(const std::vector<uint8_t> &bytes, const PnmImage &image) {
    Pix *pix = create_bilevel_pix(image.width, image.height);
    if (pix == nullptr) return nullptr;
    // Row by row into Leptonica's words, then one swap to its native word
    // order: a copy, where Leptonica's own reader goes bit by bit.
    const size_t row_bytes = (size_t{image.width} + 7) / 8;
    const size_t wpl = static_cast<size_t>(pixGetWpl(pix));
    auto *data = reinterpret_cast<uint8_t *>(pixGetData(pix));
    const uint8_t *raster = bytes.data() + image.end - row_bytes * image.height;
    for (uint32_t y = 0; y < image.height; ++y)
        std::memcpy(data + size_t{y} * wpl * 4, raster + size_t{y} * row_bytes, row_bytes);
    pixEndianByteSwap(pix);
    return pix;
}

}  // namespace kalo_tool
