// SPDX-License-Identifier: BSD-2-Clause
// A document written a group at a time, as each group is coded, while
// later pages are still to come: every page read back by jbig2dec from the
// JBIG2 file and by the PDF renderers, the same bytes as the whole
// document's writers give; and the writers refusing what they cannot write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "decoders.h"
#include "kalo_jbig2_document.h"
#include "pages.h"

namespace {

using kalo_test::Bitmap;

constexpr uint32_t kDpi = 150;

kalo_jbig2_result add(kalo_jbig2_document *doc, const Bitmap &b) {
    return kalo_jbig2_doc_add_page(doc, b.width, b.height, b.stride(), 1, b.rows.data(), kDpi, kDpi);
}

std::vector<uint8_t> bytes_of(FILE *file) {
    std::fflush(file);
    std::rewind(file);
    std::vector<uint8_t> bytes;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

class DocumentStreaming : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = kalo_test::temp_dir();
        const std::optional<Bitmap> text = kalo_test::rendered_text_page(kDpi);
        ASSERT_TRUE(text.has_value()) << "Ghostscript renders the sample page";
        const Bitmap glyphs = kalo_test::glyph_page(700, 500, 3);
        pages_ = {
            *text,
            kalo_test::placed(*text, text->width, text->height, 7, 3),  // every shape again, elsewhere
            glyphs,                                                     // shapes of its own
            kalo_test::white_page(400, 300),
            kalo_test::noise_page(333, 111, 0.45, 9),  // one generic region
            kalo_test::placed(glyphs, 900, 600, 11, 13),
        };
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }
    static std::string path(const std::string &name) { return dir_ + "/" + name; }

    static inline std::string dir_;
    static inline std::vector<Bitmap> pages_;
};

// Groups of 0 (one for the document), 1, 2 and 4 pages, each written as
// soon as it is coded, into a PDF and into two JBIG2 files, one whose
// header counts its pages at the end and one whose header says their
// number is unknown, and released. The PDF and the counted file are the
// bytes of the whole document's writers; the unknown count reads in
// jbig2dec without a warning; the PDF shows every page exactly in every
// renderer.
TEST_F(DocumentStreaming, GroupsWrittenAsTheyAreCodedReadBackEveryPage) {
    for (const uint32_t group_pages : {0u, 1u, 2u, 4u}) {
        SCOPED_TRACE("groups of " + std::to_string(group_pages));
        kalo_jbig2_doc_options options = kalo_jbig2_doc_default_options();
        options.group_pages = group_pages;

        kalo_jbig2_document *whole = kalo_jbig2_doc_create(&options);
        ASSERT_NE(whole, nullptr);
        for (const Bitmap &page : pages_) ASSERT_EQ(add(whole, page), KALO_JBIG2_OK);
        ASSERT_EQ(kalo_jbig2_doc_finish(whole), KALO_JBIG2_OK);
        FILE *whole_pdf = std::tmpfile(), *whole_file = std::tmpfile();
        ASSERT_TRUE(whole_pdf != nullptr && whole_file != nullptr);
        ASSERT_EQ(kalo_jbig2_doc_write_pdf(whole, whole_pdf), KALO_JBIG2_OK);
        ASSERT_EQ(kalo_jbig2_doc_write_file(whole, whole_file), KALO_JBIG2_OK);
        kalo_jbig2_doc_destroy(whole);

        kalo_jbig2_document *doc = kalo_jbig2_doc_create(&options);
        ASSERT_NE(doc, nullptr);
        const std::string pdf_path = path("streamed.pdf");
        FILE *pdf_out = std::fopen(pdf_path.c_str(), "wb+");
        FILE *counted_out = std::tmpfile(), *unknown_out = std::tmpfile();
        ASSERT_TRUE(pdf_out != nullptr && counted_out != nullptr && unknown_out != nullptr);
        kalo_jbig2_pdf *pdf = kalo_jbig2_pdf_begin(pdf_out);
        kalo_jbig2_doc_file *counted = kalo_jbig2_doc_file_begin(counted_out, 1);  // mended at the end
        kalo_jbig2_doc_file *unknown = kalo_jbig2_doc_file_begin(unknown_out, 0);
        ASSERT_TRUE(pdf != nullptr && counted != nullptr && unknown != nullptr);
        uint32_t next = 0, written_before_finish = 0;
        const auto write_coded = [&] {
            for (; kalo_jbig2_doc_group_coded(doc, next) != 0; ++next) {
                ASSERT_EQ(kalo_jbig2_doc_write_group_pdf(doc, next, pdf), KALO_JBIG2_OK);
                ASSERT_EQ(kalo_jbig2_doc_write_group_file(doc, next, counted), KALO_JBIG2_OK);
                ASSERT_EQ(kalo_jbig2_doc_write_group_file(doc, next, unknown), KALO_JBIG2_OK);
                const uint8_t *bytes = nullptr;
                size_t size = 0, size_released = 0;
                kalo_jbig2_doc_page_info info{};
                ASSERT_EQ(kalo_jbig2_doc_globals(doc, next, &bytes, &size), KALO_JBIG2_OK);
                ASSERT_EQ(kalo_jbig2_doc_release_group(doc, next), KALO_JBIG2_OK);
                ASSERT_EQ(kalo_jbig2_doc_globals(doc, next, &bytes, &size_released), KALO_JBIG2_OK);
                EXPECT_TRUE(bytes == nullptr);
                EXPECT_EQ(size_released, size);
                // Its streams are gone; what the pages are stays.
                for (uint32_t k = 0; k < kalo_jbig2_doc_page_count(doc); ++k) {
                    ASSERT_EQ(kalo_jbig2_doc_page_stream(doc, k, &bytes, &size, &info), KALO_JBIG2_OK);
                    if (info.group != next) continue;
                    EXPECT_TRUE(bytes == nullptr);
                    EXPECT_NE(size, 0u);
                    EXPECT_EQ(info.width, pages_[k].width);
                }
                EXPECT_EQ(kalo_jbig2_doc_write_group_pdf(doc, next, pdf), KALO_JBIG2_ERR_NOT_ALLOWED);
                EXPECT_EQ(kalo_jbig2_doc_group_coded(doc, next), 1);
            }
        };
        for (const Bitmap &page : pages_) {
            ASSERT_EQ(add(doc, page), KALO_JBIG2_OK);
            write_coded();
        }
        written_before_finish = next;
        ASSERT_EQ(kalo_jbig2_doc_finish(doc), KALO_JBIG2_OK);
        write_coded();
        EXPECT_EQ(written_before_finish, group_pages == 0 ? 0u : static_cast<uint32_t>(pages_.size()) / group_pages);
        EXPECT_EQ(next, kalo_jbig2_doc_group_count(doc));
        EXPECT_EQ(kalo_jbig2_doc_write_pdf(doc, whole_pdf), KALO_JBIG2_ERR_NOT_ALLOWED);  // let go
        EXPECT_EQ(kalo_jbig2_pdf_end(pdf), KALO_JBIG2_OK);
        EXPECT_EQ(kalo_jbig2_doc_file_end(counted), KALO_JBIG2_OK);
        EXPECT_EQ(kalo_jbig2_doc_file_end(unknown), KALO_JBIG2_OK);
        kalo_jbig2_doc_destroy(doc);

        const std::vector<uint8_t> streamed_pdf = bytes_of(pdf_out), counted_file = bytes_of(counted_out);
        EXPECT_EQ(streamed_pdf, bytes_of(whole_pdf));
        EXPECT_EQ(counted_file, bytes_of(whole_file));
        for (const std::vector<uint8_t> &file : {counted_file, bytes_of(unknown_out)}) {
            std::string messages;
            const std::vector<Bitmap> decoded = kalo_test::decode_jbig2_pages(file, &messages);
            EXPECT_EQ(messages, "");
            ASSERT_EQ(decoded.size(), pages_.size());
            for (size_t k = 0; k < pages_.size(); ++k) EXPECT_TRUE(decoded[k] == pages_[k]) << "page " << k + 1;
        }
        for (FILE *f : {whole_pdf, whole_file, pdf_out, counted_out, unknown_out}) std::fclose(f);

        if (group_pages != 2) continue;  // the renderers read one of the documents alike
        EXPECT_TRUE(kalo_test::run("qpdf --check " + pdf_path + " >/dev/null 2>&1")) << "qpdf --check " << pdf_path;
        for (const char *renderer : {"pdftoppm", "mutool", "gs", "pdfjs"}) {
            if (std::string(renderer) == "pdfjs" && kalo_test::pdfjs_dir().empty()) {
                ADD_FAILURE() << "pdf.js is not installed (scripts/test installs it with npm)";
                continue;
            }
            for (uint32_t n = 1; n <= pages_.size(); ++n) {
                SCOPED_TRACE(std::string(renderer) + " page " + std::to_string(n));
                const std::optional<Bitmap> shown = kalo_test::render_pdf(renderer, pdf_path, kDpi, n);
                ASSERT_TRUE(shown.has_value());
                EXPECT_TRUE(*shown == pages_[n - 1]);
            }
        }
    }
}

// A group not yet coded, one already written and released, one out of the
// file's order or of another document: refused, nothing written. A count
// that turns out wrong cannot be mended on a pipe (5); an unknown one
// needs no mending, and the pipe's file reads back. A stream that takes
// no writes fails the write (5).
TEST_F(DocumentStreaming, WritersRefuseWhatTheyCannotWrite) {
    kalo_jbig2_doc_options options = kalo_jbig2_doc_default_options();
    options.group_pages = 2;
    kalo_jbig2_document *doc = kalo_jbig2_doc_create(&options), *other = kalo_jbig2_doc_create(&options);
    ASSERT_TRUE(doc != nullptr && other != nullptr);
    const Bitmap a = kalo_test::glyph_page(160, 60, 3), b = kalo_test::glyph_page(160, 60, 4);
    ASSERT_EQ(add(other, a), KALO_JBIG2_OK);
    ASSERT_EQ(add(other, b), KALO_JBIG2_OK);  // its group 0 is coded
    ASSERT_EQ(add(doc, a), KALO_JBIG2_OK);

    FILE *out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    kalo_jbig2_pdf *pdf = kalo_jbig2_pdf_begin(out);
    kalo_jbig2_doc_file *file = kalo_jbig2_doc_file_begin(out, 0);
    ASSERT_TRUE(pdf != nullptr && file != nullptr);
    std::fflush(out);
    const long head = std::ftell(out);  // the PDF's head and the file's header
    const uint8_t *bytes = nullptr;
    size_t size = 0;
    // Group 0 waits for its second page.
    EXPECT_EQ(kalo_jbig2_doc_group_coded(doc, 0), 0);
    EXPECT_EQ(kalo_jbig2_doc_group_coded(doc, 1), 0);  // no such group
    EXPECT_EQ(kalo_jbig2_doc_write_group_pdf(doc, 0, pdf), KALO_JBIG2_ERR_NOT_ALLOWED);
    EXPECT_EQ(kalo_jbig2_doc_write_group_file(doc, 0, file), KALO_JBIG2_ERR_NOT_ALLOWED);
    EXPECT_EQ(kalo_jbig2_doc_release_group(doc, 0), KALO_JBIG2_ERR_NOT_ALLOWED);
    EXPECT_EQ(kalo_jbig2_doc_page_stream(doc, 0, &bytes, &size, nullptr), KALO_JBIG2_ERR_NOT_ALLOWED);
    EXPECT_EQ(kalo_jbig2_doc_globals(doc, 0, &bytes, &size), KALO_JBIG2_ERR_NOT_ALLOWED);
    ASSERT_EQ(add(doc, b), KALO_JBIG2_OK);
    ASSERT_EQ(add(doc, a), KALO_JBIG2_OK);  // group 0 coded, group 1 not
    EXPECT_EQ(kalo_jbig2_doc_page_stream(doc, 2, &bytes, &size, nullptr), KALO_JBIG2_ERR_NOT_ALLOWED);
    EXPECT_EQ(kalo_jbig2_doc_globals(doc, 1, &bytes, &size), KALO_JBIG2_ERR_NOT_ALLOWED);
    ASSERT_EQ(add(doc, b), KALO_JBIG2_OK);                                                 // groups 0 and 1 coded
    EXPECT_EQ(kalo_jbig2_doc_write_group_file(doc, 1, file), KALO_JBIG2_ERR_NOT_ALLOWED);  // not the next
    std::fflush(out);
    EXPECT_EQ(std::ftell(out), head);                                           // nothing written of any refused
    EXPECT_EQ(kalo_jbig2_doc_write_group_file(other, 0, file), KALO_JBIG2_OK);  // the file's document from now
    std::fflush(out);
    const long written = std::ftell(out);
    EXPECT_GT(written, head);
    EXPECT_EQ(kalo_jbig2_doc_write_group_file(doc, 0, file), KALO_JBIG2_ERR_NOT_ALLOWED);  // another document
    ASSERT_EQ(kalo_jbig2_doc_release_group(doc, 0), KALO_JBIG2_OK);
    EXPECT_EQ(kalo_jbig2_doc_write_group_pdf(doc, 0, pdf), KALO_JBIG2_ERR_NOT_ALLOWED);  // released
    kalo_jbig2_doc_file_discard(file);
    kalo_jbig2_pdf_discard(pdf);
    std::fflush(out);
    EXPECT_EQ(std::ftell(out), written);
    std::fclose(out);

    // On a pipe (its few bytes fit in its buffer): a wrong count cannot be
    // mended; an unknown one reads back whole.
    for (const uint32_t declared : {1u, 0u}) {
        SCOPED_TRACE(declared);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        FILE *into = fdopen(ends[1], "wb");
        ASSERT_NE(into, nullptr);
        kalo_jbig2_doc_file *piped = kalo_jbig2_doc_file_begin(into, declared);
        ASSERT_NE(piped, nullptr);
        EXPECT_EQ(kalo_jbig2_doc_write_group_file(doc, 1, piped), KALO_JBIG2_ERR_NOT_ALLOWED);  // from 0 on
        EXPECT_EQ(kalo_jbig2_doc_write_group_file(other, 0, piped), KALO_JBIG2_OK);
        EXPECT_EQ(kalo_jbig2_doc_file_end(piped), declared == 0 ? KALO_JBIG2_OK : KALO_JBIG2_ERR_WRITE);
        std::fclose(into);
        std::vector<uint8_t> read_back;
        uint8_t chunk[4096];
        for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;)
            read_back.insert(read_back.end(), chunk, chunk + n);
        close(ends[0]);
        if (declared != 0) continue;
        std::string messages;
        const std::vector<Bitmap> decoded = kalo_test::decode_jbig2_pages(read_back, &messages);
        EXPECT_EQ(messages, "");
        ASSERT_EQ(decoded.size(), 2u);
        EXPECT_TRUE(decoded[0] == a);
        EXPECT_TRUE(decoded[1] == b);
    }

    // A stream open for reading only takes no writes.
    const std::string read_only = path("read-only");
    ASSERT_TRUE(kalo_test::write_file(read_only, {1, 2, 3}));
    FILE *closed = std::fopen(read_only.c_str(), "rb");
    ASSERT_NE(closed, nullptr);
    kalo_jbig2_pdf *failing_pdf = kalo_jbig2_pdf_begin(closed);
    kalo_jbig2_doc_file *failing_file = kalo_jbig2_doc_file_begin(closed, 0);
    EXPECT_EQ(kalo_jbig2_doc_write_group_pdf(doc, 1, failing_pdf), KALO_JBIG2_ERR_WRITE);
    EXPECT_EQ(kalo_jbig2_doc_write_group_file(other, 0, failing_file), KALO_JBIG2_ERR_WRITE);
    EXPECT_EQ(kalo_jbig2_pdf_end(failing_pdf), KALO_JBIG2_ERR_WRITE);
    EXPECT_EQ(kalo_jbig2_doc_file_end(failing_file), KALO_JBIG2_ERR_WRITE);
    std::fclose(closed);
    kalo_jbig2_doc_destroy(other);
    kalo_jbig2_doc_destroy(doc);
}

}  // namespace
