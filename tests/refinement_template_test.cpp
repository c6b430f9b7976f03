// SPDX-License-Identifier: BSD-2-Clause
// Refinements under moved adaptive pixels (near, in the shape's own row,
// beyond the rows the coder keeps unpacked) and under template 1, in a
// refined dictionary and in a text region alike, against references coded
// under each generic template: decoded back pixel for pixel by jbig2dec and
// by the PDF renderers.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "decoders.h"
#include "refinement_page.h"

namespace {

using kalo::RefinementTemplate;
using kalo_test::Bitmap;

struct Case {
    const char *name;
    RefinementTemplate t;
    kalo::GenericTemplate references;
};

constexpr Case kCases[] = {
    {"nominal", kalo::kNominalRefinement, kalo::kNominalGeneric},
    {"two rows up, references under template 1 moved", {{{0, -2}, {0, -2}}}, {1, {{0, -3}}, false}},
    {"in its row, below, references under template 2", {{{-2, 0}, {2, 3}}}, kalo::nominal_template(2)},
    {"far, references under template 3 moved", {{{5, -9}, {-12, 7}}}, {3, {{-6, -2}}, false}},
    {"references under template 0 moved",
     kalo::kNominalRefinement,
     {0, {{4, -1}, {-3, -1}, {-2, -3}, {2, -2}}, false}},
    {"template 1, references under template 2", kalo::kRefinementTemplate1, kalo::nominal_template(2)},
};

TEST(RefinementTemplate, EveryPlacementDecodesExactly) {
    for (const uint32_t width : {64u, 200u}) {
        for (const Case &c : kCases) {
            SCOPED_TRACE(std::string(c.name) + " width " + std::to_string(width));
            const kalo_test::RefinementPage p = kalo_test::refinement_page(width, c.t, c.references);
            ASSERT_FALSE(p.segments.empty());
            std::string messages;
            const std::optional<Bitmap> decoded =
                kalo_test::decode_jbig2_file(kalo_test::wrap_as_file(p.segments, 4), &messages);
            ASSERT_TRUE(decoded.has_value()) << messages;
            EXPECT_TRUE(*decoded == p.page);
        }
    }
}

// The same pages inside a PDF, in poppler, MuPDF, Ghostscript and pdf.js.
TEST(RefinementTemplate, RenderersShowTheSamePixels) {
    const std::string path = kalo_test::temp_dir() + "/refinement.pdf";
    for (const char *renderer : {"pdftoppm", "mutool", "gs", "pdfjs"}) {
        if (std::string(renderer) == "pdfjs" && kalo_test::pdfjs_dir().empty()) {
            ADD_FAILURE() << "pdf.js is not installed (scripts/test installs it with npm)";
            continue;
        }
        for (const Case &c : kCases) {
            SCOPED_TRACE(std::string(renderer) + " " + c.name);
            const kalo_test::RefinementPage p = kalo_test::refinement_page(200, c.t, c.references);
            ASSERT_TRUE(
                kalo_test::write_file(path, kalo_test::pdf_around(p.segments, {}, p.page.width, p.page.height)));
            const std::optional<Bitmap> shown = kalo_test::render_pdf(renderer, path);
            ASSERT_TRUE(shown.has_value());
            EXPECT_TRUE(*shown == p.page);
        }
    }
}

// A1 on the coded pixel or after it is refused: a decoder would read a
// pixel not yet decoded.
TEST(RefinementTemplate, RefusesAdaptivePixelsAhead) {
    for (const RefinementTemplate &t :
         {RefinementTemplate{{{0, 0}, {-1, -1}}}, RefinementTemplate{{{1, 0}, {-1, -1}}},
          RefinementTemplate{{{-3, 2}, {0, 0}}}}) {
        EXPECT_FALSE(kalo::is_valid(t));
        EXPECT_TRUE(kalo_test::refinement_page(64, t).segments.empty());
    }
    EXPECT_TRUE(kalo::is_valid(RefinementTemplate{{{-1, 0}, {5, 5}}}));
    EXPECT_FALSE(kalo::is_valid(RefinementTemplate{{{-1, -1}, {-1, -1}}, 2}));
}

}  // namespace
