/*
 * Writes PDF objects to a stdio file while keeping a running byte count, which supplies the object
 * offsets and the startxref value. The first failure latches, later output is skipped, and finish
 * reports it. Offsets hold only if writing starts at the file's beginning.
 */
#include "pdf_objects.h"

#include <cinttypes>
#include <cstdarg>

namespace kalo {

void PdfObjects::print(const char *format, ...) {
    if (!ok_) return;
    va_list args;
    va_start(args, format);
    const int n = std::vfprintf(file_, format, args);
    va_end(args);
    ok_ = n >= 0;
    if (ok_) written_ += n;
}

void PdfObjects::write(const uint8_t *bytes, size_t size) {
    if (ok_ && size != 0) ok_ = std::fwrite(bytes, 1, size, file_) == size;
    written_ += static_cast<int64_t>(size);
}

void PdfObjects::stream(const uint8_t *bytes, size_t size) {
    print("stream\n");
    write(bytes, size);
    print("\nendstream\n");
}

int64_t PdfObjects::begin_object(int number) {
    const int64_t at = written_;
    print("%d 0 obj\n", number);
    return at;
}

void PdfObjects::end_object() {
    print("endobj\n");
    print("\n");
}

bool PdfObjects::finish(const int64_t *offsets, size_t count) {
    const int64_t xref = written_;
    print("xref\n");
    print("0 %zu\n", count + 1);
    print("0000000000 65535 f \n");
    // Each entry must be exactly 20 bytes: 10 digits, space, 5 digits, space, "n", space, newline.
    // The trailing space is part of that.
    for (size_t k = 0; k < count; ++k) print("%010" PRId64 " 00000 n \n", offsets[k]);
    print("\n");
    print("trailer\n");
    print("<< /Size %zu\n", count + 1);
    print("/Root 1 0 R >>\n");
    print("startxref\n");
    print("%" PRId64 "\n", xref);
    print("%%%%EOF\n");
    return ok_;
}

}  // namespace kalo
