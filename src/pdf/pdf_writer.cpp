#include "pdf_writer.h"

#include <climits>
#include <cstdio>

#include <sys/stat.h>

#include "../symbol/symbol_page.h"
#include "pdf_objects.h"

namespace kalo {

namespace {

// Numbers printed with %d must fit an int; no page that the encoder accepts
// comes near it, but a stream length might on a 32-bit block.
bool fits_int(uint32_t value) { return value <= INT_MAX; }

void write_objects(PdfObjects &pdf, const uint8_t *block, const EmbeddedDirectory &d, int width, int height) {
    int64_t offsets[8];  // objects 1 to 8
    pdf.print("%%PDF-1.4\n");
    offsets[0] = pdf.begin_object(1);
    pdf.print("<< /Type /Catalog\n");
    pdf.print("/Outlines 2 0 R\n");
    pdf.print("/Pages 3 0 R\n");
    pdf.print(">>\n");
    pdf.end_object();

    offsets[1] = pdf.begin_object(2);
    pdf.print("<< /Count 0\n");
    pdf.print("/Type /Outlines\n");
    pdf.print(">>\n");
    pdf.end_object();

    offsets[2] = pdf.begin_object(3);
    pdf.print("<< /Count 1\n");
    pdf.print("/Kids [8 0 R]\n");
    pdf.print("/Type /Pages\n");
    pdf.print(">>\n");
    pdf.end_object();

    offsets[3] = pdf.begin_object(4);
    pdf.print("<< /Length %d\n", static_cast<int>(d.globals_length));
    pdf.print(">>\n");
    pdf.stream(block + d.globals_offset, d.globals_length);
    pdf.end_object();

    offsets[4] = pdf.begin_object(5);
    pdf.print("<< /DecodeParms << /JBIG2Globals 4 0 R >>\n");
    pdf.print("/Subtype /Image\n");
    pdf.print("/ColorSpace /DeviceGray\n");
    pdf.print("/Height %d\n", height);
    pdf.print("/Filter /JBIG2Decode\n");
    pdf.print("/Width %d\n", width);
    pdf.print("/Length %d\n", static_cast<int>(d.page_length));
    pdf.print("/Type /XObject\n");
    pdf.print("/BitsPerComponent 1\n");
    pdf.print(">>\n");
    pdf.stream(block + d.page_offset, d.page_length);
    pdf.end_object();

    // The content line scales the unit-square image to the page.
    char content[64];
    const int content_length = std::snprintf(content, sizeof content, "q %d 0 0 %d 0 0 cm /Im1 Do Q\n", width, height);
    offsets[5] = pdf.begin_object(6);
    pdf.print("<< /Length %d\n", content_length);
    pdf.print(">>\n");
    pdf.print("stream\n");
    pdf.print("%s", content);
    pdf.print("endstream\n");
    pdf.end_object();

    offsets[6] = pdf.begin_object(7);
    pdf.print("<< /XObject << /Im1 5 0 R >>\n");
    pdf.print("/ProcSet [/PDF /ImageB]\n");
    pdf.print(">>\n");
    pdf.end_object();

    offsets[7] = pdf.begin_object(8);
    pdf.print("<< /Parent 3 0 R\n");
    pdf.print("/Type /Page\n");
    pdf.print("/Contents 6 0 R\n");
    pdf.print("/Resources 7 0 R\n");
    pdf.print("/MediaBox [ 0 0 %d %d ]\n", width, height);
    pdf.print(">>\n");
    pdf.end_object();

    // Offsets no larger than an int, as they always were: the table's own
    // is the largest.
    if (pdf.written() > INT_MAX) pdf.fail();
    pdf.finish(offsets, 8);
}

}  // namespace

ResultCode write_pdf(const kalo_jbig2_encoder &encoder, uint32_t height, uint32_t width,
                     uint32_t bytes_per_row, uint32_t resolution, uint8_t black_is_one,
                     const uint8_t *data, const char *pdf_path) {
    if (encoder.compression_mode != kSymbolMode) return kNotAllowed;
    const HostMemory &memory = encoder.memory;
    MemHandle handle = 0;
    uint32_t size = 0;
    if (ResultCode rc = encode_symbol_page(memory, height, width, bytes_per_row, resolution, black_is_one,
                                           data, /*embedded=*/true, encoder.quality_factor, &handle,
                                           &size, encoder.matcher);
        rc != kOk) {
        free_block(memory, &handle);
        return rc;
    }
    std::FILE *file = pdf_path != nullptr && pdf_path[0] != '\0' ? std::fopen(pdf_path, "wb") : nullptr;
    if (file == nullptr) {
        free_block(memory, &handle);
        return kMatcherFailed;
    }
    // Only a regular file that this call wrote is removed after a failure,
    // never a device such as /dev/full.
    struct stat status;
    const bool regular_file = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
    PdfObjects pdf(file);
    // Left locked until it is freed below.
    const auto *block = static_cast<const uint8_t *>(memory.lock(memory.context, handle));
    const EmbeddedDirectory directory = read_embedded_directory(block);
    if (!fits_int(directory.globals_length) || !fits_int(directory.page_length)) pdf.fail();
    write_objects(pdf, block, directory, static_cast<int>(width), static_cast<int>(height));
    // A file that could not be written whole is not left behind.
    const bool closed = std::fclose(file) == 0;
    free_block(memory, &handle);
    if (!pdf.ok() || !closed) {
        if (regular_file) std::remove(pdf_path);
        return kMatcherFailed;
    }
    return kOk;
}

}  // namespace kalo
