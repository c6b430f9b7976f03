// SPDX-License-Identifier: BSD-2-Clause
// TIFF input end to end: every page of a multi-page TIFF or an error naming
// the page; damaged, unsupported and overclaiming files refused before
// anything is allocated for them; the page size from the file's resolution
// whatever its unit. Fixtures are made here, with libtiff's and netpbm's
// tools or byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "decoders.h"
#include "pages.h"
#include "tool_fixture.h"

namespace {

using kalo_test::Bitmap;
using kalo_test::Tool;
using kalo_test::ToolRun;

// One directory of a crafted TIFF: one strip, and tags with one value
// each (written as LONG), X/YResolution as rationals where given.
struct Directory {
    std::vector<std::pair<uint16_t, uint32_t>> tags;  // besides the strip's and the resolution's
    std::vector<uint8_t> strip;
    uint32_t strip_claim = 0;  // the StripByteCounts written, where not the strip's size
    uint32_t x_res = 0, y_res = 0, res_denominator = 1;
};

// A classic little-endian TIFF: each directory after its strip, chained in
// order.
std::vector<uint8_t> tiff_of(const std::vector<Directory> &directories) {
    std::vector<uint8_t> out = {'I', 'I', 42, 0, 0, 0, 0, 0};
    auto put = [&](uint32_t v, int n) {
        for (int k = 0; k < n; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    size_t link = 4;  // where the next directory's offset goes
    for (const Directory &d : directories) {
        const auto strip_at = static_cast<uint32_t>(out.size());
        out.insert(out.end(), d.strip.begin(), d.strip.end());
        const auto res_at = static_cast<uint32_t>(out.size());
        if (d.x_res != 0) {
            for (uint32_t v : {d.x_res, d.res_denominator, d.y_res, d.res_denominator}) put(v, 4);
        }
        if (out.size() % 2 != 0) out.push_back(0);
        struct Entry {
            uint16_t tag, type;
            uint32_t value;
        };
        std::vector<Entry> entries;
        for (const auto &[tag, value] : d.tags) entries.push_back({tag, 4, value});
        entries.push_back({273, 4, strip_at});
        entries.push_back({279, 4, d.strip_claim != 0 ? d.strip_claim : static_cast<uint32_t>(d.strip.size())});
        if (d.x_res != 0) entries.insert(entries.end(), {{282, 5, res_at}, {283, 5, res_at + 8}});
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.tag < b.tag; });
        const auto at = static_cast<uint32_t>(out.size());
        for (int k = 0; k < 4; ++k) out[link + k] = static_cast<uint8_t>(at >> (8 * k));
        put(static_cast<uint32_t>(entries.size()), 2);
        for (const Entry &e : entries) {
            put(e.tag, 2);
            put(e.type, 2);
            put(1, 4);
            put(e.value, 4);
        }
        link = out.size();
        put(0, 4);
    }
    return out;
}

// The tags of a bilevel page, `compression` its coding.
std::vector<std::pair<uint16_t, uint32_t>> bilevel(uint32_t width, uint32_t height, uint32_t compression) {
    return {{256, width}, {257, height}, {258, 1}, {259, compression}, {262, 0}, {277, 1}, {278, height}};
}

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t &b : bytes) b = static_cast<uint8_t>(rng());
    return bytes;
}

// Where each directory of a classic little-endian TIFF starts, in chain order.
std::vector<uint32_t> directories_of(const std::vector<uint8_t> &tiff) {
    auto get = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int k = n - 1; k >= 0; --k) v = v << 8 | tiff[at + k];
        return v;
    };
    std::vector<uint32_t> found;
    for (uint32_t at = get(4, 4); at != 0 && at + 2 <= tiff.size() && found.size() < 100;) {
        found.push_back(at);
        at = get(at + 2 + 12 * size_t{get(at, 2)}, 4);
    }
    return found;
}

// The first page's size in points, as poppler reads it.
std::string page_size(const std::string &pdf) {
    const std::string out = pdf + ".info";
    if (!kalo_test::run("pdfinfo " + pdf + " > " + out + " 2>/dev/null")) return "";
    const std::vector<uint8_t> info = kalo_test::read_file(out);
    const std::string text(info.begin(), info.end());
    const size_t at = text.find("Page size:");
    if (at == std::string::npos) return "";
    const size_t from = text.find_first_not_of(' ', at + 10), end = text.find(" pts", from);
    return text.substr(from, end - from);
}

// Damaged, unsupported and overclaiming TIFFs: one line naming the file
// (and the page, after the first of several) and the reason, exit 3, no
// output.
TEST_F(Tool, DamagedTiffPagesAreErrors) {
    const std::string d = dir_;
    const Bitmap a = kalo_test::noise_page(300, 200, 0.3, 1), b = kalo_test::noise_page(300, 200, 0.3, 2);
    ASSERT_TRUE(kalo_test::write_file(path("a.pbm"), kalo_test::to_pbm(a)));
    ASSERT_TRUE(kalo_test::write_file(path("b.pbm"), kalo_test::to_pbm(b)));
    ASSERT_TRUE(sh("cd " + d +
                   " && pamtotiff -g4 a.pbm > a.tif && pamtotiff -g4 b.pbm > b.tif && "
                   "tiffcp a.tif b.tif a.tif b.tif four.tif"));
    // Cut at the third directory: two pages stand, the third is lost.
    std::vector<uint8_t> four = kalo_test::read_file(path("four.tif"));
    const std::vector<uint32_t> dirs = directories_of(four);
    ASSERT_EQ(dirs.size(), 4u);
    ASSERT_LT(dirs[1], dirs[2]);
    {
        // The last directory's next is the second again: the chain loops.
        std::vector<uint8_t> loop = four;
        const size_t entries = loop[dirs[3]] | size_t{loop[dirs[3] + 1]} << 8;
        const size_t link = dirs[3] + 2 + 12 * entries;
        for (int k = 0; k < 4; ++k) loop[link + k] = static_cast<uint8_t>(dirs[1] >> 8 * k);
        ASSERT_TRUE(kalo_test::write_file(path("loop.tif"), loop));
    }
    four.resize(dirs[2] + 20);
    ASSERT_TRUE(kalo_test::write_file(path("cut.tif"), four));

    Directory page{bilevel(300, 200, 4), random_bytes(4096, 5)};
    ASSERT_TRUE(kalo_test::write_file(path("random-g4.tif"), tiff_of({page})));
    Directory ojpeg{bilevel(300, 200, 6), random_bytes(512, 6)};
    ASSERT_TRUE(kalo_test::write_file(path("ojpeg.tif"), tiff_of({ojpeg})));
    Directory unknown{bilevel(300, 200, 40000), random_bytes(512, 6)};
    ASSERT_TRUE(kalo_test::write_file(path("unknown.tif"), tiff_of({unknown})));
    // After a good page, a G4 strip whose byte count runs past the end of
    // the file; alone, half a strip (the fax decoder only warns of it).
    Directory whole{bilevel(300, 200, 4), {}};
    Directory past{bilevel(300, 200, 4), {}}, half{bilevel(300, 200, 4), {}};
    {
        const std::vector<uint8_t> fax = kalo_test::read_file(path("a.tif"));
        // a.tif's one strip, as pamtotiff wrote it: right after the header.
        const std::vector<uint32_t> own = directories_of(fax);
        ASSERT_EQ(own.size(), 1u);
        whole.strip.assign(fax.begin() + 8, fax.begin() + own[0]);
        past.strip = whole.strip;
        past.strip.resize(whole.strip.size() / 2);
        past.strip_claim = static_cast<uint32_t>(whole.strip.size());
    }
    {
        // White rows cost one bit each: a page whose ink is in its lower
        // half, its strip cut just after the white rows, runs out of data
        // and nothing else.
        Bitmap low = kalo_test::white_page(300, 200);
        for (uint32_t y = 100; y < 200; ++y)
            for (uint32_t x = 0; x < 300; x += 3) low.set(x, y);
        ASSERT_TRUE(kalo_test::write_file(path("low.pbm"), kalo_test::to_pbm(low)));
        ASSERT_TRUE(sh("cd " + d + " && pamtotiff -g4 low.pbm > low.tif"));
        const std::vector<uint8_t> fax = kalo_test::read_file(path("low.tif"));
        half.strip.assign(fax.begin() + 8, fax.begin() + 8 + 32);
    }
    ASSERT_TRUE(kalo_test::write_file(path("half-strip.tif"), tiff_of({half})));
    ASSERT_TRUE(kalo_test::write_file(path("short-strip.tif"), tiff_of({whole, past})));
    ASSERT_TRUE(kalo_test::write_file(path("whole.tif"), tiff_of({whole})));
    // Uncompressed, PackBits, LZW and Deflate pages claim at most what
    // their strips can expand to; a fax page at most a row for each bit.
    std::vector<Directory> claims;
    for (uint32_t k = 0; k < 40; ++k) claims.push_back({bilevel(100000, 100000, 1), random_bytes(200, k)});
    ASSERT_TRUE(kalo_test::write_file(path("claims.tif"), tiff_of(claims)));
    ASSERT_TRUE(kalo_test::write_file(path("packbits.tif"),
                                      tiff_of({{bilevel(100000, 100000, 32773), random_bytes(2000, 8)}})));
    ASSERT_TRUE(
        kalo_test::write_file(path("tall-g4.tif"), tiff_of({{bilevel(1000, 1000000, 4), random_bytes(12000, 9)}})));

    struct Case {
        std::string input;
        const char *reason;  // a piece of the message
    };
    const Case cases[] = {
        {"cut.tif", "cut.tif (image 3): truncated"},
        {"random-g4.tif", "random-g4.tif: corrupt TIFF page"},
        {"short-strip.tif", "short-strip.tif (image 2): corrupt TIFF page"},
        {"half-strip.tif", "half-strip.tif: corrupt TIFF page: Premature EOF"},
        {"ojpeg.tif", "ojpeg.tif: old-style JPEG compression is not supported"},
        {"unknown.tif", "unknown.tif: TIFF compression 40000 is not supported"},
        {"claims.tif", "claims.tif (image 1): truncated: the page claims more pixels than the file can hold"},
        {"packbits.tif", "packbits.tif: truncated: the page claims more pixels than the file can hold"},
        {"tall-g4.tif", "tall-g4.tif: truncated: the page claims more pixels than the file can hold"},
    };
#ifdef KALO_SANITIZED
    const std::string cap;  // the sanitizers reserve more address space than a cap allows
#else
    const std::string cap = "ulimit -v 600000; ";  // less than one claimed page
#endif
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        std::filesystem::remove(path("bad.pdf"));
        const kalo_test::ToolRun run =
            kalo_test::run_keeping_stderr(cap + KALO_TOOL + " " + path(c.input) + " -o " + path("bad.pdf"),
                                          path("stderr"));
        const std::string &message = run.err;
        EXPECT_EQ(run.status, 3) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        EXPECT_FALSE(sh("test -e " + path("bad.pdf")));
    }
    // The pages those were made from read as they are, and a chain that
    // loops back keeps every page before the loop, in one worker or eight.
    ASSERT_EQ(tool(path("whole.tif") + " " + path("four.tif") + " -o " + path("good.jb2")).status, 0);
    const std::vector<Bitmap> shown = kalo_test::decode_jbig2_pages(kalo_test::read_file(path("good.jb2")));
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_TRUE(shown[0] == a && shown[1] == a && shown[2] == b && shown[3] == a && shown[4] == b);
    for (const char *jobs : {"-j 1", "-j 8"}) {
        SCOPED_TRACE(jobs);
        const ToolRun run = tool(path("loop.tif") + " " + jobs + " -o " + path("loop.jb2"));
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<Bitmap> looped = kalo_test::decode_jbig2_pages(kalo_test::read_file(path("loop.jb2")));
        ASSERT_EQ(looped.size(), 4u);
        EXPECT_TRUE(looped[0] == a && looped[1] == b && looped[2] == a && looped[3] == b);
    }
}

// Every page of a multi-page TIFF in its own form (tiled first, fax
// codings, LZW, uncompressed min-is-black, upside down, gray; and all of
// them as a big-endian BigTIFF), rows not filling their last byte, comes
// back in order, pixel for pixel: with one worker, and with the pages
// decoded by eight at once, each through a handle of its own.
TEST_F(Tool, EveryTiffPageComesBackInOrder) {
    std::vector<Bitmap> pages;
    for (uint32_t k = 0; k < 7; ++k) pages.push_back(kalo_test::glyph_page(203 + 16 * k, 90 + 10 * k, k + 1));
    for (size_t k = 0; k < pages.size(); ++k)
        ASSERT_TRUE(kalo_test::write_file(path("p" + std::to_string(k) + ".pbm"), kalo_test::to_pbm(pages[k])));
    // p5 is stored upside down, its Orientation saying so.
    ASSERT_TRUE(sh("cd " + dir_ +
                   " && pamtotiff -g4 p0.pbm > p0.tif && pamtotiff -g3 p1.pbm > p1.tif && "
                   "pamtotiff -lzw p2.pbm > p2.tif && pamtotiff -none -minisblack p3.pbm > p3.tif && "
                   "pamtotiff -g4 p4.pbm > p4g4.tif && tiffcp -t -w 16 -l 16 p4g4.tif p4.tif && "
                   "pamflip -r180 p5.pbm | pamtotiff -g4 > p5.tif && tiffset -s 274 3 p5.tif && "
                   "pbmtopgm 1 1 p6.pbm | pamtotiff -flate > p6.tif && "
                   "tiffcp p4.tif p0.tif p1.tif p2.tif p3.tif p5.tif p6.tif "
                   "p4.tif p0.tif p1.tif p2.tif p3.tif p5.tif p6.tif all.tif && "
                   "tiffcp -8 -B all.tif big.tif"));
    const size_t order[] = {4, 0, 1, 2, 3, 5, 6};
    for (const char *input : {"all.tif", "big.tif"}) {
        for (const char *jobs : {"-j 1", "-j 8"}) {
            SCOPED_TRACE(std::string(input) + " " + jobs);
            const ToolRun run = tool(path(input) + " " + jobs + " -o " + path("all.jb2"));
            ASSERT_EQ(run.status, 0) << run.err;
            const std::vector<Bitmap> shown = kalo_test::decode_jbig2_pages(kalo_test::read_file(path("all.jb2")));
            ASSERT_EQ(shown.size(), 2 * pages.size());
            for (size_t k = 0; k < shown.size(); ++k)
                EXPECT_TRUE(shown[k] == pages[order[k % pages.size()]]) << "page " << k + 1;
        }
    }
}

// The page size follows the resolution whatever its unit: inches as they
// are, centimetres converted, numbers with no unit as their ratio with the
// finer at 300 dpi (as PNG and JPEG without one get 300); -v says where
// the resolution came from.
TEST_F(Tool, TiffResolutionInAnyUnit) {
    const Bitmap page = kalo_test::glyph_page(600, 300, 3);
    ASSERT_TRUE(kalo_test::write_file(path("r.pbm"), kalo_test::to_pbm(page)));
    struct Case {
        const char *options;  // pamtotiff's
        const char *size;     // pdfinfo's, in points
        const char *said;     // -v's
    };
    const Case cases[] = {
        {"-xresolution=150 -yresolution=150", "288 x 144", "150 x 150 dpi from the file"},
        {"-xresolution=59.055 -yresolution=59.055 -resolutionunit=centimeter", "288 x 144",
         "150 x 150 dpi from the file"},
        {"-xresolution=72 -yresolution=72 -resolutionunit=none", "144 x 72",
         "300 x 300 dpi assumed: the file gives no unit"},
        {"-xresolution=200 -yresolution=100 -resolutionunit=none", "144 x 144",
         "300 x 150 dpi assumed: the file gives no unit"},
        {"", "144 x 72", "300 x 300 dpi assumed: the file gives none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_TRUE(sh("cd " + dir_ + " && pamtotiff -g4 " + c.options + " r.pbm > r.tif"));
        const ToolRun run = tool("-v " + path("r.tif") + " -o " + path("r.pdf"));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(page_size(path("r.pdf")), c.size);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
}

// Short of memory while a multi-page TIFF is read and its pages coded in
// many workers, the tool fails with exit 4: never a crash, never
// "corrupt".
TEST_F(Tool, TiffShortOfMemoryFailsCleanly) {
#ifdef KALO_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the caps allow";
#else
    const Bitmap page = kalo_test::glyph_page(1600, 2200, 11);
    ASSERT_TRUE(kalo_test::write_file(path("m.pbm"), kalo_test::to_pbm(page)));
    ASSERT_TRUE(sh("cd " + dir_ +
                   " && pamtotiff -g4 m.pbm > m.tif && "
                   "tiffcp m.tif m.tif m.tif m.tif m.tif m.tif m6.tif"));
    for (const int cap_mb : {30, 45, 60, 75, 90, 110, 140}) {
        SCOPED_TRACE(cap_mb);
        const kalo_test::ToolRun run =
            kalo_test::run_keeping_stderr("ulimit -v " + std::to_string(cap_mb * 1000) + "; " + KALO_TOOL + " -j 8 " +
                                              path("m6.tif") + " -o " + path("m.pdf"),
                                          path("stderr"));
        const std::string &message = run.err;
        const int status = run.status;
        EXPECT_TRUE(status == 0 || status == 4) << status << " " << message;
        EXPECT_EQ(message.find("corrupt"), std::string::npos) << message;
    }
#endif
}

}  // namespace
