// SPDX-License-Identifier: BSD-2-Clause
// The outputs of the table of sizes (output_sizes.sh): our generated pages
// as PBM, and a page or a document coded by the libraries in each mode,
// one file per mode.
//   kalo_output_sizes pages DIR              generated pages, DIR/NAME.pbm
//   kalo_output_sizes library PAGE.pbm DIR   one-page library, DIR/lib-MODE
//   kalo_output_sizes document DIR PAGE...   document library, DIR/doc-MODE
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kalo_jbig2_document.h"
#include "kalo_jbig2_host.h"
#include "pages.h"

namespace {

using kalo_test::Bitmap;

// Seeds are fixed, so repeated runs give the same pages. Stops at the first failed write, and
// pages written before it stay in dir.
int write_pages(const std::string &dir) {
    // Drawn once and used twice, so that the clean and the scanned page hold the same letters and
    // differ by noise alone.
    const Bitmap glyphs = kalo_test::glyph_page(1700, 1100, 7);
    const struct {
        const char *name;
        Bitmap page;
    } pages[] = {
        {"glyphs", glyphs},
        {"glyphs-scanned", kalo_test::scan_like(glyphs, 3)},
        {"dither", kalo_test::dither_page(1200, 900, 7)},
        {"noise", kalo_test::noise_page(640, 480, 0.2)},
        {"narrow", kalo_test::glyph_page(33, 41)},
    };
    for (const auto &p : pages)
        if (!kalo_test::write_file(dir + "/" + p.name + ".pbm", kalo_test::to_pbm(p.page))) return 1;
    return 0;
}

// Leaves *page untouched on failure. A file that cannot be opened reads as empty and so ends in
// the same message as one of another format.
bool read_page(const std::string &path, Bitmap *page) {
    std::optional<Bitmap> read = kalo_test::parse_pbm(kalo_test::read_file(path));
    if (!read) std::fprintf(stderr, "%s: not a binary PBM\n", path.c_str());
    if (read) *page = std::move(*read);
    return read.has_value();
}

// Codes the page once for each row of the table, with a new encoder each time so that no setting
// carries over from one mode to the next. The first failure ends the run with 1.
int code_page(const std::string &path, const std::string &dir) {
    Bitmap page;
    if (!read_page(path, &page)) return 1;
    const struct {
        const char *name;
        int32_t mode, output;
        uint32_t quality;
    } modes[] = {{"lib-generic", 0, 0, 0},
                 {"lib-symbol", 1, 0, 255},
                 {"lib-lossy", 1, 0, 75},
                 {"lib-embedded", 1, 1, 255}};
    for (const auto &m : modes) {
        kalo_jbig2_encoder *enc = kalo_jbig2_host_create_encoder(nullptr);
        if (enc == nullptr) return 1;
        kalo_jbig2_enc_set_compression_mode(enc, m.mode);
        kalo_jbig2_enc_set_output_mode(enc, m.output);
        // Quality is set for mode 1 alone; the 0 in the generic row is never passed on.
        kalo_jbig2_result rc = m.mode == 1 ? kalo_jbig2_enc_set_param_quality_factor(enc, m.quality) : 0;
        kalo_jbig2_mem_handle out = 0;
        uint32_t size = 0;
        // Each step runs only while rc is OK, and none returns early, so control reaches the
        // release calls below with the first error kept.
        if (rc == KALO_JBIG2_OK)
            rc = kalo_jbig2_enc_img_compress_bw(enc, page.height, page.width, page.stride(), 300, 1, page.rows.data(),
                                                &out, &size);
        if (rc == KALO_JBIG2_OK) {
            // The bytes are written out before the handle is freed below.
            const uint8_t *bytes = kalo_jbig2_host_output_bytes(out);
            if (!kalo_test::write_file(dir + "/" + m.name, std::vector<uint8_t>(bytes, bytes + size)))
                rc = KALO_JBIG2_ERR_WRITE;
        }
        if (rc == KALO_JBIG2_OK && m.mode == 1 && m.quality == 255)
            rc = kalo_jbig2_enc_img_compress_bw_to_pdf(enc, page.height, page.width, page.stride(), 300, 1,
                                                       page.rows.data(), (dir + "/lib-pdf").c_str());
        // If the quality setting failed, out is still 0 here.
        kalo_jbig2_host_free_output(out);
        kalo_jbig2_enc_destroy(enc);
        if (rc != KALO_JBIG2_OK) {
            std::fprintf(stderr, "%s: %s: %s\n", path.c_str(), m.name, kalo_jbig2_doc_result_name(rc));
            return 1;
        }
    }
    return 0;
}

// Reads all pages before coding, so one unreadable page ends the run before any output is opened.
// The whole document is then coded twice, with sharing on and off.
int code_document(const std::string &dir, const std::vector<std::string> &paths) {
    std::vector<Bitmap> pages(paths.size());
    for (size_t k = 0; k < paths.size(); ++k)
        if (!read_page(paths[k], &pages[k])) return 1;
    for (const bool share : {true, false}) {
        kalo_jbig2_doc_options options = kalo_jbig2_doc_default_options();
        options.share = share ? 1 : 0;
        kalo_jbig2_document *doc = kalo_jbig2_doc_create(&options);
        if (doc == nullptr) return 1;
        kalo_jbig2_result rc = KALO_JBIG2_OK;
        // After a failed page the rest are passed over, and rc still names the first failure.
        for (const Bitmap &page : pages)
            if (rc == KALO_JBIG2_OK)
                rc = kalo_jbig2_doc_add_page(doc, page.width, page.height, page.stride(), 1, page.rows.data(), 300,
                                             300);
        if (rc == KALO_JBIG2_OK) rc = kalo_jbig2_doc_finish(doc);
        const std::string name = share ? "doc-shared" : "doc-unshared";
        for (const char *kind : {".jb2", ".pdf"}) {
            // Opened even if coding failed, so an error can leave empty files behind.
            std::FILE *file = std::fopen((dir + "/" + name + kind).c_str(), "wb");
            if (file == nullptr) rc = KALO_JBIG2_ERR_WRITE;
            // The letter after the dot picks the writer: 'j' of .jb2 or 'p' of .pdf.
            if (rc == KALO_JBIG2_OK)
                rc = kind[1] == 'j' ? kalo_jbig2_doc_write_file(doc, file) : kalo_jbig2_doc_write_pdf(doc, file);
            // fclose() stands before the rc test so that the file is closed after an error too.
            // Its result counts because buffered bytes may reach the disk only then, but it does
            // not replace an earlier error.
            if (file != nullptr && std::fclose(file) != 0 && rc == KALO_JBIG2_OK) rc = KALO_JBIG2_ERR_WRITE;
        }
        kalo_jbig2_doc_destroy(doc);
        if (rc != KALO_JBIG2_OK) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), kalo_jbig2_doc_result_name(rc));
            return 1;
        }
    }
    return 0;
}

}  // namespace

// Returns 0 on success, 1 when a command fails and 2 on wrong usage. The first two commands need
// their exact number of arguments; document takes one page or more.
int main(int argc, char **argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "pages" && argc == 3) return write_pages(argv[2]);
    if (command == "library" && argc == 4) return code_page(argv[2], argv[3]);
    if (command == "document" && argc >= 4)
        return code_document(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    std::fprintf(stderr, "usage: kalo_output_sizes pages DIR | library PAGE.pbm DIR | document DIR PAGE...\n");
    return 2;
}
