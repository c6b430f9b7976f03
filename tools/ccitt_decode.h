// SPDX-License-Identifier: BSD-2-Clause
// CCITT fax data (T.4 Group 3, one- and two-dimensional, and T.6 Group 4),
// as a PDF's /CCITTFaxDecode filter carries it, decoded by libtiff: the
// data is wrapped in a TIFF in memory whose tags say what /DecodeParms says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kalo_tool {

struct CcittParams {
    int64_t k = 0;              // < 0: Group 4; 0: Group 3 1D; > 0: Group 3 2D
    bool end_of_line = false;   // rows start with EOL codes
    bool byte_align = false;    // each row starts on a byte boundary
    bool black_is_one = false;  // the filter gives 1 for black
    uint32_t columns = 1728;
    uint32_t rows = 0;  // 0: as many as the image is high
};

// Whether libtiff can decode data of these parameters: Group 3 2D rows need
// their EOL codes, which carry the one-bit row tag libtiff reads.
bool ccitt_decodable(const CcittParams &params, std::string *why);

// Decodes `data` into `height` rows of (columns + 7) / 8 bytes, the samples
// the PDF filter gives (BlackIs1 applied). False with a reason where libtiff
// reports any fault: the renderers' repairs differ, and a page that does not
// decode cleanly is left alone.
bool decode_ccitt(const uint8_t *data, size_t size, const CcittParams &params, uint32_t height,
                  std::vector<uint8_t> *rows, std::string *why);

}  // namespace kalo_tool
