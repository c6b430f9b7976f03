// SPDX-License-Identifier: BSD-2-Clause
#include "ccitt_decode.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "tiff_handle.h"

namespace kalo_tool {

namespace {

// A little-endian TIFF: the header, one directory of these entries, the
// data behind it.
struct Entry {
    uint16_t tag, type;
    uint32_t value;
};
constexpr uint16_t kShort = 3, kLong = 4;

void put16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t> &out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}

std::vector<uint8_t> wrap_as_tiff(const uint8_t *data, size_t size, uint16_t compression, uint32_t options,
                                  uint32_t width, uint32_t height) {
    const Entry entries[] = {
        {TIFFTAG_IMAGEWIDTH, kLong, width},
        {TIFFTAG_IMAGELENGTH, kLong, height},
        {TIFFTAG_BITSPERSAMPLE, kShort, 1},
        {TIFFTAG_COMPRESSION, kShort, compression},
        {TIFFTAG_PHOTOMETRIC, kShort, PHOTOMETRIC_MINISWHITE},
        {TIFFTAG_FILLORDER, kShort, FILLORDER_MSB2LSB},
        {TIFFTAG_STRIPOFFSETS, kLong, 0},  // set below
        {TIFFTAG_SAMPLESPERPIXEL, kShort, 1},
        {TIFFTAG_ROWSPERSTRIP, kLong, height},
        {TIFFTAG_STRIPBYTECOUNTS, kLong, static_cast<uint32_t>(size)},
        {compression == COMPRESSION_CCITTFAX4 ? uint16_t{TIFFTAG_T6OPTIONS} : uint16_t{TIFFTAG_T4OPTIONS}, kLong,
         options},
    };
    const size_t count = sizeof entries / sizeof entries[0] - (compression == COMPRESSION_CCITTRLE ? 1 : 0);
    const uint32_t data_at = static_cast<uint32_t>(8 + 2 + 12 * count + 4);
    std::vector<uint8_t> out;
    out.reserve(data_at + size);
    out.insert(out.end(), {'I', 'I', 42, 0});
    put32(out, 8);
    put16(out, static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) {
        put16(out, entries[i].tag);
        put16(out, entries[i].type);
        put32(out, 1);
        const uint32_t value = entries[i].tag == TIFFTAG_STRIPOFFSETS ? data_at : entries[i].value;
        if (entries[i].type == kShort) {
            put16(out, static_cast<uint16_t>(value));
            put16(out, 0);
        } else {
            put32(out, value);
        }
    }
    put32(out, 0);  // no next directory
    out.insert(out.end(), data, data + size);
    return out;
}

}  // namespace

bool ccitt_decodable(const CcittParams &params, std::string *why) {
    if (params.k > 0 && !params.end_of_line) {
        *why = "Group 3 2D fax data without EOL codes";
        return false;
    }
    if (params.columns == 0 || params.columns > (1u << 24)) {
        *why = "fax /Columns out of range";
        return false;
    }
    return true;
}

bool decode_ccitt(const uint8_t *data, size_t size, const CcittParams &params, uint32_t height,
                  std::vector<uint8_t> *rows, std::string *why) {
    if (!ccitt_decodable(params, why)) return false;
    if (size > UINT32_MAX - 4096) {
        *why = "fax data over 4 GiB";
        return false;
    }
    // One-dimensional rows without EOL codes are TIFF's Modified Huffman.
    const uint16_t compression = params.k < 0                           ? COMPRESSION_CCITTFAX4
                                 : params.k == 0 && !params.end_of_line ? COMPRESSION_CCITTRLE
                                                                        : COMPRESSION_CCITTFAX3;
    const uint32_t options = compression == COMPRESSION_CCITTFAX3 && params.k > 0 ? GROUP3OPT_2DENCODING : 0;
    const std::vector<uint8_t> tiff = wrap_as_tiff(data, size, compression, options, params.columns, height);
    TiffHandle handle(tiff);
    if (handle.tiff() == nullptr || handle.failed()) {
        *why = handle.errors().empty() ? "libtiff cannot take it" : "libtiff: " + handle.errors();
        return false;
    }
    // What the directory cannot say: whether rows are byte-aligned, and
    // whether the data ends in a return to control.
    int mode = compression == COMPRESSION_CCITTRLE ? FAXMODE_NORTC | FAXMODE_NOEOL : FAXMODE_CLASSIC;
    if (params.byte_align) mode |= FAXMODE_BYTEALIGN;
    TIFFSetField(handle.tiff(), TIFFTAG_FAXMODE, mode);
    const size_t stride = (size_t{params.columns} + 7) / 8;
    rows->assign(stride * height, 0);
    auto read = [&] {
        return handle.room_to_read() &&
               TIFFReadEncodedStrip(handle.tiff(), 0, rows->data(), static_cast<tmsize_t>(rows->size())) >= 0 &&
               !handle.failed();
    };
    if (!read()) {
        *why = handle.out_of_memory() ? "out of memory"
                                      : "the fax data does not decode cleanly (libtiff: " + handle.errors() + ")";
        return false;
    }
    // Data that runs out, or turns into no code at all, ends libtiff's
    // two-dimensional decoding without a word, the rows past it left as the
    // buffer had them. Read again over a last row of the other colour: a
    // last row the data reached comes out the same (but for the bits past
    // the width, which the decoder never writes).
    if (height != 0 && stride != 0) {
        uint8_t *last = rows->data() + (height - 1) * stride;
        const std::vector<uint8_t> first(last, last + stride);
        std::fill(last, last + stride, uint8_t{0xFF});
        const auto in_width = static_cast<uint8_t>(0xFF << ((8 - params.columns % 8) % 8));
        if (!read() || !std::equal(first.begin(), first.end() - 1, last) ||
            ((first.back() ^ last[stride - 1]) & in_width) != 0) {
            *why = handle.out_of_memory() ? "out of memory" : "the fax data ends before the image's last row";
            return false;
        }
    }
    // libtiff gives 1 for black; the PDF filter gives 0 unless BlackIs1.
    if (!params.black_is_one)
        for (uint8_t &byte : *rows) byte = static_cast<uint8_t>(~byte);
    return true;
}

}  // namespace kalo_tool
