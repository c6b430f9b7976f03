// SPDX-License-Identifier: BSD-2-Clause
// The tool's inputs: netpbm images of every maximum value read exactly,
// files that are not images the tool reads refused by name from files and
// pipes alike, claims of huge pages refused before anything is allocated
// (under an address-space cap, so that a refusal is not an out-of-memory),
// and the memory budget, which changes how many pages are in flight, not
// the bytes. Every fixture is crafted here.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decoders.h"
#include "pages.h"
#include "tool_fixture.h"

namespace {

using kalo_test::Bitmap;
using kalo_test::Tool;
using kalo_test::ToolRun;

using Bytes = std::vector<uint8_t>;

void append(Bytes *out, const std::string &text) { out->insert(out->end(), text.begin(), text.end()); }

void put_sample(Bytes *out, uint32_t value, uint32_t maxval, bool plain) {
    if (plain) {
        append(out, std::to_string(value) + (out->size() % 60 == 0 ? "\n" : " "));
    } else if (maxval > 255) {
        out->push_back(static_cast<uint8_t>(value >> 8));
        out->push_back(static_cast<uint8_t>(value));
    } else {
        out->push_back(static_cast<uint8_t>(value));
    }
}

// A netpbm image of `page`: ink at level `ink`, paper at `paper`, each
// channel alike; a PAM of `depth` channels carries alpha in the last when
// depth is 2 or 4, transparent where `clear` is set (there ink is paper).
Bytes netpbm(char kind, uint32_t depth, uint32_t maxval, const Bitmap &page, uint32_t ink, uint32_t paper,
             const Bitmap *clear = nullptr) {
    Bytes out;
    const std::string size = std::to_string(page.width) + " " + std::to_string(page.height);
    if (kind == '7') {
        append(&out, "P7\nWIDTH " + std::to_string(page.width) + "\nHEIGHT " + std::to_string(page.height) +
                         "\nDEPTH " + std::to_string(depth) + "\nMAXVAL " + std::to_string(maxval) + "\nENDHDR\n");
    } else {
        append(&out,
               std::string("P") + kind + "\n# made by the test\n" + size + "\n" + std::to_string(maxval) + "\n");
    }
    const bool plain = kind == '2' || kind == '3';
    const bool alpha = kind == '7' && (depth == 2 || depth == 4);
    const uint32_t colours = kind == '7' ? depth - (alpha ? 1 : 0) : kind == '3' || kind == '6' ? 3 : 1;
    for (uint32_t y = 0; y < page.height; ++y) {
        for (uint32_t x = 0; x < page.width; ++x) {
            const bool transparent = clear != nullptr && clear->get(x, y);
            for (uint32_t c = 0; c < colours; ++c) put_sample(&out, page.get(x, y) ? ink : paper, maxval, plain);
            if (alpha) put_sample(&out, transparent ? 0 : maxval, maxval, plain);
        }
    }
    return out;
}

// Runs the shell command `command`, the tool's name KALO_TOOL in it, with
// its standard error kept; `capped`, under an address space cap, where an
// image decoded to gigabytes fails with another message. The sanitizers
// reserve terabytes for themselves: no cap there.
ToolRun run_shell(const std::string &dir, const std::string &command, bool capped) {
    std::string line = command;
    line.replace(line.find("KALO_TOOL"), 9, KALO_TOOL);
#ifdef KALO_SANITIZED
    capped = false;
#endif
    const std::string cap = capped ? "ulimit -v 1000000; " : "";  // KiB: under 1 GB
    const std::string err = dir + "/capped.err";
    return kalo_test::run_keeping_stderr(cap + line, err);
}

// The page the tool made of `input` (as a JBIG2 file), read back by jbig2dec.
std::optional<Bitmap> read_back(const ToolRun &run, const std::string &output) {
    if (run.status != 0) return std::nullopt;
    return kalo_test::decode_jbig2_file(kalo_test::read_file(output));
}

// Every maximum value reads exactly: a level just darker than half-way is
// ink and one just lighter is paper at --threshold 128, whatever the scale;
// alpha lays a pixel over white paper.
TEST_F(Tool, NetpbmOfEveryMaximumValueReadsExactly) {
    const Bitmap page = kalo_test::glyph_page(70, 40, 3);
    const Bitmap clear = kalo_test::noise_page(70, 40, 0.3, 9);
    Bitmap through = page;  // ink that is transparent shows the paper
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x) through.set(x, y, page.get(x, y) && !clear.get(x, y));
    struct Case {
        char kind;
        uint32_t depth;
        uint32_t maxval;
        bool with_clear;
    };
    const Case cases[] = {
        {'5', 1, 1, false},     {'5', 1, 3, false},     {'5', 1, 255, false},  {'5', 1, 256, false},
        {'5', 1, 65535, false}, {'2', 1, 1, false},     {'2', 1, 3, false},    {'2', 1, 256, false},
        {'2', 1, 65535, false}, {'6', 3, 1, false},     {'6', 3, 3, false},    {'6', 3, 255, false},
        {'6', 3, 256, false},   {'6', 3, 65535, false}, {'3', 3, 1, false},    {'3', 3, 256, false},
        {'7', 1, 1, false},     {'7', 1, 65535, false}, {'7', 3, 1000, false}, {'7', 2, 1, true},
        {'7', 4, 256, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("P") + c.kind + " depth " + std::to_string(c.depth) + " maxval " +
                     std::to_string(c.maxval));
        const uint32_t ink = c.maxval == 1 ? 0 : c.maxval * 49 / 100;
        const uint32_t paper = c.maxval == 1 ? 1 : (c.maxval * 51 + 99) / 100;
        const Bytes image = netpbm(c.kind, c.depth, c.maxval, page, ink, paper, c.with_clear ? &clear : nullptr);
        ASSERT_TRUE(kalo_test::write_file(path("in.pnm"), image));
        const ToolRun run = tool("--threshold 128 " + path("in.pnm") + " -o " + path("maxval.jb2"));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.err.empty()) << run.err;  // no decoder's own line
        const std::optional<Bitmap> shown = read_back(run, path("maxval.jb2"));
        ASSERT_TRUE(shown.has_value());
        EXPECT_TRUE(shown->rows == (c.with_clear ? through : page).rows);
    }
    // Otsu's threshold, with no level given, splits a two-level image of
    // maximum value 1 the same way.
    ASSERT_TRUE(kalo_test::write_file(path("in.pnm"), netpbm('5', 1, 1, page, 0, 1)));
    const ToolRun run = tool(path("in.pnm") + " -o " + path("maxval.jb2"));
    const std::optional<Bitmap> shown = read_back(run, path("maxval.jb2"));
    ASSERT_TRUE(shown.has_value()) << run.err;
    EXPECT_TRUE(shown->rows == page.rows);
}

// Plain PBM digits are 0 and 1 alone, between white space and comments;
// plain samples are at most the maximum value.
TEST_F(Tool, PlainRastersHoldOnlyTheirDigits) {
    struct Case {
        const char *bytes;
        int status;
        const char *reason;  // a piece of the message
    };
    const Case cases[] = {
        {"P1\n4 2\n0120\n1010\n", 3, "other than 0, 1"},       {"P1\n4 2\n01x0\n1010\n", 3, "other than 0, 1"},
        {"P2\n2 1\n3\n1 4\n", 3, "above the maximum value 3"}, {"P2\n2 1\n3\n1 a\n", 3, "other than digits"},
        {"P1\n4 2\n01 # a comment 2\n10\n1010\n", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        ASSERT_TRUE(kalo_test::write_file(path("plain.pnm"), Bytes(c.bytes, c.bytes + std::strlen(c.bytes))));
        const ToolRun run = tool(path("plain.pnm") + " -o " + path("plain.jb2"));
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
    const std::optional<Bitmap> shown = kalo_test::decode_jbig2_file(kalo_test::read_file(path("plain.jb2")));
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->rows, (Bytes{0x60, 0xA0}));  // 0110 1010, the commented 2 not read
}

// Files of formats the tool does not read are refused by name, the same
// from a file, a redirected file and a pipe; a PDF, which is rewritten from
// a file, is refused from standard input.
TEST_F(Tool, OtherFormatsAreRefusedByName) {
    struct Case {
        const char *name;
        Bytes bytes;
        const char *reason;
    };
    Bytes pdf;
    append(&pdf, "%PDF-1.7\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n");
    Bytes jp2 = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A, 0, 0, 0, 0x14, 'f', 't', 'y', 'p'};
    jp2.resize(300);
    Bytes j2k = {0xFF, 0x4F, 0xFF, 0x51, 0, 0x29};
    j2k.resize(300);
    Bytes webp = {'R', 'I', 'F', 'F', 0x24, 0x01, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' '};
    webp.resize(300);
    const Case cases[] = {
        {"PDF", pdf, "a PDF, which is rewritten on its own and from a file"},
        {"JPEG 2000", jp2, "a JPEG 2000 image"},
        {"JPEG 2000 codestream", j2k, "a JPEG 2000 image"},
        {"WebP", webp, "a WebP image"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(kalo_test::write_file(path("other"), c.bytes));
        for (const std::string &command : {"KALO_TOOL " + path("other"), "KALO_TOOL - < " + path("other"),
                                           "cat " + path("other") + " | KALO_TOOL -"}) {
            SCOPED_TRACE(command);
            if (c.bytes == pdf && command == "KALO_TOOL " + path("other")) continue;  // a file: rewritten
            const ToolRun run = run_shell(dir_, command + " -o " + path("other.pdf"), false);
            EXPECT_EQ(run.status, 3);
            EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_FALSE(sh("test -e " + path("other.pdf")));
        }
    }
}

uint32_t png_crc(const uint8_t *p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void put_be32(Bytes *out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

void put_le16(Bytes *out, uint32_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

void png_chunk(Bytes *png, const char *type, const Bytes &data) {
    put_be32(png, static_cast<uint32_t>(data.size()));
    const size_t from = png->size();
    png->insert(png->end(), type, type + 4);
    png->insert(png->end(), data.begin(), data.end());
    put_be32(png, png_crc(png->data() + from, png->size() - from));
}

// A 1-bit PNG claiming width x height, with `body` bytes of image data:
// enough that the claim is one the file can hold once inflated.
Bytes png_bomb(uint32_t width, uint32_t height, size_t body) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put_be32(&header, width);
    put_be32(&header, height);
    header.insert(header.end(), {1, 0, 0, 0, 0});
    png_chunk(&png, "IHDR", header);
    Bytes data = {0x78, 0x01};
    data.resize(body, 0);
    png_chunk(&png, "IDAT", data);
    png_chunk(&png, "IEND", {});
    return png;
}

// A GIF whose screen and image claim width x height, with `body` bytes of
// image data.
Bytes gif_bomb(uint32_t width, uint32_t height, size_t body) {
    Bytes gif;
    append(&gif, "GIF89a");
    put_le16(&gif, width);
    put_le16(&gif, height);
    gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});  // two colours
    gif.push_back(0x2C);
    put_le16(&gif, 0);
    put_le16(&gif, 0);
    put_le16(&gif, width);
    put_le16(&gif, height);
    gif.insert(gif.end(), {0, 2});
    for (size_t n = 0; n < body; n += 255) {
        gif.push_back(255);
        gif.insert(gif.end(), 255, 0x55);
    }
    gif.insert(gif.end(), {0, 0x3B});
    return gif;
}

// Claims of pages above the pixel limit are refused before anything is
// allocated for them: from a file whose bytes could hold the claim, and from
// a stream as soon as its header is in, not after it has been read.
TEST_F(Tool, PagesAboveThePixelLimitAreRefusedBeforeAllocation) {
    // 60000 x 60000 at 1 bit is 450 MB, which 500 KB of deflate can hold;
    // as GIF, 3.6 GB of 8-bit samples in 900 KB of LZW.
    ASSERT_TRUE(kalo_test::write_file(path("bomb.png"), png_bomb(60000, 60000, 500000)));
    ASSERT_TRUE(kalo_test::write_file(path("bomb.gif"), gif_bomb(60000, 60000, 900000)));
    const std::string out = " -o " + path("bomb.pdf");
    struct Case {
        std::string command;
        const char *reason;
    };
    const Case cases[] = {
        {"KALO_TOOL -j 1 " + path("bomb.png") + out,
         "60000 x 60000 pixels is above the limit of 1000000000 pixels (--max-pixels raises it)"},
        {"KALO_TOOL -j 1 " + path("bomb.gif") + out, "60000 x 60000 pixels is above the limit"},
        {"cat " + path("bomb.png") + " | KALO_TOOL -j 1 -" + out, "60000 x 60000 pixels is above the limit"},
        {"cat " + path("bomb.gif") + " | KALO_TOOL -j 1 -" + out, "60000 x 60000 pixels is above the limit"},
        // A netpbm header, then bytes without end: 10^10 pixels; 1.6 * 10^9
        // within a raised limit, in 3.2 GB of 16-bit samples.
        {"{ printf 'P4\\n100000 100000\\n'; yes; } | KALO_TOOL -j 1 -" + out,
         "100000 x 100000 pixels is above the limit"},
        {"{ printf 'P5 40000 40000 65535 '; yes; } | KALO_TOOL -j 1 --max-pixels 1600000000 -" + out,
         "a raster larger than the 2 GiB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        const ToolRun run = run_shell(dir_, c.command, true);
        EXPECT_EQ(run.status, 3);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_FALSE(sh("test -e " + path("bomb.pdf")));
    }
}

// The limit is the page's pixels, the option raises or lowers it, and a
// page at it is read.
TEST_F(Tool, ThePixelLimitIsAnOption) {
    const uint64_t pixels = uint64_t{noise_.width} * noise_.height;
    ToolRun run =
        tool("--max-pixels " + std::to_string(pixels) + " " + path("noise.pbm") + " -o " + path("limit.pdf"));
    EXPECT_EQ(run.status, 0) << run.err;
    run = tool("--max-pixels=" + std::to_string(pixels - 1) + " " + path("noise.pbm") + " -o " + path("limit.pdf"));
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("is above the limit of " + std::to_string(pixels - 1)), std::string::npos) << run.err;
    for (const char *bad : {"0", "-1", "34359738369", "1e6", ""}) {
        SCOPED_TRACE(bad);
        run = tool(std::string("--max-pixels=") + bad + " " + path("noise.pbm") + " -o " + path("limit.pdf"));
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("--max-pixels needs"), std::string::npos) << run.err;
    }
    // Above 2^32, as a 64-bit count.
    run = tool("--max-pixels 34359738368 " + path("noise.pbm") + " -o " + path("limit.pdf"));
    EXPECT_EQ(run.status, 0) << run.err;
}

// A budget far below one page runs the pages one at a time, to the same
// bytes as a run with many in flight.
TEST_F(Tool, AMemoryBudgetGivesTheSameBytes) {
    ASSERT_TRUE(sh("cd " + dir_ + " && cat noise.pbm text.pbm noise.pbm > three.pbm"));
    ASSERT_TRUE(kalo_test::write_file(path("gray.pgm"), netpbm('5', 1, 255, text_, 40, 220)));
    const std::string inputs = path("three.pbm") + " " + path("gray.pgm") + " " + path("text.pbm");
    for (const char *output : {"budget.pdf", "budget.jb2", "budget-%d.jb2"}) {
        SCOPED_TRACE(output);
        const std::string name = std::string(output);
        ToolRun run = tool("-j 4 " + inputs + " -o " + path("free-" + name));
        ASSERT_EQ(run.status, 0) << run.err;
        run = tool("-j 4 --memory 1 " + inputs + " -o " + path("tight-" + name));
        ASSERT_EQ(run.status, 0) << run.err;
        for (const std::string page : name.find("%d") != std::string::npos
                                          ? std::vector<std::string>{"1", "2", "3", "4", "5"}
                                          : std::vector<std::string>{""}) {
            std::string free_name = "free-" + name, tight_name = "tight-" + name;
            if (!page.empty()) {
                free_name.replace(free_name.find("%d"), 2, page);
                tight_name.replace(tight_name.find("%d"), 2, page);
            }
            const Bytes free_bytes = kalo_test::read_file(path(free_name));
            EXPECT_FALSE(free_bytes.empty()) << free_name;
            EXPECT_EQ(kalo_test::read_file(path(tight_name)), free_bytes) << tight_name;
        }
    }
    for (const char *bad : {"--memory 0", "--memory=x", "--memory 16777217"}) {
        SCOPED_TRACE(bad);
        const ToolRun run = tool(std::string(bad) + " " + path("text.pbm") + " -o " + path("budget.pdf"));
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("--memory needs"), std::string::npos) << run.err;
    }
}

}  // namespace
