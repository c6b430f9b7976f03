#include "pdf_document.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>

namespace kalo_doc {

namespace {

// A length in ten-thousandths of a point, rounded, so that no float
// formatting (or locale) decides the digits.
uint64_t point_units(uint32_t pixels, uint32_t dpi) {
    return (uint64_t{pixels} * 72 * 10000 * 2 + dpi) / (uint64_t{dpi} * 2);
}

// A side must show as more than 0 points as written; 14,400 (200 inches) is the
// largest PDF readers are held to (ISO 32000-1 Annex C).
constexpr uint64_t kLeastSide = 1, kLargestSide = 14400 * 10000;

}  // namespace

bool side_fits(uint32_t pixels, uint32_t dpi) {
    if (dpi == 0) return false;
    const uint64_t units = point_units(pixels, dpi);
    return units >= kLeastSide && units <= kLargestSide;
}

std::string points(uint32_t pixels, uint32_t dpi) {
    const uint64_t units = point_units(pixels, dpi);
    std::string text = std::to_string(units / 10000);
    uint64_t fraction = units % 10000;
    if (fraction != 0) {
        std::string digits = std::to_string(fraction + 10000).substr(1);
        while (digits.back() == '0') digits.pop_back();
        text += "." + digits;
    }
    return text;
}

PdfDocument::PdfDocument(std::FILE *file) : file_(file) {
    print("%%PDF-1.4\n");
    // The catalog and the outline root come first; the page tree, object 3,
    // is written when its pages are known.
    begin_object();
    print("<< /Type /Catalog\n");
    print("/Outlines 2 0 R\n");
    print("/Pages 3 0 R\n");
    print(">>\n");
    end_object();
    begin_object();
    print("<< /Count 0\n");
    print("/Type /Outlines\n");
    print(">>\n");
    end_object();
    offsets_.push_back(0);
    pages_object_ = 3;
}

void PdfDocument::print(const char *format, ...) {
    if (!ok_) return;
    va_list args;
    va_start(args, format);
    const int n = std::vfprintf(file_, format, args);
    va_end(args);
    ok_ = n >= 0;
    if (ok_) written_ += n;
}

void PdfDocument::write(const uint8_t *bytes, size_t size) {
    if (ok_ && size != 0) ok_ = std::fwrite(bytes, 1, size, file_) == size;
    written_ += static_cast<int64_t>(size);
}

int PdfDocument::begin_object() {
    offsets_.push_back(written_);
    const int number = static_cast<int>(offsets_.size());
    print("%d 0 obj\n", number);
    return number;
}

void PdfDocument::end_object() {
    print("endobj\n");
    print("\n");
}

int PdfDocument::add_globals(const uint8_t *bytes, size_t size) {
    const int globals = begin_object();
    print("<< /Length %zu\n", size);
    print(">>\n");
    print("stream\n");
    write(bytes, size);
    print("\nendstream\n");
    end_object();
    globals_objects_.push_back(globals);
    return globals;
}

bool PdfDocument::accepts(const PdfPage &page) const {
    const bool globals_known = page.globals == 0 || std::binary_search(globals_objects_.begin(),
                                                                       globals_objects_.end(), page.globals);
    return globals_known && side_fits(page.width, page.x_dpi) && side_fits(page.height, page.y_dpi);
}

bool PdfDocument::add_page(const PdfPage &page) {
    if (!accepts(page)) return false;
    const int globals = page.globals;
    const int image = begin_object();
    if (globals != 0) {
        print("<< /DecodeParms << /JBIG2Globals %d 0 R >>\n", globals);
        print("/Subtype /Image\n");
    } else {
        print("<< /Subtype /Image\n");
    }
    print("/ColorSpace /DeviceGray\n");
    print("/Height %" PRIu32 "\n", page.height);
    print("/Filter /JBIG2Decode\n");
    print("/Width %" PRIu32 "\n", page.width);
    print("/Length %zu\n", page.size);
    print("/Type /XObject\n");
    print("/BitsPerComponent 1\n");
    print(">>\n");
    print("stream\n");
    write(page.data, page.size);
    print("\nendstream\n");
    end_object();

    // The content line scales the unit-square image to the page.
    const std::string width = points(page.width, page.x_dpi), height = points(page.height, page.y_dpi);
    const std::string content = "q " + width + " 0 0 " + height + " 0 0 cm /Im1 Do Q\n";
    const int contents = begin_object();
    print("<< /Length %zu\n", content.size());
    print(">>\n");
    print("stream\n");
    print("%s", content.c_str());
    print("endstream\n");
    end_object();

    const int resources = begin_object();
    print("<< /XObject << /Im1 %d 0 R >>\n", image);
    print("/ProcSet [/PDF /ImageB]\n");
    print(">>\n");
    end_object();

    page_objects_.push_back(begin_object());
    print("<< /Parent %d 0 R\n", pages_object_);
    print("/Type /Page\n");
    print("/Contents %d 0 R\n", contents);
    print("/Resources %d 0 R\n", resources);
    print("/MediaBox [ 0 0 %s %s ]\n", width.c_str(), height.c_str());
    print(">>\n");
    end_object();
    return true;
}

bool PdfDocument::finish() {
    offsets_[static_cast<size_t>(pages_object_) - 1] = written_;
    print("%d 0 obj\n", pages_object_);
    print("<< /Count %zu\n", page_objects_.size());
    print("/Kids [");
    for (size_t k = 0; k < page_objects_.size(); ++k) {
        if (k != 0) print(" ");
        print("%d 0 R", page_objects_[k]);
    }
    print("]\n");
    print("/Type /Pages\n");
    print(">>\n");
    end_object();

    const int64_t xref = written_;
    print("xref\n");
    print("0 %zu\n", offsets_.size() + 1);
    print("0000000000 65535 f \n");
    for (const int64_t offset : offsets_) print("%010" PRId64 " 00000 n \n", offset);
    print("\n");
    print("trailer\n");
    print("<< /Size %zu\n", offsets_.size() + 1);
    print("/Root 1 0 R >>\n");
    print("startxref\n");
    print("%" PRId64 "\n", xref);
    print("%%%%EOF\n");
    return ok_;
}

}  // namespace kalo_doc
