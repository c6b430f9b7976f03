// SPDX-License-Identifier: BSD-2-Clause
// Lossy symbol mode never turns one character into another: a share of the
// adversarial suites (kalo_confusables runs all of them), every quality's
// extremes, clean and scan-like.
#include <gtest/gtest.h>

#include <cstring>

#include "confusables.h"
#include "confusables/suite.h"

namespace {

namespace cf = kalo_test::confusables;

TEST(HostConfusables, NoCharacterReadsAsAnother) {
    for (const std::string &failure : kalo_test::failures_in_share(kalo_test::one_page_lossy))
        ADD_FAILURE() << failure;
}

// The faces where merges went wrong (DejaVu Sans Condensed Bold at 12-pixel
// capitals: B as 8, 5 as S at quality 75 and 150; an o broken open read as
// n; digits at 100 dpi): the rule before the isolated-noise verifier
// failed it.
TEST(HostConfusables, HardFacesNoCharacterReadsAsAnother) {
    if (!cf::face_named("DejaVuSansCondensed-Bold").has_value()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    for (const std::string &failure : cf::failures(cf::run_cases(cf::share_cases(), kalo_test::one_page_lossy, 2)))
        ADD_FAILURE() << failure;
}

// The detector itself: a cell whose glyph is replaced by the clean
// rendering of another text at the same pen phase reads as that text; a
// damaged page whose every glyph is drawn back clean reads as itself.
struct Planted {
    const char *was, *pasted;  // cell texts
    const char *reads;         // the glyph that must read as another ("": any)
};

const Planted kPlanted[] = {
    {"8", "B", "8"},       {"B", "8", "B"},           {"5", "S", "5"},
    {"S", "5", "S"},       {"O", "D", "O"},           {"0", "O", "0"},
    {"rn", "m", ""},       {"m", "rn", "m"},          {"h", "li", "h"},
    {"d", "cl", "d"},      {"w", "vv", "w"},          {"modern", "modem", ""},
    {"Data", "Date", "a"}, {"\u00e9", "e", "\u00e9"}, {"\u2212", "\u2013", "\u2212"},
};

const cf::Cell *cell_of(const cf::SuitePage &page, const std::string &text, int64_t phase) {
    for (const cf::Cell &c : page.cells)
        if (cf::suite_texts()[c.item] == text && (c.pen_x & 63) == phase) return &c;
    return nullptr;
}

TEST(HostConfusables, DetectorReadsWhatIsDrawn) {
    const std::optional<cf::FaceFile> face = cf::face_named("DejaVuSans-Bold");
    if (!face.has_value()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    const std::optional<cf::SuitePage> page = cf::suite_page(*face, 10, 200, cf::Variant::clean, 0.1);
    ASSERT_TRUE(page.has_value());
    for (const Planted &p : kPlanted) {
        SCOPED_TRACE(std::string(p.was) + " drawn as " + p.pasted);
        const cf::Cell *to = nullptr, *from = nullptr;
        for (int64_t phase = 0; phase < 64 && (to == nullptr || from == nullptr); phase += 16)
            to = cell_of(*page, p.was, phase), from = cell_of(*page, p.pasted, phase);
        ASSERT_NE(to, nullptr);
        ASSERT_NE(from, nullptr);
        // The pasted cell's pixels, lined up on the pen.
        const int64_t dx = (to->pen_x - from->pen_x) / 64, dy = (to->pen_y - from->pen_y) / 64;
        kalo_test::Bitmap decoded = page->input;
        for (int32_t y = to->box.y0; y <= to->box.y1; ++y)
            for (int32_t x = to->box.x0; x <= to->box.x1; ++x) {
                const int64_t sx = x - dx, sy = y - dy;
                const bool black = sx >= from->box.x0 && sx <= from->box.x1 && sy >= from->box.y0 &&
                                   sy <= from->box.y1 &&
                                   page->clean.get(static_cast<uint32_t>(sx), static_cast<uint32_t>(sy));
                decoded.set(static_cast<uint32_t>(x), static_cast<uint32_t>(y), black);
            }
        const std::vector<cf::Substitution> found = cf::find_substitutions(*page, decoded);
        bool seen = false;
        for (const cf::Substitution &s : found) {
            EXPECT_EQ(s.x, to->box.x0);
            seen |= std::strlen(p.reads) == 0 || s.was == p.reads;
        }
        EXPECT_TRUE(seen);
    }
}

TEST(HostConfusables, DamageDrawnBackCleanReadsAsItself) {
    const std::optional<cf::FaceFile> face = cf::face_named("DejaVuSansCondensed-Bold");
    if (!face.has_value()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    for (cf::Variant v : {cf::Variant::blur, cf::Variant::salt, cf::Variant::scan}) {
        SCOPED_TRACE(cf::variant_name(v));
        const std::optional<cf::SuitePage> page = cf::suite_page(*face, 7, 150, v, 0.1);
        ASSERT_TRUE(page.has_value());
        EXPECT_NE(page->input, page->clean);
        EXPECT_TRUE(cf::find_substitutions(*page, page->clean).empty());
        // Each damage is seeded: the same page twice is the same page.
        EXPECT_EQ(cf::suite_page(*face, 7, 150, v, 0.1)->input, page->input);
    }
}

}  // namespace
