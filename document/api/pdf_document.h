// SPDX-License-Identifier: BSD-2-Clause
// A PDF of any number of pages, written as the pages come: each page holds
// the objects the library's one-page writer makes (the image, the content
// stream, the resources and the page), with a MediaBox in points from the
// page's resolution; global segments are a /JBIG2Globals stream of their
// own, which any number of pages' images may name. The page tree and the
// cross-reference table close the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../common/core_seam.h"

namespace kalo_doc {

struct PdfPage {
    uint32_t width = 0, height = 0;  // pixels
    uint32_t x_dpi = 0, y_dpi = 0;
    const uint8_t *data = nullptr;  // the page's embedded JBIG2 stream
    size_t size = 0;
    int globals = 0;  // the object of its global segments, 0 for none
};

// A resolution as a page's MediaBox takes it: 300 dpi where unknown (0).
constexpr uint32_t pdf_dpi(uint32_t dpi) { return dpi != 0 ? dpi : 300; }

// Whether a page side of `pixels` at `dpi` is one that PDF readers show:
// more than 0 and at most 14 400 points (ISO 32000-1 Annex C, the largest
// page), as written (to a ten-thousandth of a point).
bool side_fits(uint32_t pixels, uint32_t dpi);

class PdfDocument {
public:
    explicit PdfDocument(std::FILE *file);
    // The object number of a /JBIG2Globals stream of these bytes.
    int add_globals(const uint8_t *bytes, size_t size);
    // Whether `page` can be written: its sides fit, and its globals are none
    // (0) or a stream that add_globals wrote here.
    bool accepts(const PdfPage &page) const;
    // A page that accepts() refuses writes nothing and gives false.
    bool add_page(const PdfPage &page);
    // Writes the page tree, the cross-reference table and the trailer; false
    // when any write failed.
    bool finish();
    // No write has failed so far (what is buffered may still fail).
    bool ok() const { return out_.ok(); }

private:
    int begin_object();  // the next object's number

    kalo::PdfObjects out_;
    std::vector<int64_t> offsets_;  // by object number - 1
    std::vector<int> page_objects_;
    std::vector<int> globals_objects_;  // ascending
    int pages_object_ = 0;
};

// A length in points (1/72 inch) of `pixels` at `dpi`, as PDF writes
// numbers: at most four decimals, no trailing zeros.
std::string points(uint32_t pixels, uint32_t dpi);

}  // namespace kalo_doc
