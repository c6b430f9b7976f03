// SPDX-License-Identifier: BSD-2-Clause
// The command-line tool end to end: every input format it reads, every
// output it writes, read back by independent decoders and PDF renderers;
// bad input and awkward output targets. Fixtures are made here from our own
// pages with netpbm and libtiff's tools.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "decoders.h"
#include "pages.h"
#include "tool_fixture.h"

namespace {

using kalo_test::Bitmap;
using kalo_test::quote;
using kalo_test::Tool;
using kalo_test::ToolRun;

size_t differing(const Bitmap &a, const Bitmap &b) {
    if (a.width != b.width || a.height != b.height) return SIZE_MAX;
    size_t n = 0;
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t x = 0; x < a.width; ++x) n += a.get(x, y) != b.get(x, y);
    return n;
}

// A page as gray (ink 25, paper 230) or colour samples, with a little
// variation so that colour images stay true colour.
std::vector<uint8_t> shaded(const Bitmap &page, bool colour) {
    const std::string head = std::string(colour ? "P6\n" : "P5\n") + std::to_string(page.width) + " " +
                             std::to_string(page.height) + "\n255\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    std::mt19937 rng(5);
    for (uint32_t y = 0; y < page.height; ++y) {
        for (uint32_t x = 0; x < page.width; ++x) {
            const int jitter = static_cast<int>(rng() % 9) - 4;
            const int level = (page.get(x, y) ? 25 : 230) + jitter;
            if (colour) {
                const int blue = page.get(x, y) ? 90 + jitter : 205 + jitter;  // blue ink on cream paper
                out.insert(out.end(),
                           {static_cast<uint8_t>(level), static_cast<uint8_t>(level), static_cast<uint8_t>(blue)});
            } else {
                out.push_back(static_cast<uint8_t>(level));
            }
        }
    }
    return out;
}

uint32_t crc32(const uint8_t *p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// A well-formed PNG header (8-bit gray) claiming a page of width x height,
// followed by almost nothing.
std::vector<uint8_t> png_claiming(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    const size_t type_at = png.size();
    png.insert(png.end(), {'I', 'H', 'D', 'R'});
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(v >> shift));
    png.insert(png.end(), {8, 0, 0, 0, 0});
    const uint32_t crc = crc32(png.data() + type_at, png.size() - type_at);
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(crc >> shift));
    png.insert(png.end(), {0, 0, 0, 2, 'I', 'D', 'A', 'T', 0x78, 0x9C});
    return png;
}

size_t page_count(const std::string &pdf) {
    const std::string out = pdf + ".pages";
    if (!kalo_test::run("qpdf --show-npages " + pdf + " > " + out + " 2>/dev/null")) return 0;
    return std::strtoul(reinterpret_cast<const char *>(kalo_test::read_file(out).data()), nullptr, 10);
}

// Every format the tool reads gives the page's own pixels (gray and colour
// through Otsu's threshold; JPEG, being lossy, to within a few pixels).
TEST_F(Tool, ReadsEveryFormatAsThePage) {
    const Bitmap page = kalo_test::glyph_page(250, 120, 4);
    ASSERT_TRUE(kalo_test::write_file(path("f.pbm"), kalo_test::to_pbm(page)));
    ASSERT_TRUE(kalo_test::write_file(path("f.pgm"), shaded(page, false)));
    ASSERT_TRUE(kalo_test::write_file(path("f.ppm"), shaded(page, true)));
    ASSERT_TRUE(kalo_test::write_file(path("two.ppm"), [&] {
        // Two colours only: PNG and TIFF store it with a palette.
        std::vector<uint8_t> ppm = kalo_test::read_file(path("f.ppm"));
        const size_t head = ppm.size() - size_t{page.width} * page.height * 3;
        for (size_t i = 0; i < size_t{page.width} * page.height; ++i) {
            const bool ink = page.get(static_cast<uint32_t>(i % page.width), static_cast<uint32_t>(i / page.width));
            ppm[head + 3 * i] = ppm[head + 3 * i + 1] = ink ? 20 : 250;
            ppm[head + 3 * i + 2] = ink ? 90 : 230;
        }
        return ppm;
    }()));
    struct Case {
        const char *name;
        const char *make;  // shell command from the f.* fixtures to IN
        size_t tolerance;
    };
    const Case cases[] = {
        {"raw PBM", "cp f.pbm IN", 0},
        {"plain PBM", "pnmtopnm -plain f.pbm > IN", 0},
        {"raw PGM", "cp f.pgm IN", 0},
        {"plain PGM", "pnmtopnm -plain f.pgm > IN", 0},
        {"PPM", "cp f.ppm IN", 0},
        {"PAM", "pamtopam < f.pbm > IN", 0},
        {"bilevel PNG", "pnmtopng f.pbm > IN", 0},
        {"gray PNG", "pnmtopng f.pgm > IN", 0},
        {"palette PNG", "pnmtopng two.ppm > IN", 0},
        {"RGB PNG", "pnmtopng f.ppm > IN", 0},
        {"uncompressed TIFF", "pamtotiff -none f.pbm > IN", 0},
        {"G4 TIFF", "pamtotiff -g4 f.pbm > IN", 0},
        {"G3 TIFF", "pamtotiff -g3 f.pbm > IN", 0},
        {"LZW TIFF", "pamtotiff -lzw f.pbm > IN", 0},
        {"ZIP TIFF", "pamtotiff -flate f.pgm > IN", 0},
        {"min-is-black TIFF", "pamtotiff -minisblack f.pbm > IN", 0},
        {"gray TIFF", "pamtotiff f.pgm > IN", 0},
        {"palette TIFF", "pamtotiff two.ppm > IN", 0},
        {"RGB TIFF", "pamtotiff -truecolor f.ppm > IN", 0},
        {"JPEG", "pnmtojpeg -quality=95 f.pgm > IN", page.width * page.height / 200},
        {"bilevel BMP", "ppmtobmp f.pbm > IN", 0},
        {"RGB BMP", "ppmtobmp f.ppm > IN", 0},
        {"GIF", "pamtogif f.pbm > IN", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string make = c.make;
        make.replace(make.find("IN"), 2, "in.img");
        ASSERT_TRUE(sh("cd " + dir_ + " && " + make)) << make;
        const ToolRun run = tool(path("in.img") + " -o " + path("formats.pdf"));
        ASSERT_EQ(run.status, 0) << run.err;
        const std::optional<Bitmap> shown = kalo_test::render_pdf("mutool", path("formats.pdf"), 300);
        ASSERT_TRUE(shown.has_value());
        EXPECT_LE(differing(*shown, page), c.tolerance);
    }
}

// Several inputs, each image of a multi-image PBM and each page of a
// multi-page TIFF: pages in order, also through standard input.
TEST_F(Tool, EveryPageInOrder) {
    const Bitmap a = kalo_test::glyph_page(120, 60, 1), b = kalo_test::glyph_page(90, 70, 2);
    const Bitmap c = kalo_test::noise_page(64, 33, 0.3, 3);
    ASSERT_TRUE(kalo_test::write_file(path("a.pbm"), kalo_test::to_pbm(a)));
    ASSERT_TRUE(kalo_test::write_file(path("b.pbm"), kalo_test::to_pbm(b)));
    ASSERT_TRUE(kalo_test::write_file(path("c.pbm"), kalo_test::to_pbm(c)));
    ASSERT_TRUE(sh("cd " + dir_ +
                   " && cat a.pbm b.pbm > ab.pbm && pamtotiff -g4 b.pbm > b.tif && "
                   "pamtotiff -g4 c.pbm > c.tif && tiffcp b.tif c.tif bc.tif && tiffcp -8 -B c.tif b.tif big.tif"));
    // big.tif is a big-endian BigTIFF. A TIFF whose only directory names
    // itself as the next: one page, no endless walk.
    std::vector<uint8_t> loop = kalo_test::read_file(path("c.tif"));
    ASSERT_TRUE(loop.size() > 8 && loop[0] == 'I');
    const uint32_t ifd = loop[4] | loop[5] << 8 | loop[6] << 16 | uint32_t{loop[7]} << 24;
    ASSERT_LT(ifd + 2u, loop.size());
    const size_t next = ifd + 2 + size_t{12} * (loop[ifd] | loop[ifd + 1] << 8);
    ASSERT_LE(next + 4, loop.size());
    for (int k = 0; k < 4; ++k) loop[next + k] = static_cast<uint8_t>(ifd >> (8 * k));
    ASSERT_TRUE(kalo_test::write_file(path("loop.tif"), loop));
    const ToolRun run = tool(path("ab.pbm") + " - " + path("bc.tif") + " " + path("big.tif") + " " +
                             path("loop.tif") + " -o " + path("pages.pdf") + " < " + path("c.pbm"));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(page_count(path("pages.pdf")), 8u);
    const Bitmap *expected[] = {&a, &b, &c, &b, &c, &c, &b, &c};
    for (uint32_t n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        const std::optional<Bitmap> shown = kalo_test::render_pdf("mutool", path("pages.pdf"), 300, n);
        ASSERT_TRUE(shown.has_value());
        EXPECT_TRUE(*shown == *expected[n - 1]);
    }
}

// The document passes qpdf's check and shows the input pixel for pixel in
// poppler, MuPDF, Ghostscript and pdf.js, in both lossless codings, with
// one dictionary shared by its pages and with one per page; lossy pages
// look the same in all four.
TEST_F(Tool, PdfReadsTheSameInEveryRenderer) {
    // The third page is the first moved: every shape of it is shared.
    Bitmap moved(text_.width, text_.height);
    for (uint32_t y = 0; y + 5 < text_.height; ++y)
        for (uint32_t x = 0; x + 9 < text_.width; ++x)
            if (text_.get(x, y)) moved.set(x + 9, y + 5);
    ASSERT_TRUE(kalo_test::write_file(path("moved.pbm"), kalo_test::to_pbm(moved)));
    const Bitmap *expected[] = {&text_, &noise_, &moved};
    // Lossy, shared: every renderer shows the same merged pages.
    ASSERT_EQ(tool("--lossy " + path("text.pbm") + " " + path("noise.pbm") + " " + path("moved.pbm") +
                   " --dpi 150 -o " + path("lossy.pdf"))
                  .status,
              0);
    EXPECT_TRUE(sh("qpdf --check " + path("lossy.pdf")));
    // Noise is smaller as one generic region, lossy or not.
    const ToolRun lossy_noise = tool("-v --lossy " + path("noise.pbm") + " -o " + path("noise.pdf"));
    EXPECT_NE(lossy_noise.err.find("): generic"), std::string::npos) << lossy_noise.err;
    for (uint32_t n = 1; n <= 3; ++n) {
        const std::optional<Bitmap> first = kalo_test::render_pdf("pdftoppm", path("lossy.pdf"), 150, n);
        ASSERT_TRUE(first.has_value());
        for (const char *renderer : {"mutool", "gs", "pdfjs"}) {
            if (std::string(renderer) == "pdfjs" && kalo_test::pdfjs_dir().empty()) continue;
            SCOPED_TRACE(std::string("lossy ") + renderer + " page " + std::to_string(n));
            const std::optional<Bitmap> shown = kalo_test::render_pdf(renderer, path("lossy.pdf"), 150, n);
            ASSERT_TRUE(shown.has_value());
            EXPECT_EQ(differing(*shown, *first), 0u);
        }
    }
    for (const char *share : {"", "--no-share"}) {
        const ToolRun run = tool(std::string("-v ") + share + " " + path("text.pbm") + " " + path("noise.pbm") + " " +
                                 path("moved.pbm") + " --dpi 150 -o " + path("doc.pdf"));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("page 1 (" + path("text.pbm") + "): symbol"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("page 2 (" + path("noise.pbm") + "): generic"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("shared dictionary") == std::string::npos, *share != '\0') << run.err;
        EXPECT_TRUE(sh("qpdf --check " + path("doc.pdf")));
        const std::vector<uint8_t> pdf = kalo_test::read_file(path("doc.pdf"));
        const std::string text(pdf.begin(), pdf.end());
        // The two symbol pages name globals: shared, the same object;
        // unshared, each page's dictionary is in its own stream.
        std::set<std::string> objects;
        size_t named = 0;
        for (size_t at = text.find("/JBIG2Globals "); at != std::string::npos;
             at = text.find("/JBIG2Globals ", at + 1)) {
            ++named;
            objects.insert(text.substr(at, text.find(" R", at) - at));
        }
        EXPECT_EQ(named, *share == '\0' ? 2u : 0u);
        EXPECT_EQ(objects.size(), *share == '\0' ? 1u : 0u);
        for (const char *renderer : {"pdftoppm", "mutool", "gs", "pdfjs"}) {
            if (std::string(renderer) == "pdfjs" && kalo_test::pdfjs_dir().empty()) {
                ADD_FAILURE() << "pdf.js is not installed (scripts/test installs it with npm)";
                continue;
            }
            for (uint32_t n = 1; n <= 3; ++n) {
                SCOPED_TRACE(std::string(share) + " " + renderer + " page " + std::to_string(n));
                const std::optional<Bitmap> shown = kalo_test::render_pdf(renderer, path("doc.pdf"), 150, n);
                ASSERT_TRUE(shown.has_value());
                EXPECT_EQ(differing(*shown, *expected[n - 1]), 0u);
            }
        }
    }
}

// The MediaBox is the page's size in points at its resolution: from the
// file, from --dpi, 300 when neither says, and not square for a fax.
// A document has a shared dictionary every 24 pages unless --group says
// otherwise: its time grows with its pages. Every page exact.
TEST_F(Tool, GroupsOf24PagesByDefault) {
    std::string pages;
    for (int k = 0; k < 25; ++k) pages += " " + path("text.pbm");
    for (const auto &[group, count] : {std::pair<std::string, int>{"", 2}, {"--group 5", 5}}) {
        SCOPED_TRACE(group);
        const ToolRun run = tool("-v -j 2 " + group + pages + " -o " + path("groups.jb2"));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(" in " + std::to_string(count) + " group(s)"), std::string::npos) << run.err;
        std::string messages;
        const std::vector<Bitmap> decoded =
            kalo_test::decode_jbig2_pages(kalo_test::read_file(path("groups.jb2")), &messages);
        EXPECT_EQ(messages, "");
        ASSERT_EQ(decoded.size(), 25u);
        for (const Bitmap &page : decoded) EXPECT_TRUE(page == text_);
    }
}

TEST_F(Tool, PageSizeFromTheResolution) {
    const Bitmap a4 = kalo_test::white_page(2480, 3508), fax = kalo_test::glyph_page(1728, 200, 9);
    ASSERT_TRUE(kalo_test::write_file(path("a4.pbm"), kalo_test::to_pbm(a4)));
    ASSERT_TRUE(kalo_test::write_file(path("fax.pbm"), kalo_test::to_pbm(fax)));
    ASSERT_TRUE(sh("cd " + dir_ + " && pamtotiff -g3 -xresolution 204 -yresolution 98 fax.pbm > fax.tif"));
    struct Case {
        std::string args, media_box;
    };
    const Case cases[] = {
        {path("a4.pbm"), "/MediaBox [ 0 0 595.2 841.92 ]"},
        {path("a4.pbm") + " --dpi 600", "/MediaBox [ 0 0 297.6 420.96 ]"},
        {path("fax.tif"), "/MediaBox [ 0 0 609.8824 146.9388 ]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun run = tool(c.args + " -o " + path("size.pdf"));
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<uint8_t> pdf = kalo_test::read_file(path("size.pdf"));
        EXPECT_NE(std::string(pdf.begin(), pdf.end()).find(c.media_box), std::string::npos);
    }
    const std::optional<Bitmap> shown = kalo_test::render_pdf("mutool", path("size.pdf"), 72);
    ASSERT_TRUE(shown.has_value());  // the fax page drawn at its own shape
    EXPECT_EQ(shown->width, 610u);
    EXPECT_EQ(shown->height, 147u);
}

// JBIG2 output: one page to a file, several to one multi-page file or
// through a %d pattern; embedded segments; standard output.
TEST_F(Tool, Jbig2Outputs) {
    for (const char *mode : {"", "--generic", "--symbol"}) {
        SCOPED_TRACE(mode);
        const ToolRun run = tool(std::string(mode) + " " + path("text.pbm") + " -o " + path("one.jb2"));
        ASSERT_EQ(run.status, 0) << run.err;
        const std::optional<Bitmap> decoded = kalo_test::decode_jbig2_file(kalo_test::read_file(path("one.jb2")));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_TRUE(*decoded == text_);
    }
    // Several pages into one name: one multi-page file, shared or not;
    // embedded segments of several pages have no such form.
    for (const char *share : {"", "--no-share"}) {
        SCOPED_TRACE(share);
        const ToolRun two = tool(std::string(share) + " " + path("text.pbm") + " " + path("noise.pbm") + " " +
                                 path("text.pbm") + " -o " + path("two.jb2"));
        ASSERT_EQ(two.status, 0) << two.err;
        std::string messages;
        const std::vector<Bitmap> pages =
            kalo_test::decode_jbig2_pages(kalo_test::read_file(path("two.jb2")), &messages);
        EXPECT_EQ(messages, "");
        ASSERT_EQ(pages.size(), 3u);
        EXPECT_TRUE(pages[0] == text_);
        EXPECT_TRUE(pages[1] == noise_);
        EXPECT_TRUE(pages[2] == text_);
    }
    ToolRun run = tool("--embedded " + path("text.pbm") + " " + path("noise.pbm") + " -o " + path("two.seg"));
    EXPECT_EQ(run.status, 5);
    EXPECT_NE(run.err.find("%d"), std::string::npos) << run.err;
    EXPECT_FALSE(sh("test -e " + path("two.seg")));

    run = tool(path("text.pbm") + " " + path("noise.pbm") + " -o " + quote(path("page-%d-100%%.jbig2")));
    ASSERT_EQ(run.status, 0) << run.err;
    const Bitmap *expected[] = {&text_, &noise_};
    for (int n = 1; n <= 2; ++n) {
        const std::optional<Bitmap> decoded =
            kalo_test::decode_jbig2_file(kalo_test::read_file(path("page-" + std::to_string(n) + "-100%.jbig2")));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_TRUE(*decoded == *expected[n - 1]);
    }
    // One page takes the name as it stands, percent signs and all.
    ASSERT_EQ(tool(path("text.pbm") + " -o " + quote(path("plain-%s.jb2"))).status, 0);
    EXPECT_TRUE(sh("test -s " + quote(path("plain-%s.jb2"))));

    run = tool("--embedded --generic " + path("noise.pbm") + " -o " + path("noise.seg"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::optional<Bitmap> embedded = kalo_test::decode_output(kalo_test::read_file(path("noise.seg")), true);
    ASSERT_TRUE(embedded.has_value());
    EXPECT_TRUE(*embedded == noise_);

    ASSERT_EQ(tool(path("text.pbm") + " -o " + path("file.pdf")).status, 0);
    run = tool("--pdf " + path("text.pbm") + " -o - > " + path("piped.pdf"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(kalo_test::read_file(path("piped.pdf")), kalo_test::read_file(path("file.pdf")));
    EXPECT_EQ(tool(path("text.pbm") + " -o -").status, 2);  // standard output needs a format
    // A link to standard output (as /dev/stdout is) leads into the pipe.
    ASSERT_TRUE(sh("ln -sf /proc/self/fd/1 " + path("stdout.pdf")));
    run = tool(path("text.pbm") + " -o " + path("stdout.pdf") + " | cat > " + path("piped2.pdf"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(kalo_test::read_file(path("piped2.pdf")), kalo_test::read_file(path("file.pdf")));
}

// Bad input: one line naming the file and the reason, the documented exit
// code, and no output.
TEST_F(Tool, BadInputsAreRefusedWithoutOutput) {
    const std::string d = dir_;
    ASSERT_TRUE(
        sh("cd " + d +
           " && : > empty.pbm && printf 'P4\\n100 100\\n\\001' > short.pbm && "
           "printf 'P4\\n4294967289 1\\n\\001' > wide.pbm && printf 'P4\\n100000 100000\\n\\001\\002' > huge.pbm && "
           "printf 'P5\\n3 2\\n0\\nabcdef' > maxval.pgm && printf 'P4\\n0 7\\n' > zero.pbm && "
           "printf 'P4 2 2 @@' > ok-then-junk.pbm && printf 'xyz' >> ok-then-junk.pbm && "
           "head -c 100 noise.pbm > cut.pbm && pnmtopng noise.pbm | head -c 120 > cut.png && "
           "pamtotiff -g4 noise.pbm | head -c 300 > cut.tif && "
           "printf 'not an image at all' > text.txt && mkdir -p folder.pbm folder.pdf"));
    ASSERT_TRUE(kalo_test::write_file(path("claims.png"), png_claiming(60000, 60000)));
    struct Case {
        std::string input;  // shell words
        int status;
        const char *reason;  // a piece of the message
    };
    const Case cases[] = {
        {d + "/missing.pbm", 3, "No such file"},
        {d + "/empty.pbm", 3, "empty"},
        {d + "/short.pbm", 3, "truncated"},
        {d + "/cut.pbm", 3, "truncated"},
        {d + "/wide.pbm", 3, "beyond what the encoder addresses"},
        {d + "/huge.pbm", 3, "truncated"},
        {d + "/maxval.pgm", 3, "maximum value"},
        {d + "/zero.pbm", 3, "no pixels"},
        {d + "/ok-then-junk.pbm", 3, "image 2"},
        {d + "/cut.png", 3, "corrupt or truncated"},
        {d + "/cut.tif", 3, "corrupt or truncated TIFF"},
        {d + "/claims.png", 3, "claims more pixels"},
        {d + "/text.txt", 3, "not an image format"},
        {d + "/folder.pbm", 3, "folder"},
        {"- < " + d + "/text.txt", 3, "not an image format"},
        {"- < /dev/null", 3, "not a regular file or a stream"},
        {"- < " + d + "/empty.pbm", 3, "empty"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        const ToolRun run = tool(c.input + " -o " + path("bad.pdf"));
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(sh("test -e " + path("bad.pdf")));
    }
    // An endless stream is refused from its first bytes, and a good page
    // before a bad input leaves no output either.
    ToolRun run = tool("- -o " + path("bad.pdf") + " < /dev/zero");
    EXPECT_EQ(run.status, 3);
    run = tool(path("noise.pbm") + " " + path("cut.pbm") + " -o " + path("bad.pdf"));
    EXPECT_EQ(run.status, 3);
    EXPECT_FALSE(sh("test -e " + path("bad.pdf")));
    EXPECT_TRUE(sh("test -z \"$(ls -A " + d + " | grep '^\\.bad')\""));  // no temporary file left
    // Outputs that cannot be written.
    run = tool(path("noise.pbm") + " -o " + path("folder.pdf"));
    EXPECT_EQ(run.status, 5);
    EXPECT_NE(run.err.find("folder"), std::string::npos);
    run = tool(path("noise.pbm") + " -o " + path("no/such/folder/out.pdf"));
    EXPECT_EQ(run.status, 5);
    EXPECT_NE(run.err.find("no/such/folder/out.pdf"), std::string::npos);
}

// A regular target is replaced only when complete and keeps its mode; a
// symlink's target is replaced, never the link; a FIFO and a device are
// written in place, and a full device is an error.
TEST_F(Tool, OutputTargetsAreKept) {
    const std::string d = dir_;
    ASSERT_TRUE(sh("cd " + d +
                   " && printf old > kept.pdf && chmod 600 kept.pdf && printf other > other.pdf && "
                   "ln -sf other.pdf link.pdf && printf precious > precious && ln -sf precious planted.pdf.part"));
    ASSERT_EQ(tool(path("noise.pbm") + " -o " + path("kept.pdf")).status, 0);
    struct stat status;
    ASSERT_EQ(stat(path("kept.pdf").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(page_count(path("kept.pdf")), 1u);

    ASSERT_EQ(tool(path("noise.pbm") + " -o " + path("link.pdf")).status, 0);
    ASSERT_EQ(lstat(path("link.pdf").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(page_count(path("other.pdf")), 1u);

    ASSERT_EQ(tool(path("noise.pbm") + " -o " + path("planted.pdf")).status, 0);
    EXPECT_EQ(kalo_test::read_file(path("precious")), std::vector<uint8_t>({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));

    ASSERT_TRUE(sh("cd " + d + " && rm -f fifo && mkfifo fifo"));
    const ToolRun fifo = tool(path("noise.pbm") + " --pdf -o " + path("fifo") + " & cat " + path("fifo") + " > " +
                              path("from-fifo.pdf") + "; wait");
    EXPECT_EQ(fifo.status, 0) << fifo.err;
    EXPECT_EQ(page_count(path("from-fifo.pdf")), 1u);
    ASSERT_EQ(lstat(path("fifo").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    if (geteuid() != 0) GTEST_SKIP() << "device nodes in the scratch folder need root";
    // The null and full devices as nodes of our own, in the scratch folder.
    ASSERT_TRUE(sh("cd " + d + " && mknod null c 1 3 && mknod full c 1 7"));
    EXPECT_EQ(tool(path("noise.pbm") + " --pdf -o " + path("null")).status, 0);
    const ToolRun full = tool(path("noise.pbm") + " --pdf -o " + path("full"));
    EXPECT_EQ(full.status, 5);
    EXPECT_NE(full.err.find("No space left"), std::string::npos) << full.err;
    for (const char *node : {"null", "full"}) {
        ASSERT_EQ(lstat(path(node).c_str(), &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode)) << node;
    }
    // A file system that fills up: the old file stays as it was. It needs a
    // mount namespace of our own, which a container or chroot may forbid.
    ASSERT_TRUE(sh("mkdir -p " + path("small")));
    if (!sh("unshare -m sh -c " + quote("mount -t tmpfs -o size=8k tmpfs " + path("small"))))
        GTEST_SKIP() << "a full file system needs unshare -m and mount, not permitted here";
    const std::string script = "mount -t tmpfs -o size=8k tmpfs " + path("small") + " && printf old > " +
                               path("small/out.pdf") + " && " + KALO_TOOL + " " + path("text.pbm") + " -o " +
                               path("small/out.pdf") + "; echo $? > " + path("small-status") + "; cat " +
                               path("small/out.pdf") + " > " + path("small-after") + "; ls -A " + path("small") +
                               " > " + path("small-list");
    ASSERT_TRUE(sh("unshare -m sh -c " + quote(script)));
    const std::vector<uint8_t> status_text = kalo_test::read_file(path("small-status"));
    EXPECT_EQ(std::string(status_text.begin(), status_text.end()), "5\n");
    EXPECT_EQ(kalo_test::read_file(path("small-after")), std::vector<uint8_t>({'o', 'l', 'd'}));
    const std::vector<uint8_t> list = kalo_test::read_file(path("small-list"));
    EXPECT_EQ(std::string(list.begin(), list.end()), "out.pdf\n");
}

// Short of memory at any point (reading, decoding, encoding, starting a
// worker), the tool reports it with its exit code and never aborts.
TEST_F(Tool, RunningOutOfMemoryIsAnError) {
#ifdef KALO_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the caps allow";
#else
    {
        const uint32_t side = 12000;
        std::string head = "P4\n" + std::to_string(side) + " " + std::to_string(side) + "\n";
        std::vector<uint8_t> pbm(head.begin(), head.end());
        pbm.resize(pbm.size() + size_t{side / 8} * side, 0x55);
        ASSERT_TRUE(kalo_test::write_file(path("big.pbm"), pbm));
    }
    // One page alone, and two as a document with a shared dictionary. The
    // smallest cap is just above what the tool's libraries take to load
    // (qpdf's gnutls among them: some 24 MB of address space).
    for (const int cap_kb : {26000, 30000, 45000, 60000, 80000, -30000, -60000, -90000}) {
        SCOPED_TRACE(cap_kb);
        const std::string inputs = cap_kb > 0 ? path("big.pbm") : path("big.pbm") + " " + path("big.pbm");
        const ToolRun capped =
            kalo_test::run_keeping_stderr("ulimit -v " + std::to_string(std::abs(cap_kb)) + "; " + KALO_TOOL +
                                              " -j 1 " + inputs + " -o " + path("big.pdf"),
                                          path("stderr"));
        EXPECT_TRUE(capped.status == 0 || capped.status == 4) << capped.status << capped.err;
        if (capped.status != 0) {
            EXPECT_NE(capped.err.find("memory"), std::string::npos) << capped.err;
            EXPECT_EQ(std::count(capped.err.begin(), capped.err.end(), '\n'), 1) << capped.err;
        }
    }
#endif
}

// Real scans, when the corpus is beside the project: one lossless PDF whose
// every page is its scan, pixel for pixel.
TEST_F(Tool, ScansOfTheCorpusStayExact) {
    std::vector<std::string> scans;
    if (std::filesystem::is_directory(KALO_CORPUS)) {
        for (const auto &entry : std::filesystem::directory_iterator(KALO_CORPUS))
            if (entry.path().extension() == ".pbm") scans.push_back(entry.path().string());
    }
    if (scans.empty()) GTEST_SKIP() << "no corpus at " << KALO_CORPUS;
    std::sort(scans.begin(), scans.end());
    std::string inputs;
    for (const std::string &scan : scans) inputs += " " + quote(scan);
    const ToolRun run = tool("--dpi 100" + inputs + " -o " + path("corpus.pdf"));
    ASSERT_EQ(run.status, 0) << run.err;
    for (uint32_t n = 1; n <= scans.size(); ++n) {
        SCOPED_TRACE(scans[n - 1]);
        const std::optional<Bitmap> scan = kalo_test::parse_pbm(kalo_test::read_file(scans[n - 1]));
        const std::optional<Bitmap> shown = kalo_test::render_pdf("mutool", path("corpus.pdf"), 100, n);
        ASSERT_TRUE(scan.has_value() && shown.has_value());
        EXPECT_EQ(differing(*shown, *scan), 0u);
    }
}

// Any number of workers gives the same document, byte for byte: the last
// pages, and a lone page, are split between two workers, whose halves join
// into what one worker makes.
TEST_F(Tool, WorkersGiveTheSameBytes) {
    // A dither, coded again under a template of its own: ahead in the
    // generic half when split, after the choice in one worker.
    ASSERT_TRUE(kalo_test::write_file(path("dither.pbm"), kalo_test::to_pbm(kalo_test::dither_page(640, 480, 6))));
    for (const std::string page : {path("text.pbm"), path("noise.pbm"), path("dither.pbm")})
        for (const char *mode : {"", "--lossy "}) {
            SCOPED_TRACE(page + " " + mode);
            ASSERT_EQ(tool(std::string("-j 1 ") + mode + page + " -o " + path("one1.pdf")).status, 0);
            ASSERT_EQ(tool(std::string("-j 2 ") + mode + page + " -o " + path("one2.pdf")).status, 0);
            EXPECT_EQ(kalo_test::read_file(path("one1.pdf")), kalo_test::read_file(path("one2.pdf")));
        }
    std::string inputs;
    for (int k = 0; k < 4; ++k) inputs += " " + path("text.pbm") + " " + path("noise.pbm");
    ASSERT_EQ(tool("-j 1" + inputs + " -o " + path("j1.pdf")).status, 0);
    ASSERT_EQ(tool("-j 3" + inputs + " -o " + path("j3.pdf")).status, 0);
    EXPECT_EQ(kalo_test::read_file(path("j1.pdf")), kalo_test::read_file(path("j3.pdf")));
    EXPECT_EQ(page_count(path("j3.pdf")), 8u);
}

// The command line: repeated and conflicting options are refused, --lossy
// warns once, help and version answer on standard output.
TEST_F(Tool, CommandLine) {
    const std::string in = path("noise.pbm"), out = " -o " + path("cli.pdf");
    for (const std::string bad :
         {"-o a.pdf" + out, "--dpi 300 --dpi 300" + out, "-j 2 --jobs 2" + out, "--generic --symbol" + out,
          "--lossy --lossy" + out, "--lossy=255" + out, "--lossy=x" + out, "--threshold 0" + out,
          "--threshold 9 --adaptive" + out, "--pdf --jbig2" + out, "--embedded" + out, "--nonsense" + out,
          "--group 0" + out, "--no-share --group 4" + out, "--no-share --no-share" + out, std::string(),
          "-o " + path("x.txt")}) {
        SCOPED_TRACE(bad);
        const ToolRun run = tool(in + " " + bad);
        EXPECT_EQ(run.status, 2);
        EXPECT_FALSE(run.err.empty());
    }
    ToolRun run = tool("--lossy " + in + out);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("no longer the scanned pixels"), std::string::npos);
    run = tool("--help > " + path("help"));
    EXPECT_EQ(run.status, 0);
    const std::vector<uint8_t> help = kalo_test::read_file(path("help"));
    EXPECT_NE(std::string(help.begin(), help.end()).find("lossless"), std::string::npos);
    EXPECT_EQ(tool("--version").status, 0);
}

// Gray pages: a fixed level, and a local threshold that keeps text readable
// where a shadow darkens half the page and one global level cannot.
TEST_F(Tool, GrayPagesAreBinarised) {
    const Bitmap page = kalo_test::glyph_page(400, 200, 8);
    std::vector<uint8_t> pgm = shaded(page, false);
    const size_t head = pgm.size() - size_t{page.width} * page.height;
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = page.width / 2; x < page.width; ++x) {  // the right half in shadow
            uint8_t &v = pgm[head + size_t{y} * page.width + x];
            v = static_cast<uint8_t>(v * 45 / 100);
        }
    ASSERT_TRUE(kalo_test::write_file(path("shadow.pgm"), pgm));
    for (const char *how : {"--adaptive", "--threshold 70"}) {
        SCOPED_TRACE(how);
        const ToolRun run = tool(std::string(how) + " " + path("shadow.pgm") + " -o " + path("shadow.pdf"));
        ASSERT_EQ(run.status, 0) << run.err;
        const std::optional<Bitmap> shown = kalo_test::render_pdf("mutool", path("shadow.pdf"), 300);
        ASSERT_TRUE(shown.has_value());
        EXPECT_LE(differing(*shown, page), page.width * page.height / 100);
    }
}

}  // namespace
