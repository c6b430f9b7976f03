// SPDX-License-Identifier: BSD-2-Clause
// PDF input end to end: a PDF made here, its bilevel images in every filter
// the tool reads, rewritten; every renderer draws each page as before, the
// text is the same, qpdf finds the result clean, and the object graph but
// for the recoded images' filters is what it was. Fixtures are assembled as
// PDF text, their fax data written by libtiff.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "decoders.h"
#include "pages.h"
#include "pdf_graph.h"
#include "tool_fixture.h"

namespace {

using kalo_test::Bitmap;
using kalo_test::Tool;
using kalo_test::ToolRun;

constexpr uint32_t kWidth = 237, kHeight = 160;  // rows that end inside a byte
constexpr uint32_t kStrip = 40;                  // below the image: a line of text and a drawing

std::vector<uint8_t> inverted(const std::vector<uint8_t> &rows) {
    std::vector<uint8_t> out(rows);
    for (uint8_t &byte : out) byte = static_cast<uint8_t>(~byte);
    return out;
}

// The page's fax data as libtiff writes it (1 = black, rows as the bitmap's).
std::vector<uint8_t> fax_of(const Bitmap &page, uint16_t compression, uint32_t t4_options, const std::string &path) {
    TIFF *out = TIFFOpen(path.c_str(), "w");
    if (out == nullptr) return {};
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, page.height);
    if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(out, TIFFTAG_GROUP3OPTIONS, t4_options);
    std::vector<uint8_t> row(page.stride());
    for (uint32_t y = 0; y < page.height; ++y) {
        std::copy_n(page.rows.begin() + static_cast<ptrdiff_t>(y * page.stride()), page.stride(), row.begin());
        TIFFWriteScanline(out, row.data(), y, 0);
    }
    TIFFClose(out);
    TIFF *in = TIFFOpen(path.c_str(), "r");
    if (in == nullptr) return {};
    std::vector<uint8_t> data(static_cast<size_t>(TIFFRawStripSize(in, 0)));
    const tmsize_t n = TIFFReadRawStrip(in, 0, data.data(), static_cast<tmsize_t>(data.size()));
    TIFFClose(in);
    data.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return data;
}

std::vector<uint8_t> flate(const std::vector<uint8_t> &bytes) {
    uLongf size = compressBound(bytes.size());
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, bytes.data(), bytes.size(), 9) != Z_OK) return {};
    out.resize(size);
    return out;
}

// RunLengthDecode's data: literal runs of up to 128 bytes, then EOD.
std::vector<uint8_t> run_length(const std::vector<uint8_t> &bytes) {
    std::vector<uint8_t> out;
    for (size_t at = 0; at < bytes.size(); at += 128) {
        const size_t n = std::min<size_t>(128, bytes.size() - at);
        out.push_back(static_cast<uint8_t>(n - 1));
        out.insert(out.end(), bytes.begin() + static_cast<ptrdiff_t>(at),
                   bytes.begin() + static_cast<ptrdiff_t>(at + n));
    }
    out.push_back(128);
    return out;
}

// A PDF assembled as text: objects numbered from 1 as added.
class PdfText {
public:
    int add(const std::string &body) {
        objects_.push_back(std::vector<uint8_t>(body.begin(), body.end()));
        return static_cast<int>(objects_.size());
    }
    int add_stream(const std::string &dict, const std::vector<uint8_t> &data) {
        std::string head = "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n";
        std::vector<uint8_t> body(head.begin(), head.end());
        body.insert(body.end(), data.begin(), data.end());
        const std::string tail = "\nendstream";
        body.insert(body.end(), tail.begin(), tail.end());
        objects_.push_back(std::move(body));
        return static_cast<int>(objects_.size());
    }
    // Numbers an object will have, for references ahead of it.
    int next() const { return static_cast<int>(objects_.size()) + 1; }
    // `broken_xref`: every offset in the table wrong, for qpdf to recover.
    std::vector<uint8_t> bytes(int root, int info, bool broken_xref = false) const {
        const std::string head = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
        std::vector<uint8_t> out(head.begin(), head.end());
        std::vector<size_t> offsets;
        for (size_t k = 0; k < objects_.size(); ++k) {
            offsets.push_back(out.size());
            const std::string open = std::to_string(k + 1) + " 0 obj\n";
            out.insert(out.end(), open.begin(), open.end());
            out.insert(out.end(), objects_[k].begin(), objects_[k].end());
            const std::string close = "\nendobj\n";
            out.insert(out.end(), close.begin(), close.end());
        }
        const size_t xref = out.size();
        std::string table = "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
        for (size_t offset : offsets) {
            char entry[32];
            std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", broken_xref ? offset + 7 : offset);
            table += entry;
        }
        table += "trailer\n<< /Size " + std::to_string(objects_.size() + 1) + " /Root " + std::to_string(root) +
                 " 0 R" + (info != 0 ? " /Info " + std::to_string(info) + " 0 R" : std::string()) +
                 " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        out.insert(out.end(), table.begin(), table.end());
        return out;
    }

private:
    std::vector<std::vector<uint8_t>> objects_;
};

// A piece of the rendered text page, the size of the fixtures' images.
Bitmap text_piece(const Bitmap &text, uint32_t x0, uint32_t y0) {
    Bitmap piece(kWidth, kHeight);
    for (uint32_t y = 0; y < kHeight && y0 + y < text.height; ++y)
        for (uint32_t x = 0; x < kWidth && x0 + x < text.width; ++x) piece.set(x, y, text.get(x0 + x, y0 + y));
    return piece;
}

// A bilevel image XObject: its dictionary's own keys and its data.
struct ImageSpec {
    std::string keys;
    std::vector<uint8_t> data;
};

// The image above a line of base-14 text and a stroked line; the page is
// the image's size in points, plus the strip.
std::string page_content(const std::string &image_names) {
    std::string content;
    std::string names = image_names;
    for (size_t at = 0; at < names.size();) {
        const size_t end = names.find(' ', at);
        const std::string name = names.substr(at, end == std::string::npos ? std::string::npos : end - at);
        content += "q " + std::to_string(kWidth) + " 0 0 " + std::to_string(kHeight) + " 0 " +
                   std::to_string(kStrip) + " cm /" + name + " Do Q\n";
        at = end == std::string::npos ? names.size() : end + 1;
    }
    content += "BT /F1 12 Tf 4 14 Td (Scanned page one) Tj ET\n0 0 1 RG 2 w 150 8 m 230 32 l S\n";
    return content;
}

// One page showing `image`, with an outline entry and /Info; with
// Fax data whose second half is zeros.
std::vector<uint8_t> cut_short(std::vector<uint8_t> data) {
    std::fill(data.begin() + static_cast<std::ptrdiff_t>(data.size() / 2), data.end(), uint8_t{0});
    return data;
}

// `broken_xref` every offset in its table wrong.
std::vector<uint8_t> one_page_pdf(const ImageSpec &image, bool broken_xref = false) {
    PdfText pdf;
    const int catalog = pdf.add("<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(kWidth) + " " +
            std::to_string(kHeight + kStrip) +
            "] /Resources << /XObject << /Im1 4 0 R >> /Font << /F1 5 0 R >> >> /Contents 6 0 R >>");
    pdf.add_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(kWidth) + " /Height " +
                       std::to_string(kHeight) + " " + image.keys,
                   image.data);
    pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const std::string content = page_content("Im1");
    pdf.add_stream("", std::vector<uint8_t>(content.begin(), content.end()));
    pdf.add("<< /Type /Outlines /First 8 0 R /Last 8 0 R /Count 1 >>");
    pdf.add("<< /Title (Chapter one) /Parent 7 0 R /Dest [3 0 R /Fit] >>");
    const int info = pdf.add("<< /Title (A scanned page) /Author (kalo-jbig2 tests) >>");
    return pdf.bytes(catalog, info, broken_xref);
}

// The top kHeight rows of a rendered page: the image's place.
Bitmap image_part(const Bitmap &page) {
    Bitmap part(page.width, std::min(page.height, kHeight));
    for (uint32_t y = 0; y < part.height; ++y)
        for (uint32_t x = 0; x < part.width; ++x) part.set(x, y, page.get(x, y));
    return part;
}

std::string text_of(const std::string &pdf) {
    const std::string out = pdf + ".txt";
    if (!kalo_test::run("pdftotext -q " + kalo_test::quote(pdf) + " " + kalo_test::quote(out))) return "(failed)";
    const std::vector<uint8_t> text = kalo_test::read_file(out);
    return std::string(text.begin(), text.end());
}

bool qpdf_checks_clean(const std::string &pdf) {
    // 0: no errors and no warnings (3 would be warnings).
    return kalo_test::run("qpdf --check " + kalo_test::quote(pdf) + " >/dev/null 2>&1");
}

// Poppler, MuPDF and Ghostscript draw every page of `after` as they draw
// `before`; the image's place on the first page, where `expected` is
// given, is its pixels in them and in pdf.js (whose own fax decoder has
// been seen to get the last row of Group 3 data wrong, so it is held to the
// pixels, not to what it drew before).
void expect_rendered_alike(const std::string &before, const std::string &after, uint32_t pages,
                           const std::optional<Bitmap> &expected) {
    for (const std::string renderer : {"pdftoppm", "mutool", "gs", "pdfjs"}) {
        const bool alone = renderer == "pdfjs";  // the image alone, not the page
        if (alone && kalo_test::pdfjs_dir().empty()) {
            ADD_FAILURE() << "pdf.js is not installed (scripts/test installs it)";
            continue;
        }
        for (uint32_t page = 1; page <= pages; ++page) {
            const std::optional<Bitmap> b = kalo_test::render_pdf(renderer, after, 72, page);
            ASSERT_TRUE(b) << renderer << " renders page " << page;
            if (!alone || !expected) {
                const std::optional<Bitmap> a = kalo_test::render_pdf(renderer, before, 72, page);
                ASSERT_TRUE(a) << renderer << " renders page " << page << " of the input";
                EXPECT_TRUE(*a == *b) << renderer << " draws page " << page << " of the rewrite otherwise";
            }
            if (expected && page == 1)
                EXPECT_TRUE((alone ? *b : image_part(*b)) == *expected) << renderer << ": the image's pixels";
        }
    }
}

// Each filter and polarity a scanned page comes in, on one page with text,
// a drawing, an outline and /Info: the image is recoded, and the page
// reads as before everywhere.
TEST_F(Tool, PdfImagesOfEveryFilterAreRecodedExactly) {
    const Bitmap page = text_piece(text_, 100, 100);
    const std::vector<uint8_t> &black_one = page.rows;  // samples 1 = black
    const std::vector<uint8_t> black_zero = inverted(page.rows);
    const std::string size = " /Columns " + std::to_string(kWidth) + " /Rows " + std::to_string(kHeight);
    const std::vector<uint8_t> g4 = fax_of(page, COMPRESSION_CCITTFAX4, 0, path("g4.tif"));
    const std::vector<uint8_t> g3 = fax_of(page, COMPRESSION_CCITTFAX3, 0, path("g3.tif"));
    const std::vector<uint8_t> g3_2d = fax_of(page, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, path("g3_2d.tif"));
    const std::vector<uint8_t> mh = fax_of(page, COMPRESSION_CCITTRLE, 0, path("mh.tif"));
    ASSERT_FALSE(g4.empty() || g3.empty() || g3_2d.empty() || mh.empty()) << "libtiff writes fax data";
    const std::string gray = "/ColorSpace /DeviceGray /BitsPerComponent 1 ";
    const struct {
        const char *name;
        ImageSpec image;
    } cases[] = {
        {"g4", {gray + "/Filter /CCITTFaxDecode /DecodeParms << /K -1" + size + " >>", g4}},
        {"g4_black_is_1_decode_10",
         {gray + "/Decode [1 0] /Filter /CCITTFaxDecode /DecodeParms << /K -1 /BlackIs1 true" + size + " >>", g4}},
        {"g3_1d", {gray + "/Filter /CCITTFaxDecode /DecodeParms << /K 0 /EndOfLine true" + size + " >>", g3}},
        {"g3_2d", {gray + "/Filter /CCITTFaxDecode /DecodeParms << /K 4 /EndOfLine true" + size + " >>", g3_2d}},
        {"g3_byte_aligned",
         {gray + "/Filter /CCITTFaxDecode /DecodeParms << /K 0 /EncodedByteAlign true /EndOfBlock false" + size +
              " >>",
          mh}},
        {"flate", {gray + "/Filter /FlateDecode", flate(black_zero)}},
        {"run_length", {gray + "/Filter /RunLengthDecode", run_length(black_zero)}},
        {"decode_10", {gray + "/Decode [1 0] /Filter /FlateDecode", flate(black_one)}},
        {"image_mask", {"/ImageMask true /Filter /FlateDecode", flate(black_zero)}},
        {"image_mask_decode_10", {"/ImageMask true /Decode [1 0] /Filter /FlateDecode", flate(black_one)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = path(std::string(c.name) + ".pdf"), out = path(std::string(c.name) + ".out.pdf");
        ASSERT_TRUE(kalo_test::write_file(in, one_page_pdf(c.image)));
        const ToolRun run = tool("-v " + in + " -o " + out);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(": recoded"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("images recoded 1"), std::string::npos) << run.err;
        EXPECT_TRUE(qpdf_checks_clean(out));
        EXPECT_EQ(text_of(out), text_of(in));
        EXPECT_EQ(kalo_test::pdf_graph(out), kalo_test::pdf_graph(in));
        expect_rendered_alike(in, out, 1, page);
    }
}

// JBIG2 images, with and without globals, made by the tool itself: one
// generic region each, where symbol mode is smaller, and symbol mode over
// sparse dots, where one generic region is.
TEST_F(Tool, PdfJbig2ImagesAreDecodedAndRecoded) {
    ASSERT_TRUE(kalo_test::write_file(path("dots.pbm"), kalo_test::to_pbm(kalo_test::noise_page(400, 200, 0.03, 5))));
    ASSERT_EQ(tool("--generic " + path("text.pbm") + " " + path("text.pbm") + " -o " + path("generic.pdf")).status,
              0);
    ASSERT_EQ(tool("--symbol " + path("dots.pbm") + " " + path("dots.pbm") + " -o " + path("symbol.pdf")).status, 0);
    for (const char *name : {"generic", "symbol"}) {
        SCOPED_TRACE(name);
        const std::string in = path(std::string(name) + ".pdf"), out = path(std::string(name) + ".out.pdf");
        const ToolRun run = tool("-v " + in + " -o " + out);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("images recoded 2"), std::string::npos) << run.err;
        EXPECT_TRUE(qpdf_checks_clean(out));
        expect_rendered_alike(in, out, 2, std::nullopt);
    }
}

// Two pages sharing one image, a gray image, an annotation, page labels,
// an outline and /Info: the shared image is recoded once, the gray one and
// everything that is not a bilevel image's filter are as they were.
TEST_F(Tool, PdfRewriteKeepsEverythingButTheImages) {
    const Bitmap page = text_piece(text_, 100, 100);
    std::vector<uint8_t> gray_samples(16 * 16);
    for (size_t k = 0; k < gray_samples.size(); ++k) gray_samples[k] = static_cast<uint8_t>(k);
    PdfText pdf;
    const int catalog = pdf.add(
        "<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R /PageLabels << /Nums [0 << /S /r >>] >> "
        "/PageMode /UseOutlines >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 " + std::to_string(kWidth) + " " +
            std::to_string(kHeight + kStrip) + "] >>");
    pdf.add(
        "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Im1 5 0 R >> /Font << /F1 6 0 R >> >> "
        "/Contents 7 0 R /Annots [11 0 R] >>");
    pdf.add(
        "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Im1 5 0 R /Im2 8 0 R >> /Font << /F1 6 0 R "
        ">> >> /Contents 12 0 R >>");
    pdf.add_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(kWidth) + " /Height " +
                       std::to_string(kHeight) + " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode",
                   flate(inverted(page.rows)));
    pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const std::string one = page_content("Im1"), two = page_content("Im1 Im2");
    pdf.add_stream("", std::vector<uint8_t>(one.begin(), one.end()));
    pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 14 0 "
        "R",
        gray_samples);
    pdf.add("<< /Type /Outlines /First 10 0 R /Last 10 0 R /Count 1 >>");
    pdf.add("<< /Title (Chapter one) /Parent 9 0 R /Dest [4 0 R /Fit] >>");
    pdf.add("<< /Type /Annot /Subtype /Link /Rect [0 0 60 20] /Border [0 0 0] /Dest [4 0 R /Fit] >>");
    pdf.add_stream("", std::vector<uint8_t>(two.begin(), two.end()));
    const int info = pdf.add("<< /Title (Two scanned pages) /Author (kalo-jbig2 tests) /Subject (graph) >>");
    // A soft mask of one bit: bilevel, and still never recoded.
    std::vector<uint8_t> mask_rows(2 * 16);
    for (size_t k = 0; k < mask_rows.size(); ++k) mask_rows[k] = static_cast<uint8_t>(k % 3 == 0 ? 0xF0 : 0x3C);
    ASSERT_EQ(pdf.add_stream("/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray "
                             "/BitsPerComponent 1",
                             mask_rows),
              14);
    const std::string in = path("graph.pdf"), out = path("graph.out.pdf");
    ASSERT_TRUE(kalo_test::write_file(in, pdf.bytes(catalog, info)));

    const ToolRun run = tool("-v " + in + " -o " + out);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("image 5 0 R, " + std::to_string(kWidth) + " x 160, FlateDecode"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("image 5 0 R"), run.err.rfind("image 5 0 R")) << "recoded once: " << run.err;
    EXPECT_NE(run.err.find("image 8 0 R, 16 x 16: left: not bilevel (8 bits a sample)"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("images recoded 1"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("image 14 0 R: left: a soft mask"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("left 2 (1 not bilevel, 1 soft mask)"), std::string::npos) << run.err;
    EXPECT_TRUE(qpdf_checks_clean(out));
    EXPECT_EQ(text_of(out), text_of(in));
    EXPECT_EQ(kalo_test::pdf_graph(out), kalo_test::pdf_graph(in));
    // One image object for both pages still.
    EXPECT_TRUE(kalo_test::run("test \"$(pdfimages -list " + out + " | grep -c jbig2)\" = 2"));
    EXPECT_TRUE(kalo_test::run("test \"$(pdfimages -list " + out + " | awk '$4==" + std::to_string(kWidth) +
                               " {print $11}' | sort -u | wc -l)\" = 1"));
    expect_rendered_alike(in, out, 2, page);
    // -q: nothing said.
    const ToolRun quiet = tool("-q " + in + " -o " + out);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

// What is not rewritten: an encrypted PDF, one qpdf cannot read, one among
// other inputs or to a JBIG2 output; what is copied as it was: a PDF with
// no bilevel image, or one above the pixel limit; a damaged cross-reference
// table is repaired, the rewrite checked.
TEST_F(Tool, PdfInputsNotRewrittenSaySo) {
    const Bitmap page = text_piece(text_, 100, 700);
    const ImageSpec flate_image{"/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode",
                                flate(inverted(page.rows))};
    const std::string plain = path("plain.pdf");
    ASSERT_TRUE(kalo_test::write_file(plain, one_page_pdf(flate_image)));
    ASSERT_TRUE(sh("qpdf --encrypt user owner 256 -- " + plain + " " + path("locked.pdf")));
    ASSERT_TRUE(sh("qpdf --encrypt '' owner 256 -- " + plain + " " + path("open.pdf")));
    std::vector<uint8_t> gray_samples(kWidth * kHeight, 200);
    ASSERT_TRUE(kalo_test::write_file(path("gray.pdf"),
                                      one_page_pdf({"/ColorSpace /DeviceGray /BitsPerComponent 8", gray_samples})));
    ASSERT_TRUE(kalo_test::write_file(path("broken.pdf"), one_page_pdf(flate_image, true)));
    // A text region that claims a billion symbol instances in a few bytes:
    // jbig2dec would decode them all, past the end of the data.
    std::vector<uint8_t> claims = {0, 0, 0, 1, 6, 0, 1, 0, 0, 0, 23};  // segment 1, immediate text region
    for (const uint32_t v : {kWidth, kHeight, 0u, 0u})
        for (int shift = 24; shift >= 0; shift -= 8) claims.push_back(static_cast<uint8_t>(v >> shift));
    for (const uint8_t b : {0, 0, 0, 0x3B, 0x9A, 0xCA, 0x00}) claims.push_back(b);  // flags, 10^9 instances
    ASSERT_TRUE(kalo_test::write_file(
        path("claims.pdf"),
        one_page_pdf({"/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode", claims})));
    // Fax data cut short, the rest zeros: libtiff's G4 decoder stops at the
    // first of them and says nothing; the image must stay as it was.
    const std::vector<uint8_t> g4 = fax_of(page, COMPRESSION_CCITTFAX4, 0, path("g4.tif"));
    ASSERT_FALSE(g4.empty()) << "libtiff writes fax data";
    const std::string fax =
        "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " +
        std::to_string(kWidth) + " /Rows " + std::to_string(kHeight) + " >>";
    ASSERT_TRUE(kalo_test::write_file(path("cut.pdf"), one_page_pdf({fax, cut_short(g4)})));
    ASSERT_TRUE(kalo_test::write_file(path("garbage.pdf"),
                                      std::vector<uint8_t>{'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 'x', '\n'}));
    enum class Output { kNone, kCopy, kClean };
    const struct {
        const char *name;
        std::string args;
        int status;
        const char *says;
        Output output;
    } cases[] = {
        {"locked", path("locked.pdf"), 3, "encrypted with a password", Output::kNone},
        {"open", path("open.pdf"), 3, "encrypted; kalo-jbig2 rewrites only unencrypted PDFs", Output::kNone},
        {"garbage", path("garbage.pdf"), 3, "not a PDF qpdf can read", Output::kNone},
        {"among_images", plain + " " + path("text.pbm"), 3, "rewritten on its own", Output::kNone},
        {"gray", path("gray.pdf"), 0, "left 1 (1 not bilevel); file", Output::kCopy},
        {"pixel_limit", "--max-pixels 1000 " + plain, 0, "left 1 (1 not read)", Output::kCopy},
        {"broken", path("broken.pdf"), 0, "damaged, repaired by qpdf", Output::kClean},
        {"claims", "-v " + path("claims.pdf"), 0, "claims 1000000000 symbol instances", Output::kCopy},
        {"fax_cut", "-v " + path("cut.pdf"), 0, "the fax data ends before the image's last row", Output::kCopy},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = path(std::string(c.name) + ".out.pdf");
        std::filesystem::remove(out);
        const ToolRun run = tool(c.args + " -o " + out);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(std::filesystem::exists(out), c.output != Output::kNone);
        if (c.output == Output::kCopy) {
            const std::string in = c.args.substr(c.args.rfind(' ') + 1);
            EXPECT_EQ(kalo_test::read_file(out), kalo_test::read_file(in)) << "copied byte for byte";
        }
        if (c.output == Output::kClean) {
            EXPECT_TRUE(qpdf_checks_clean(out));
            expect_rendered_alike(plain, out, 1, page);
        }
    }
    const ToolRun jbig2 = tool(plain + " -o " + path("plain.jb2"));
    EXPECT_EQ(jbig2.status, 2);
    EXPECT_NE(jbig2.err.find("rewritten as a PDF"), std::string::npos) << jbig2.err;
    const ToolRun same = tool(plain + " -o " + plain);
    EXPECT_EQ(same.status, 2) << same.err;
}

}  // namespace
