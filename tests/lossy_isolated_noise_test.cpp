// SPDX-License-Identifier: BSD-2-Clause
// Lossy coding through either path decodes every glyph as its own pixels up
// to isolated noise: each flipped pixel has no other flipped pixel within 2
// pixels, at least two black neighbours, and is a simple point (its
// black neighbours one 8-connected arc). Checked here on the decoded page
// against the input, apart from the encoder's own verifier.
#include <gtest/gtest.h>

#include <string>

#include "confusables.h"
#include "document_lossy.h"

namespace {

using kalo_test::Bitmap;

bool black(const Bitmap &b, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < b.width && y < b.height && b.get(uint32_t(x), uint32_t(y));
}

// Empty where `decoded` is `input` up to isolated noise; else where not.
std::string first_fault(const Bitmap &input, const Bitmap &decoded) {
    static constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, kDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    const auto flipped = [&](int64_t x, int64_t y) { return black(input, x, y) != black(decoded, x, y); };
    for (int64_t y = 0; y < input.height; ++y)
        for (int64_t x = 0; x < input.width; ++x) {
            if (!flipped(x, y)) continue;
            const std::string at = " at " + std::to_string(x) + "," + std::to_string(y);
            for (int64_t v = y - 2; v <= y + 2; ++v)
                for (int64_t u = x - 2; u <= x + 2; ++u)
                    if ((u != x || v != y) && flipped(u, v)) return "two flips within 2 pixels" + at;
            int n[8], count = 0;
            for (int k = 0; k < 8; ++k) count += n[k] = black(input, x + kDx[k], y + kDy[k]);
            int arcs = 0;  // runs of black around the ring, corners joining only through their sides
            for (int k = 0; k < 8; k += 2) {
                const int a = 1 - n[k], b = 1 - n[(k + 1) % 8], c = 1 - n[(k + 2) % 8];
                arcs += a - a * b * c;
            }
            if (count < 2 || arcs != 1) return "a flip that is no simple edge pixel" + at;
        }
    return "";
}

TEST(LossyIsolatedNoise, EveryFlipIsIsolatedOnBothPaths) {
    const kalo_test::LossyCoding paths[] = {kalo_test::one_page_lossy, kalo_test::document_lossy};
    for (const char *font : {"Helvetica", "Times-Bold"}) {
        for (uint32_t dpi : {150u, 300u}) {
            const std::optional<kalo_test::ConfusablePage> page = kalo_test::confusable_page(font, 8, dpi);
            if (!page.has_value()) GTEST_SKIP() << "Ghostscript is needed to render the pages";
            for (bool noisy : {false, true}) {
                const Bitmap input = noisy ? kalo_test::scan_like(page->clean, dpi) : page->clean;
                for (size_t path = 0; path < 2; ++path) {
                    for (uint32_t quality : {0u, 75u}) {
                        const std::optional<Bitmap> decoded = paths[path](input, dpi, quality);
                        ASSERT_TRUE(decoded.has_value());
                        EXPECT_EQ(first_fault(input, *decoded), "")
                            << font << " " << dpi << " dpi" << (noisy ? " noisy" : "") << " q" << quality
                            << (path == 0 ? " one-page" : " document");
                    }
                }
            }
        }
    }
}

}  // namespace

namespace {

// The letters and digits that differ only at their corners or by one side
// straight against one side round, in narrow and bold faces at 12 pixels
// a letter (6 points at 150 dpi) and more: each stays its own.
TEST(LossyIsolatedNoise, LettersAndDigitsOfOneShapeStayApart) {
    const kalo_test::LossyCoding paths[] = {kalo_test::one_page_lossy, kalo_test::document_lossy};
    for (const char *font : {"DejaVuSansCondensed-Bold", "Helvetica-Narrow-Bold"}) {
        for (const auto &[points, dpi] : {std::pair{6u, 150u}, std::pair{6u, 200u}, std::pair{9u, 150u}}) {
            const std::optional<kalo_test::ConfusablePage> page = kalo_test::confusable_page(font, points, dpi);
            if (!page.has_value()) GTEST_SKIP() << "Ghostscript is needed to render the pages";
            for (bool noisy : {false, true}) {
                for (size_t path = 0; path < 2; ++path) {
                    for (uint32_t quality : {0u, 75u, 150u}) {
                        const auto found = kalo_test::substitutions_with(*page, dpi, quality, noisy, paths[path]);
                        ASSERT_TRUE(found.has_value());
                        for (const kalo_test::Substitution &s : *found)
                            if (std::string("SB58").find(s.was) != std::string::npos)
                                ADD_FAILURE()
                                    << font << " " << points << " pt " << dpi << " dpi q" << quality
                                    << (noisy ? " noisy " : " clean ") << (path == 0 ? "one-page" : "document")
                                    << ": '" << s.was << "' reads as '" << s.reads_as << "'";
                    }
                }
            }
        }
    }
}

}  // namespace

namespace {

// Pages of the same letters scanned apart share their families' bases:
// lossy takes each letter's isolated noise out toward its base across
// pages, as on one page, so the document is smaller than lossless and no
// flip is more than isolated noise on any page.
TEST(LossyIsolatedNoise, SharedPagesLoseTheirNoiseTowardBasesAcrossPages) {
    const std::optional<kalo_test::ConfusablePage> page = kalo_test::confusable_page("Times-Roman", 10, 300);
    if (!page.has_value()) GTEST_SKIP() << "Ghostscript is needed to render the pages";
    std::vector<Bitmap> pages;
    for (uint32_t seed : {11u, 12u, 13u}) pages.push_back(kalo_test::scan_like(page->clean, seed, 0.03));
    size_t lossless = 0;
    ASSERT_TRUE(kalo_test::document_lossy_pages(pages, 300, 255, 0, &lossless).has_value());
    for (uint32_t quality : {0u, 75u}) {
        size_t lossy = 0;
        const std::optional<std::vector<Bitmap>> decoded =
            kalo_test::document_lossy_pages(pages, 300, quality, 0, &lossy);
        ASSERT_TRUE(decoded.has_value());
        for (size_t k = 0; k < pages.size(); ++k)
            EXPECT_EQ(first_fault(pages[k], (*decoded)[k]), "") << "page " << k + 1 << " q" << quality;
        EXPECT_LT(lossy, lossless) << "q" << quality;
    }
}

}  // namespace
