// SPDX-License-Identifier: BSD-2-Clause
#include "group_pdf.h"

namespace kalo_doc {

// An unknown resolution counts as 300 dpi through pdf_dpi, so a side of 60000 pixels without one
// gives exactly 14400 points and passes, while 60001 fails. A group with no pages gives true.
bool group_fits_pdf(const Document &document, size_t group) {
    const auto [first, end] = document.group_pages(group);
    for (size_t k = first; k < end; ++k) {
        const CodedPage &c = document.coded(k);
        if (!side_fits(c.width, pdf_dpi(c.x_resolution)) || !side_fits(c.height, pdf_dpi(c.y_resolution)))
            return false;
    }
    return true;
}

void write_group_pdf(const Document &document, size_t group, PdfDocument &pdf) {
    const std::vector<uint8_t> &globals = document.globals_stream(group);
    // The globals must be written first: add_page refuses an object number that add_globals has
    // not returned. 0 means the group has none.
    const int object = globals.empty() ? 0 : pdf.add_globals(globals.data(), globals.size());
    const auto [first, end] = document.group_pages(group);
    for (size_t k = first; k < end; ++k) {
        const CodedPage &c = document.coded(k);
        const std::vector<uint8_t> &s = document.page_stream(k);
        pdf.add_page({c.width, c.height, pdf_dpi(c.x_resolution), pdf_dpi(c.y_resolution), s.data(), s.size(),
                      c.refers_to_globals ? object : 0});
    }
}

}  // namespace kalo_doc
