// SPDX-License-Identifier: BSD-2-Clause
// One image XObject of a PDF, told bilevel or not and, where it is, decoded
// to the samples its filters give: Flate, LZW and RunLength by qpdf,
// /CCITTFaxDecode by libtiff, /JBIG2Decode by jbig2dec. Nothing is
// allocated for an image above the limits before they are checked.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <string>
#include <vector>

namespace kalo_tool {

struct PdfImageLimits {
    uint64_t max_pixels = 0;  // --max-pixels
    uint64_t max_bytes = 0;   // the decoded samples, and a decoder's memory
};

enum class ImageVerdict {
    kDecoded,
    kNotBilevel,  // gray, colour, several bits: never recoded
    kNotDecoded,  // bilevel, but its data or parameters are not read (the reason says why)
};

struct BilevelImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rows;  // the samples, (width + 7) / 8 bytes a row, leftmost in the top bit
    // /Decode [1 0] (sample 1 dark) without a colour-key /Mask: coded with
    // the dark samples as JBIG2's black, the /Decode goes back to [0 1].
    bool invert = false;
    std::string filter;         // as stored, for messages: "CCITTFaxDecode G4", "FlateDecode", ...
    uint64_t stored_bytes = 0;  // the stream's data as stored
    QPDFObjectHandle globals;   // a JBIG2 image's /JBIG2Globals stream, shared with others
    uint64_t globals_bytes = 0;
};

// `image` is a stream whose /Subtype is /Image. Throws std::bad_alloc only.
ImageVerdict read_bilevel_image(QPDFObjectHandle image, const PdfImageLimits &limits, BilevelImage *out,
                                std::string *why);

}  // namespace kalo_tool
