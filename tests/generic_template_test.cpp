// SPDX-License-Identifier: BSD-2-Clause
// Generic regions under every template, with adaptive pixels moved (near,
// far, with gaps in a template row, in rows the template does not reach)
// and with typical prediction over repeated and changing rows, and symbol
// dictionaries of narrow and wide symbols under them: decoded back pixel
// for pixel by jbig2dec and by the PDF renderers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "coder/generic_template.h"
#include "decoders.h"
#include "generic_region.h"
#include "pages.h"

namespace {

using kalo::GenericTemplate;
using kalo_test::Bitmap;
using kalo_test::generic_region_page;

// Text-like shapes over noise, rows repeated in runs (typical rows that are
// not white), a white band and a black block (runs of both colours).
Bitmap test_page(uint32_t width) {
    const Bitmap glyphs = kalo_test::glyph_page(width, 90, width);
    const Bitmap noise = kalo_test::noise_page(width, 90, 0.2, width + 1);
    Bitmap page(width, 120);
    for (uint32_t y = 0; y < page.height; ++y) {
        const uint32_t from = y < 40 ? y : y < 70 ? 40 + (y - 40) / 3 : y < 80 ? 0 : y - 30;
        for (uint32_t x = 0; x < width; ++x) {
            if (y >= 70 && y < 80) continue;  // white rows
            const bool block = y >= 95 && y < 112 && x >= width / 5 && x < width - 3;
            const bool ink = glyphs.get(x, from) || (x > width / 2 && noise.get(x, from));
            page.set(x, y, block ? !(y == 101 && x % 9 == 4) : ink);
        }
    }
    return page;
}

struct Case {
    const char *name;
    GenericTemplate t;
    bool pdfjs_reads = true;
};

const std::vector<Case> &cases() {
    static const std::vector<Case> all = {
        {"t0 moved", {0, {{-7, 0}, {0, -3}, {5, -2}, {-16, -16}}, false}},
        {"t0 nominal typical", {0, {{3, -1}, {-3, -1}, {2, -2}, {-2, -2}}, true}},
        {"t0 moved typical", {0, {{1, -3}, {-3, -3}, {2, -3}, {0, -4}}, true}},
        {"t1 nominal", kalo::nominal_template(1)},
        {"t1 moved typical", {1, {{-6, 0}, {0, 0}, {0, 0}, {0, 0}}, true}},
        {"t2 nominal typical", {2, {{2, -1}, {0, 0}, {0, 0}, {0, 0}}, true}},
        {"t2 moved", {2, {{16, -1}, {0, 0}, {0, 0}, {0, 0}}, false}},
        {"t3 nominal", kalo::nominal_template(3)},
        // pdf.js (4.x) misreads template 3 under typical prediction with its
        // adaptive pixel moved; the other decoders read it. The document
        // encoder chooses only template 0.
        {"t3 moved typical", {3, {{-1, -2}, {0, 0}, {0, 0}, {0, 0}}, true}, false},
        {"t3 moved", {3, {{-1, -2}, {0, 0}, {0, 0}, {0, 0}}, false}},
        {"t3 nominal typical", {3, {{2, -1}, {0, 0}, {0, 0}, {0, 0}}, true}},
        {"t3 moved in row", {3, {{-6, -1}, {0, 0}, {0, 0}, {0, 0}}, true}, false},
    };
    return all;
}

TEST(GenericTemplate, EveryTemplateDecodesExactly) {
    for (const uint32_t width : {31u, 64u, 133u}) {
        const Bitmap page = test_page(width);
        for (const Case &c : cases()) {
            SCOPED_TRACE(std::string(c.name) + " width " + std::to_string(width));
            ASSERT_TRUE(kalo::is_valid(c.t));
            std::string messages;
            const std::optional<Bitmap> decoded =
                kalo_test::decode_jbig2_file(kalo_test::wrap_as_file(generic_region_page(page, c.t), 2), &messages);
            ASSERT_TRUE(decoded.has_value()) << messages;
            EXPECT_TRUE(*decoded == page);
        }
    }
}

// The same regions inside a PDF, in poppler, MuPDF, Ghostscript and pdf.js.
TEST(GenericTemplate, RenderersShowTheSamePixels) {
    const Bitmap page = test_page(133);
    const std::string dir = kalo_test::temp_dir();
    for (const char *renderer : {"pdftoppm", "mutool", "gs", "pdfjs"}) {
        if (std::string(renderer) == "pdfjs" && kalo_test::pdfjs_dir().empty()) {
            ADD_FAILURE() << "pdf.js is not installed (scripts/test installs it with npm)";
            continue;
        }
        for (const Case &c : cases()) {
            if (std::string(renderer) == "pdfjs" && !c.pdfjs_reads) continue;
            SCOPED_TRACE(std::string(renderer) + " " + c.name);
            const std::string path = dir + "/template.pdf";
            ASSERT_TRUE(kalo_test::write_file(path, kalo_test::pdf_around(generic_region_page(page, c.t), {},
                                                                          page.width, page.height)));
            const std::optional<Bitmap> shown = kalo_test::render_pdf(renderer, path);
            ASSERT_TRUE(shown.has_value());
            EXPECT_TRUE(*shown == page);
        }
    }
}

// A dictionary of small noisy shapes and bars 1025 and 4100 wide, whose
// symbols share one set of contexts: the narrow ones and the wide ones are
// coded by different paths, which must key a context by the same pixels.
TEST(GenericTemplate, WideAndNarrowSymbolsShareTheirContexts) {
    std::vector<Bitmap> shapes;
    for (uint32_t k = 0; k < 12; ++k) shapes.push_back(kalo_test::noise_page(5 + k, 8 + k % 7, 0.5, 40 + k));
    shapes.push_back(kalo_test::black_page(1025, 10));
    shapes.push_back(kalo_test::black_page(4100, 10));
    const GenericTemplate templates[] = {
        kalo::nominal_template(1),
        {1, {{-16, -16}}, false},
        kalo::nominal_template(2),
        {2, {{16, -1}}, false},
        kalo::nominal_template(3),
        {3, {{-16, 0}}, false},
        {0, {{-7, 0}, {0, -3}, {5, -2}, {-2, -2}}, false},
    };
    for (const GenericTemplate &t : templates) {
        SCOPED_TRACE(testing::Message() << "template " << int(t.id) << " at " << int(t.at[0][0]) << ","
                                        << int(t.at[0][1]));
        const kalo_test::SymbolPage p = kalo_test::symbol_page(shapes, t);
        ASSERT_FALSE(p.segments.empty());
        std::string messages;
        const std::optional<Bitmap> decoded =
            kalo_test::decode_jbig2_file(kalo_test::wrap_as_file(p.segments, 3), &messages);
        EXPECT_TRUE(decoded.has_value()) << messages;
        EXPECT_TRUE(decoded.has_value() && *decoded == p.page);
    }
}

// Adaptive pixels the standard does not allow (on or after the coded pixel,
// on a template pixel, twice the same) or beyond the coder's reach.
TEST(GenericTemplate, RefusesBadAdaptivePixels) {
    const GenericTemplate bad[] = {
        {0, {{0, 0}, {-3, -1}, {2, -2}, {-2, -2}}, false},  {0, {{1, 0}, {-3, -1}, {2, -2}, {-2, -2}}, false},
        {0, {{-1, 0}, {-3, -1}, {2, -2}, {-2, -2}}, false}, {0, {{-3, -1}, {-3, -1}, {2, -2}, {-2, -2}}, false},
        {0, {{3, 1}, {-3, -1}, {2, -2}, {-2, -2}}, false},  {0, {{-17, 0}, {-3, -1}, {2, -2}, {-2, -2}}, false},
        {1, {{2, -1}, {0, 0}, {0, 0}, {0, 0}}, false},      {4, {{3, -1}, {0, 0}, {0, 0}, {0, 0}}, false},
    };
    for (const GenericTemplate &t : bad) EXPECT_FALSE(kalo::is_valid(t));
}

}  // namespace
