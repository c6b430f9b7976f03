// SPDX-License-Identifier: BSD-2-Clause
#include "pnm_images.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstring>

#include "page_limits.h"
#include "pix_memory.h"

namespace kalo_tool {

namespace {

bool is_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// A read position in borrowed bytes, shared by the header readers and both passes over a plain
// raster. Its own methods test `at` against the size before they read, so they leave it at the end
// at the furthest; code that moves `at` directly has to do its own test.
struct Cursor {
    const std::vector<uint8_t> &bytes;
    size_t at;

    // White space and '#' comments, as netpbm's grammar allows in headers
    // and plain rasters alike.
    void skip_space() {
        while (at < bytes.size()) {
            // The comment loop stops on the line end without taking it; the next round skips it as
            // white space.
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r') ++at;
            } else if (is_space(bytes[at])) {
                ++at;
            } else {
                return;
            }
        }
    }
    // A decimal number up to `most`; false when there is none or it is larger.
    bool number(uint64_t *value, uint64_t most = UINT32_MAX) {
        skip_space();
        uint64_t v = 0;
        const size_t start = at;
        // The limit is tested after each digit, so v is at most `most` before the next one and the
        // product cannot wrap 64 bits, however long the digits run. With a limit of 255, "256"
        // goes 2, 25, 256 and fails with `at` still on the 6 and *value untouched.
        while (at < bytes.size() && is_digit(bytes[at])) {
            v = v * 10 + (bytes[at] - '0');
            if (v > most) return false;
            ++at;
        }
        *value = v;
        return at > start;
    }
    // One PAM header line's keyword.
    std::string word() {
        // A word runs to the next white space, so a '#' inside it belongs to it. It is empty only
        // when the bytes have run out, which read_pam_header relies on to stop.
        skip_space();
        const size_t start = at;
        while (at < bytes.size() && !is_space(bytes[at])) ++at;
        return std::string(bytes.begin() + static_cast<long>(start), bytes.begin() + static_cast<long>(at));
    }
    void skip_line() {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
    }
};

// Fields may come in any order, and a repeated one overwrites the earlier value. Zeroing them
// first replaces the caller's defaults of 1 for depth and maximum value, so a missing line shows
// up as 0 at ENDHDR and fails the header.
bool read_pam_header(Cursor &c, uint64_t *width, uint64_t *height, uint64_t *depth, uint64_t *maxval) {
    *width = *height = *depth = *maxval = 0;
    // A bound on keyword lines, ENDHDR among them; blank and comment lines are skipped inside
    // word() and do not count.
    for (int lines = 0; lines < 64; ++lines) {
        const std::string key = c.word();
        if (key == "ENDHDR") {
            c.skip_line();
            // skip_line stops on the newline, which must be there: the raster starts with the byte
            // right after it.
            if (c.at >= c.bytes.size()) return false;
            ++c.at;
            return *width != 0 && *height != 0 && *depth != 0 && *maxval != 0;
        }
        uint64_t *field = key == "WIDTH"    ? width
                          : key == "HEIGHT" ? height
                          : key == "DEPTH"  ? depth
                          : key == "MAXVAL" ? maxval
                                            : nullptr;
        if (field != nullptr) {
            if (!c.number(field)) return false;
        } else if (key.empty()) {
            return false;
        }
        // Drops the rest of the line, and with it the whole value of a keyword not listed above,
        // such as TUPLTYPE.
        c.skip_line();
    }
    return false;
}

// Reads a plain raster through, checking every sample; the end of the
// raster, or 0 with a reason. P1 digits need no space between them.
size_t plain_raster_end(const PnmImage &image, const std::vector<uint8_t> &bytes, std::string *error) {
    const bool bits = image.kind == '1';
    const uint64_t count = uint64_t{image.width} * image.height * image.depth;
    Cursor c{bytes, image.raster};
    for (uint64_t n = 0; n < count; ++n) {
        c.skip_space();
        if (c.at >= bytes.size()) {
            *error = "truncated: the raster ends before its last pixel";
            return 0;
        }
        // Taken one character at a time, since "0110" is four pixels here, where number() would
        // read it as one value.
        if (bits) {
            if (bytes[c.at] != '0' && bytes[c.at] != '1') {
                *error = "corrupt plain PBM: a character other than 0, 1, white space or a comment in its raster";
                return 0;
            }
            ++c.at;
            continue;
        }
        uint64_t sample = 0;
        // Checked ahead of number(), so that the only way left for number() to fail is a sample
        // above the maximum, as its message says.
        if (!is_digit(bytes[c.at])) {
            *error = "corrupt plain raster: a character other than digits, white space or a comment";
            return 0;
        }
        if (!c.number(&sample, image.maxval)) {
            *error = "corrupt plain raster: a sample above the maximum value " + std::to_string(image.maxval);
            return 0;
        }
    }
    // At least one sample was read past a header, so this cannot be 0, and 0 is free to mean
    // failure.
    return c.at;
}

// The samples of a gray or colour raster, plain or raw, one after another,
// each at most the maximum value (a raw sample above it is taken as it).
class Samples {
public:
    Samples(const std::vector<uint8_t> &bytes, const PnmImage &image)
        : cursor_{bytes, image.raster},
          plain_(image.kind == '2' || image.kind == '3'),
          wide_(image.maxval > 255),
          maxval_(image.maxval) {}
    // Moves on by one sample per call, so callers must ask in raster order, exactly once for each
    // channel of each pixel. There is no bounds check on raw bytes: find_pnm_image has already
    // compared the raster's size with what is there.
    uint32_t next() {
        const std::vector<uint8_t> &b = cursor_.bytes;
        size_t &at = cursor_.at;
        if (plain_) {
            uint64_t v = 0;
            cursor_.number(&v, maxval_);  // checked by find_pnm_image
            return static_cast<uint32_t>(v);
        }
        uint32_t v = b[at++];
        // Two-byte samples have the high byte first: 0x01 0x2C is 1 * 256 + 44 = 300.
        if (wide_) v = v << 8 | b[at++];
        // The result indexes scale_table, which has maxval + 1 entries; a raw byte of 200 under a
        // maximum of 100 has to become 100 to stay inside it.
        return std::min(v, maxval_);
    }

private:
    Cursor cursor_;
    bool plain_, wide_;
    uint32_t maxval_;
};

// A sample scaled from 0..maxval to 0..255, rounded.
std::vector<uint8_t> scale_table(uint32_t maxval) {
    std::vector<uint8_t> table(size_t{maxval} + 1);
    // Adding half the divisor rounds to nearest: with a maximum of 2, sample 1 gives (255 + 1) / 2
    // = 128. The division needs maxval above 0, which read_pnm_header ensures.
    for (uint32_t v = 0; v <= maxval; ++v) table[v] = static_cast<uint8_t>((uint64_t{v} * 255 + maxval / 2) / maxval);
    return table;
}

// A sample of 8 bits laid over white paper through its alpha.
uint32_t over_white(uint32_t value, uint32_t alpha) { return (value * alpha + 255 * (255 - alpha) + 127) / 255; }

Pix *read_samples(const std::vector<uint8_t> &bytes, const PnmImage &image) {
    const uint32_t w = image.width, h = image.height, depth = image.depth;
    Samples samples(bytes, image);
    // PBM files have their own readers, so this is gray or PAM with a maximum value of 1, where 0
    // is black. The new image is all zeros, hence only black pixels are written, with the sense
    // turned round to 1 = black.
    if (pnm_decoded_bits(image) == 1) {
        // One channel of two levels: 0 is black.
        Pix *pix = create_pix(w, h, 1);
        if (pix == nullptr) return nullptr;
        l_uint32 *data = pixGetData(pix);
        const size_t wpl = static_cast<size_t>(pixGetWpl(pix));
        for (uint32_t y = 0; y < h; ++y) {
            l_uint32 *row = data + size_t{y} * wpl;
            for (uint32_t x = 0; x < w; ++x)
                if (samples.next() == 0) row[x / 32] |= 0x80000000u >> (x % 32);
        }
        return pix;
    }
    const std::vector<uint8_t> scale = scale_table(image.maxval);
    // The header admits one to four channels, so three or more means colour and an even count
    // means the last one is alpha.
    const bool colour = depth >= 3, alpha = depth == 2 || depth == 4;
    Pix *pix = create_pix(w, h, colour ? 32 : 8);
    if (pix == nullptr) return nullptr;
    l_uint32 *data = pixGetData(pix);
    const size_t wpl = static_cast<size_t>(pixGetWpl(pix));
    for (uint32_t y = 0; y < h; ++y) {
        l_uint32 *row = data + size_t{y} * wpl;
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t c[3];
            const uint32_t channels = colour ? 3 : 1;
            for (uint32_t k = 0; k < channels; ++k) c[k] = scale[samples.next()];
            if (alpha) {
                // Alpha follows its pixel's colour samples and goes through the same table, so
                // both operands of over_white are in 0..255. Alpha 0 gives white, 255 keeps the
                // value, and black at alpha 128 gives (255 * 127 + 127) / 255 = 127.
                const uint32_t a = scale[samples.next()];
                for (uint32_t k = 0; k < channels; ++k) c[k] = over_white(c[k], a);
            }
            if (colour) {
                l_uint32 pixel = 0;
                composeRGBPixel(static_cast<l_int32>(c[0]), static_cast<l_int32>(c[1]), static_cast<l_int32>(c[2]),
                                &pixel);
                row[x] = pixel;
            } else {
                // Leptonica keeps gray bytes inside 32-bit words in native order; the macro finds
                // the right byte on either endianness, where plain byte indexing would not.
                SET_DATA_BYTE(row, x, static_cast<l_uint8>(c[0]));
            }
        }
    }
    return pix;
}

// A plain (P1) PBM image as 1 bit per pixel, 1 = black; its digits were
// checked by find_pnm_image.
Pix *read_plain_pbm(const std::vector<uint8_t> &bytes, const PnmImage &image) {
    Pix *pix = create_pix(image.width, image.height, 1);
    if (pix == nullptr) return nullptr;
    l_uint32 *data = pixGetData(pix);
    const size_t wpl = static_cast<size_t>(pixGetWpl(pix));
    Cursor c{bytes, image.raster};
    for (uint32_t y = 0; y < image.height; ++y) {
        l_uint32 *row = data + size_t{y} * wpl;
        for (uint32_t x = 0; x < image.width; ++x) {
            // Follows the same steps as plain_raster_end, which is why the read below needs no
            // bounds check of its own.
            c.skip_space();
            if (bytes[c.at++] == '1') row[x / 32] |= 0x80000000u >> (x % 32);
        }
    }
    return pix;
}

// A raw (P4) PBM image: its rows are already 1 bit per pixel, 1 = black,
// leftmost pixel in the top bit.
Pix *read_raw_pbm(const std::vector<uint8_t> &bytes, const PnmImage &image) {
    Pix *pix = create_pix(image.width, image.height, 1);
    if (pix == nullptr) return nullptr;
    // Row by row into Leptonica's words, then one swap to its native word
    // order: a copy, where Leptonica's own reader goes bit by bit.
    const size_t row_bytes = (size_t{image.width} + 7) / 8;
    // PBM pads rows to whole bytes, Leptonica to whole 32-bit words, so the two strides differ: a
    // width of 33 is 5 bytes in the file and 2 words, 8 bytes, in memory. The bytes not copied
    // keep create_pix's zeros.
    const size_t wpl = static_cast<size_t>(pixGetWpl(pix));
    auto *data = reinterpret_cast<uint8_t *>(pixGetData(pix));
    const uint8_t *raster = bytes.data() + image.raster;
    for (uint32_t y = 0; y < image.height; ++y)
        std::memcpy(data + size_t{y} * wpl * 4, raster + size_t{y} * row_bytes, row_bytes);
    pixEndianByteSwap(pix);
    return pix;
}

}  // namespace

// True at the end of the bytes as well. Unlike skip_space, this counts a '#' as content.
bool only_space_after(const std::vector<uint8_t> &bytes, size_t at) {
    for (; at < bytes.size(); ++at)
        if (!is_space(bytes[at])) return false;
    return true;
}

// `at` must not lie past the end of `bytes`, or the subtraction in the first check would wrap. The
// fields after `begin` are filled in only once every check has passed.
bool read_pnm_header(const std::vector<uint8_t> &bytes, size_t at, PnmImage *image, std::string *error) {
    Cursor c{bytes, at};
    c.skip_space();
    *image = PnmImage{};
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
        // Exactly one byte is taken, because in a raw raster the next may be a sample that happens
        // to equal a space or newline.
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
    if (depth > 4) {
        *error = "a PAM of " + std::to_string(depth) + " channels (gray or RGB, with or without alpha, are read)";
        return false;
    }
    // Comes before any product of the sides: the size arithmetic in pnm_raster_bytes and
    // plain_raster_end counts on this bound.
    if (!page_is_addressable(width, height)) {
        *error = page_limit_message(width, height);
        return false;
    }
    image->raster = c.at;
    image->kind = kind;
    image->width = static_cast<uint32_t>(width);
    image->height = static_cast<uint32_t>(height);
    image->depth = static_cast<uint32_t>(depth);
    image->maxval = static_cast<uint32_t>(maxval);
    return true;
}

uint64_t pnm_raster_bytes(const PnmImage &image) {
    // Below 2^40: the page is addressable, so width x height is below 2^35.
    const uint64_t pixels = uint64_t{image.width} * image.height;
    switch (image.kind) {
        case '1': return pixels;  // a digit each
        case '2':
        // The last sample needs no space after it: two gray pixels fit in "0 1", 2 * 2 - 1 = 3
        // bytes. The sides are at least 1, so the subtraction cannot wrap.
        case '3': return 2 * pixels * image.depth - 1;  // a digit and a space each
        case '4': return (uint64_t{image.width} + 7) / 8 * image.height;
        default: return pixels * image.depth * (image.maxval > 255 ? 2 : 1);
    }
}

bool find_pnm_image(const std::vector<uint8_t> &bytes, size_t at, PnmImage *image, std::string *error) {
    if (!read_pnm_header(bytes, at, image, error)) return false;
    // For a plain raster this is only a lower bound, but it turns away a false size claim before
    // the raster is walked; the walk then settles the true end.
    if (pnm_raster_bytes(*image) > bytes.size() - image->raster) {
        *error = "truncated: the header claims more pixels than the file holds";
        return false;
    }
    if (image->kind == '1' || image->kind == '2' || image->kind == '3') {
        image->end = plain_raster_end(*image, bytes, error);
        return image->end != 0;
    }
    image->end = image->raster + static_cast<size_t>(pnm_raster_bytes(*image));
    return true;
}

uint32_t pnm_decoded_bits(const PnmImage &image) {
    if (image.kind == '1' || image.kind == '4' || (image.depth == 1 && image.maxval == 1)) return 1;
    return image.depth >= 3 ? 32 : 8;
}

// The readers trust the sizes in `image` and do not test for the end of `bytes`, so both must be
// the ones find_pnm_image succeeded on; a header from read_pnm_header alone is not enough.
Pix *read_pnm(const std::vector<uint8_t> &bytes, const PnmImage &image) {
    switch (image.kind) {
        case '1': return read_plain_pbm(bytes, image);
        case '4': return read_raw_pbm(bytes, image);
        default: return read_samples(bytes, image);
    }
}

}  // namespace kalo_tool
