// SPDX-License-Identifier: BSD-2-Clause
#include "decoders.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "segments.h"

extern "C" {
#include <jbig2.h>
}

namespace kalo_test {

namespace {

// data is the std::string handed to jbig2_ctx_new, so that string has to outlive the context. Each
// message kept becomes one line.
void collect(void *data, const char *msg, Jbig2Severity severity, uint32_t) {
    if (data == nullptr || severity < JBIG2_SEVERITY_WARNING) return;  // warnings and errors only
    auto *messages = static_cast<std::string *>(data);
    *messages += msg;
    *messages += '\n';
}

// jbig2_page_out gives null when no finished page is waiting, which is how the loop in
// decode_jbig2_pages ends. The pixels are copied before the image is released, so the Bitmap
// outlives the context. The leftmost pixel is the high bit: x = 10 is bit 5 of the row's second
// byte.
std::optional<Bitmap> take_page(Jbig2Ctx *ctx) {
    Jbig2Image *image = jbig2_page_out(ctx);
    if (image == nullptr) return std::nullopt;
    Bitmap page(image->width, image->height);
    for (uint32_t y = 0; y < image->height; ++y)
        for (uint32_t x = 0; x < image->width; ++x)
            if ((image->data[size_t{y} * image->stride + x / 8] >> (7 - x % 8)) & 1) page.set(x, y);
    jbig2_release_page(ctx, image);
    return page;
}

// Empty input counts as success without calling the library.
bool feed(Jbig2Ctx *ctx, const std::vector<uint8_t> &bytes) {
    return bytes.empty() || jbig2_data_in(ctx, bytes.data(), bytes.size()) >= 0;
}

}  // namespace

std::optional<Bitmap> decode_jbig2_file(const std::vector<uint8_t> &file, std::string *messages) {
    std::vector<Bitmap> pages = decode_jbig2_pages(file, messages);
    if (pages.empty()) return std::nullopt;
    return std::move(pages.front());
}

// Expects the file form with its header, hence options of 0 and not JBIG2_OPTIONS_EMBEDDED. If
// feeding fails, the result is empty, even when earlier pages had been completed. Without
// messages, the log goes to a local string.
std::vector<Bitmap> decode_jbig2_pages(const std::vector<uint8_t> &file, std::string *messages) {
    std::string sink;
    std::string *out = messages != nullptr ? messages : &sink;
    std::vector<Bitmap> pages;
    Jbig2Ctx *ctx = jbig2_ctx_new(nullptr, static_cast<Jbig2Options>(0), nullptr, collect, out);
    if (ctx == nullptr) return pages;
    if (feed(ctx, file)) {
        while (std::optional<Bitmap> page = take_page(ctx)) pages.push_back(std::move(*page));
    }
    jbig2_ctx_free(ctx);
    return pages;
}

// Globals are decoded in a context of their own, which jbig2_make_global_ctx then turns into the
// shared one. From there on only global_ctx may be freed, and only after the page context that
// refers to it. The early return comes before that handover, so it frees gctx itself.
std::optional<Bitmap> decode_jbig2_embedded(const std::vector<uint8_t> &page_segments,
                                            const std::vector<uint8_t> &globals, std::string *messages) {
    std::string sink;
    std::string *out = messages != nullptr ? messages : &sink;
    Jbig2GlobalCtx *global_ctx = nullptr;
    if (!globals.empty()) {
        Jbig2Ctx *gctx = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, collect, out);
        if (gctx == nullptr || !feed(gctx, globals)) {
            if (gctx != nullptr) jbig2_ctx_free(gctx);
            return std::nullopt;
        }
        global_ctx = jbig2_make_global_ctx(gctx);
    }
    Jbig2Ctx *ctx = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, global_ctx, collect, out);
    std::optional<Bitmap> page;
    if (ctx != nullptr) {
        // Embedded segments need not carry an end-of-page segment, so the page is completed by
        // hand before it can be taken.
        if (feed(ctx, page_segments) && jbig2_complete_page(ctx) >= 0) page = take_page(ctx);
        jbig2_ctx_free(ctx);
    }
    if (global_ctx != nullptr) jbig2_global_ctx_free(global_ctx);
    return page;
}

// Embedded output may start with an 18-byte header: two marker bytes, then offset and length of
// the globals and offset and length of the page, each 32 bits little-endian. Anything without the
// marker is decoded as bare page segments with no globals.
std::optional<Bitmap> decode_output(const std::vector<uint8_t> &output, bool embedded, std::string *messages) {
    if (!embedded) return decode_jbig2_file(output, messages);
    if (output.size() < 18 || output[0] != 0x41 || output[1] != 0x42)
        return decode_jbig2_embedded(output, {}, messages);
    const uint32_t globals_offset = read_le32(output, 2), globals_length = read_le32(output, 6);
    const uint32_t page_offset = read_le32(output, 10), page_length = read_le32(output, 14);
    // Added in 64 bits because a 32-bit sum could wrap: offset 0xFFFFFFF0 plus length 0x20 would
    // become 0x10 and pass the test.
    if (uint64_t{globals_offset} + globals_length > output.size() ||
        uint64_t{page_offset} + page_length > output.size())
        return std::nullopt;
    const std::vector<uint8_t> globals(output.begin() + globals_offset,
                                       output.begin() + globals_offset + globals_length);
    const std::vector<uint8_t> page(output.begin() + page_offset, output.begin() + page_offset + page_length);
    return decode_jbig2_embedded(page, globals, messages);
}

// Puts a file header before the segments and closes them with end-of-page (type 49, page 1) and
// end-of-file (type 51, page 0). next_segment must be higher than the numbers already used, and
// the number after it is taken too. The 22 reserved bytes are these two 11-byte segments.
std::vector<uint8_t> wrap_as_file(const std::vector<uint8_t> &page_segments, uint32_t next_segment) {
    static constexpr uint8_t kFileHeader[13] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A,
                                                0x0A, 0x01, 0x00, 0x00, 0x00, 0x01};
    std::vector<uint8_t> file;
    file.reserve(sizeof kFileHeader + page_segments.size() + 22);
    file.assign(kFileHeader, kFileHeader + sizeof kFileHeader);
    file.insert(file.end(), page_segments.begin(), page_segments.end());
    // Writes a segment that is only a header: the number with its high byte first (300 becomes 00
    // 00 01 2C), the type, no referred-to segments, the page, and a data length of zero.
    auto end_segment = [&](uint32_t number, uint8_t type, uint8_t page) {
        const uint8_t header[11] = {static_cast<uint8_t>(number >> 24),
                                    static_cast<uint8_t>(number >> 16),
                                    static_cast<uint8_t>(number >> 8),
                                    static_cast<uint8_t>(number),
                                    type,
                                    0,
                                    page,
                                    0,
                                    0,
                                    0,
                                    0};
        for (uint8_t byte : header) file.push_back(byte);
    };
    end_segment(next_segment, 49, 1);
    end_segment(next_segment + 1, 51, 0);
    return file;
}

// Text gathers in pdf and moves to out through flush_text, while stream bytes go to out directly.
// Objects are numbered in the order they are added, and the references such as "5 0 R" are written
// by hand, so that order must not change.
std::vector<uint8_t> pdf_around(const std::vector<uint8_t> &page_segments, const std::vector<uint8_t> &globals,
                                uint32_t width, uint32_t height) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    std::vector<uint8_t> out;
    auto flush_text = [&] {
        out.insert(out.end(), pdf.begin(), pdf.end());
        pdf.clear();
    };
    auto object = [&](const std::string &head, const std::vector<uint8_t> *stream) {
        // Flushing first makes out.size() the exact byte offset of the object, which the
        // cross-reference table needs.
        flush_text();
        offsets.push_back(out.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + head;
        if (stream != nullptr) {
            pdf += "stream\n";
            flush_text();
            out.insert(out.end(), stream->begin(), stream->end());
            pdf += "\nendstream\n";
        }
        pdf += "endobj\n";
    };
    const std::string w = std::to_string(width), h = std::to_string(height);
    // The image is scaled to width by height units, the same as the MediaBox. A unit is 1/72 inch,
    // so rendering at 72 dpi gives one device pixel per image pixel.
    const std::string content = "q " + w + " 0 0 " + h + " 0 0 cm /Im1 Do Q\n";
    const std::vector<uint8_t> content_bytes(content.begin(), content.end());
    object("<< /Type /Catalog /Pages 2 0 R >>\n", nullptr);
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>\n", nullptr);
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
               "] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> >> >>\n",
           nullptr);
    object("<< /Length " + std::to_string(content_bytes.size()) + " >>\n", &content_bytes);
    std::string image = "<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
                        " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode";
    if (!globals.empty()) image += " /DecodeParms << /JBIG2Globals 6 0 R >>";
    image += " /Length " + std::to_string(page_segments.size()) + " >>\n";
    object(image, &page_segments);
    // Comes right after the image, object 5, and so gets the number 6 that JBIG2Globals names.
    if (!globals.empty()) object("<< /Length " + std::to_string(globals.size()) + " >>\n", &globals);
    flush_text();
    // Taken after the flush, so it is where the table starts, as startxref must say. The table's
    // count includes the free entry 0: five objects give "0 6".
    const size_t xref = out.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[32];
        // A cross-reference entry must be exactly 20 bytes, so the space before the newline is
        // needed: 10 digits, space, 5 digits, space, n, space, newline.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    flush_text();
    return out;
}

namespace {

// A binary PGM (P5, maxval below 256) read at the centre of every whole
// `scale` x `scale` block, dark below half.
std::optional<Bitmap> sample_pgm(const std::vector<uint8_t> &bytes, uint32_t scale) {
    // Width, height and maxval in that order, with white space and # comments allowed before each.
    uint32_t fields[3] = {};
    size_t at = 2;
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '5') return std::nullopt;
    for (uint32_t &field : fields) {
        while (at < bytes.size() && (bytes[at] == '#' || std::isspace(bytes[at]))) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            } else {
                ++at;
            }
        }
        while (at < bytes.size() && std::isdigit(bytes[at])) field = field * 10 + (bytes[at++] - '0');
    }
    // Steps over the single white-space byte after maxval. Skipping more would be wrong, as a
    // pixel value can look like white space.
    ++at;
    const uint32_t width = fields[0], height = fields[1];
    // A renderer may round a page of fractional points up by a pixel: the
    // partial block at the edge is not read.
    if (fields[2] > 255 || bytes.size() - at < size_t{width} * height) return std::nullopt;
    // Division drops the partial block: 401 columns at scale 4 give 100 pixels. Pixel x = 3 is
    // then read at column 3 * 4 + 2 = 14.
    Bitmap page(width / scale, height / scale);
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x)
            if (bytes[at + size_t{y * scale + scale / 2} * width + x * scale + scale / 2] < 128) page.set(x, y);
    return page;
}

}  // namespace

// Poppler smooths images even at one pixel per unit, so its page is drawn at
// four times the resolution and read at the centre of each block, where the
// smoothing leaves every pixel on its own side of half grey. MuPDF and
// Ghostscript draw the image pixel for pixel; pdf.js's own JBIG2 decoder is
// read through its operator list (tests/pdfjs_pages.mjs).
std::optional<Bitmap> render_pdf(const std::string &renderer, const std::string &pdf_path, uint32_t dpi,
                                 uint32_t page) {
    // Renderer and page are part of the output name, so results for one PDF do not overwrite each
    // other. The resolution is not part of it.
    const std::string base = pdf_path + "." + renderer + std::to_string(page);
    const std::string r = std::to_string(dpi), n = std::to_string(page);
    if (renderer == "pdftoppm") {
        // The factor 4 must match the scale passed to sample_pgm. With -singlefile, pdftoppm adds
        // no page number, so the result is exactly base.pgm.
        if (!run("pdftoppm -r " + std::to_string(dpi * 4) + " -f " + n + " -l " + n + " -gray -singlefile " +
                 pdf_path + " " + base + " >/dev/null 2>&1"))
            return std::nullopt;
        return sample_pgm(read_file(base + ".pgm"), 4);
    }
    if (renderer == "gs") {
        if (!run("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r" + r + " -dFirstPage=" + n + " -dLastPage=" + n +
                 " -sOutputFile=" + base + ".pbm " + pdf_path + " >/dev/null 2>&1"))
            return std::nullopt;
        return parse_pbm(read_file(base + ".pbm"));
    }
    if (renderer == "pdfjs") {
        const std::string dir = pdfjs_dir();
        if (dir.empty() ||
            !run("node " + dir + "/pdfjs_pages.mjs " + pdf_path + " " + n + " " + base + ".pbm >/dev/null 2>&1"))
            return std::nullopt;
        return parse_pbm(read_file(base + ".pbm"));
    }
    // Reached by any renderer name not matched above, not just one for MuPDF.
    if (!run("mutool draw -q -r " + r + " -o " + base + ".pbm " + pdf_path + " " + n + " >/dev/null 2>&1"))
        return std::nullopt;
    return parse_pbm(read_file(base + ".pbm"));
}

std::string pdfjs_dir() {
    // The static runs this once per process and keeps the answer. An empty string means pdf.js
    // cannot be used, and render_pdf then returns nothing. The environment variable takes
    // precedence over the built-in directory.
    static const std::string dir = [] {
        const char *env = std::getenv("KALO_PDFJS_DIR");
        const std::string d = env != nullptr ? env : KALO_PDFJS_DIR;
        if (!have_program("node") || !run("test -d " + d + "/node_modules/pdfjs-dist")) return std::string();
        // The script must sit beside node_modules for node to find the module.
        // Tests run in parallel: it is put in place by a rename, so that no
        // other test's node reads it half copied.
        const std::string part = d + "/.pdfjs_pages.mjs.$$";
        // The shell replaces $$ by its process number, giving each process its own temporary name.
        // Copy and move must stay in one command, since a second shell would expand $$ differently
        // and not find the copy.
        if (!run("cp " + std::string(KALO_TEST_SOURCES) + "/pdfjs_pages.mjs " + part + " && mv -f " + part + " " + d +
                 "/pdfjs_pages.mjs"))
            return std::string();
        return d;
    }();
    return dir;
}

}  // namespace kalo_test
