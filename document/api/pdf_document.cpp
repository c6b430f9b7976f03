/*
 * Writes a PDF front to back, recording each object's offset as it begins so that the
 * cross-reference data can be produced at the end. The constructor writes the catalog and outline
 * and reserves object 3 for the page tree; add_globals and add_page then append objects, and
 * finish fills the reserved slot and closes the file. Globals must be added before the pages that
 * name them. Page sizes are worked out in integer units, shared by the fit check and the printed
 * numbers.
 */
#include "pdf_document.h"

#include <algorithm>
#include <cinttypes>

namespace kalo_doc {

namespace {

// A length in ten-thousandths of a point, rounded, so that no float
// formatting (or locale) decides the digits.
uint64_t point_units(uint32_t pixels, uint32_t dpi) {
    // Adding half the divisor before dividing rounds to nearest; both sides are doubled so that an
    // odd dpi halves exactly. 2550 pixels at 300 dpi give 6120000 units, or 612 points. The
    // product stays below 2^53, so 64 bits hold it, but dpi must not be 0.
    return (uint64_t{pixels} * 72 * 10000 * 2 + dpi) / (uint64_t{dpi} * 2);
}

// A side must show as more than 0 points as written; 14,400 (200 inches) is the
// largest PDF readers are held to (ISO 32000-1 Annex C).
constexpr uint64_t kLeastSide = 1, kLargestSide = 14400 * 10000;

}  // namespace

bool side_fits(uint32_t pixels, uint32_t dpi) {
    // Must come before point_units, which divides by dpi.
    if (dpi == 0) return false;
    const uint64_t units = point_units(pixels, dpi);
    return units >= kLeastSide && units <= kLargestSide;
}

std::string points(uint32_t pixels, uint32_t dpi) {
    const uint64_t units = point_units(pixels, dpi);
    std::string text = std::to_string(units / 10000);
    uint64_t fraction = units % 10000;
    if (fraction != 0) {
        // Adding 10000 keeps the leading zeros: 1 pixel at 1440 dpi is 500 units, so 10500 becomes
        // "0500", then "05", and the text is "0.05".
        std::string digits = std::to_string(fraction + 10000).substr(1);
        while (digits.back() == '0') digits.pop_back();
        text += "." + digits;
    }
    return text;
}

PdfDocument::PdfDocument(std::FILE *file) : out_(file) {
    out_.print("%%PDF-1.4\n");
    // The catalog and the outline root come first; the page tree, object 3,
    // is written when its pages are known.
    begin_object();
    out_.print("<< /Type /Catalog\n");
    out_.print("/Outlines 2 0 R\n");
    out_.print("/Pages 3 0 R\n");
    out_.print(">>\n");
    out_.end_object();
    begin_object();
    out_.print("<< /Count 0\n");
    out_.print("/Type /Outlines\n");
    out_.print(">>\n");
    out_.end_object();
    // Holds the place of object 3, so the next begin_object gives 4; finish puts the real offset
    // here.
    offsets_.push_back(0);
    pages_object_ = 3;
}

int PdfDocument::begin_object() {
    // Numbers start at 1 and follow the length of offsets_, so object n always has its offset at
    // index n - 1.
    const int number = static_cast<int>(offsets_.size()) + 1;
    offsets_.push_back(out_.begin_object(number));
    return number;
}

int PdfDocument::add_globals(const uint8_t *bytes, size_t size) {
    const int globals = begin_object();
    out_.print("<< /Length %zu\n", size);
    out_.print(">>\n");
    out_.stream(bytes, size);
    out_.end_object();
    // Object numbers only grow, so appending keeps the list sorted for the binary search in
    // accepts.
    globals_objects_.push_back(globals);
    return globals;
}

bool PdfDocument::accepts(const PdfPage &page) const {
    const bool globals_known = page.globals == 0 || std::binary_search(globals_objects_.begin(),
                                                                       globals_objects_.end(), page.globals);
    return globals_known && side_fits(page.width, page.x_dpi) && side_fits(page.height, page.y_dpi);
}

bool PdfDocument::add_page(const PdfPage &page) {
    // Checked before any object begins, so a refused page uses up no object number.
    if (!accepts(page)) return false;
    const int globals = page.globals;
    const int image = begin_object();
    if (globals != 0) {
        out_.print("<< /DecodeParms << /JBIG2Globals %d 0 R >>\n", globals);
        out_.print("/Subtype /Image\n");
    } else {
        out_.print("<< /Subtype /Image\n");
    }
    out_.print("/ColorSpace /DeviceGray\n");
    out_.print("/Height %" PRIu32 "\n", page.height);
    out_.print("/Filter /JBIG2Decode\n");
    out_.print("/Width %" PRIu32 "\n", page.width);
    out_.print("/Length %zu\n", page.size);
    out_.print("/Type /XObject\n");
    out_.print("/BitsPerComponent 1\n");
    out_.print(">>\n");
    out_.stream(page.data, page.size);
    out_.end_object();

    // The content line scales the unit-square image to the page.
    const std::string width = points(page.width, page.x_dpi), height = points(page.height, page.y_dpi);
    // The same width and height strings go into the MediaBox below, so the image fills the page
    // exactly.
    const std::string content = "q " + width + " 0 0 " + height + " 0 0 cm /Im1 Do Q\n";
    const int contents = begin_object();
    out_.print("<< /Length %zu\n", content.size());
    out_.print(">>\n");
    out_.print("stream\n");
    out_.print("%s", content.c_str());
    out_.print("endstream\n");
    out_.end_object();

    const int resources = begin_object();
    out_.print("<< /XObject << /Im1 %d 0 R >>\n", image);
    out_.print("/ProcSet [/PDF /ImageB]\n");
    out_.print(">>\n");
    out_.end_object();

    page_objects_.push_back(begin_object());
    // A forward reference: the page tree is written only in finish, but its number is already
    // fixed.
    out_.print("<< /Parent %d 0 R\n", pages_object_);
    out_.print("/Type /Page\n");
    out_.print("/Contents %d 0 R\n", contents);
    out_.print("/Resources %d 0 R\n", resources);
    out_.print("/MediaBox [ 0 0 %s %s ]\n", width.c_str(), height.c_str());
    out_.print(">>\n");
    out_.end_object();
    return true;
}

bool PdfDocument::finish() {
    // Bypasses the member begin_object, which would append a new number instead of filling the
    // reserved slot. Call finish once, after the last page.
    offsets_[static_cast<size_t>(pages_object_) - 1] = out_.begin_object(pages_object_);
    out_.print("<< /Count %zu\n", page_objects_.size());
    out_.print("/Kids [");
    for (size_t k = 0; k < page_objects_.size(); ++k) {
        if (k != 0) out_.print(" ");
        out_.print("%d 0 R", page_objects_[k]);
    }
    out_.print("]\n");
    out_.print("/Type /Pages\n");
    out_.print(">>\n");
    out_.end_object();
    return out_.finish(offsets_.data(), offsets_.size());
}

}  // namespace kalo_doc
