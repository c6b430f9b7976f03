// Lossy symbol mode never turns one character into another: a share of the
// adversarial suite (kalo_confusables runs all of it), every quality's
// extremes, clean and scan-like.
#include <gtest/gtest.h>

#include "confusables.h"

namespace {

TEST(HostConfusables, NoCharacterReadsAsAnother) {
    for (const char *font : {"Helvetica", "Times-Roman", "Courier-Bold", "Helvetica-Oblique"}) {
        for (uint32_t points : {5u, 8u, 11u}) {
            for (uint32_t dpi : {150u, 300u}) {
                const std::optional<kalo_test::ConfusablePage> page = kalo_test::confusable_page(font, points, dpi);
                ASSERT_TRUE(page.has_value()) << "Ghostscript renders the suite";
                for (uint32_t quality : {0u, 254u}) {
                    for (bool noisy : {false, true}) {
                        SCOPED_TRACE(testing::Message() << font << " " << points << " pt " << dpi << " dpi q" << quality
                                                        << (noisy ? " noisy" : " clean"));
                        const auto found = kalo_test::substitutions_at(*page, dpi, quality, noisy);
                        ASSERT_TRUE(found.has_value());
                        for (const kalo_test::Substitution &s : *found)
                            ADD_FAILURE() << "'" << s.was << "' reads as '" << s.reads_as << "' at " << s.x << "," << s.y;
                    }
                }
            }
        }
    }
}

}  // namespace
