// SPDX-License-Identifier: BSD-2-Clause
// The confusable suite's share through the document encoder: page by page,
// and the variants of one face and size as one document of shared shapes.
#include <gtest/gtest.h>

#include "confusables/suite.h"
#include "document_lossy.h"

namespace {

namespace cf = kalo_test::confusables;

// The hard faces through the document encoder, page by page and as
// documents (see HostConfusables.HardFaces...).
TEST(DocumentConfusables, HardFacesNoCharacterReadsAsAnother) {
    if (!cf::face_named("DejaVuSansCondensed-Bold").has_value()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    const std::vector<cf::Case> cases = cf::share_cases();
    for (const std::string &failure : cf::failures(cf::run_cases(cases, kalo_test::document_lossy, 2)))
        ADD_FAILURE() << "page by page: " << failure;
    const auto shared = [](const std::vector<kalo_test::Bitmap> &pages, uint32_t dpi, uint32_t quality) {
        return kalo_test::document_lossy_pages(pages, dpi, quality, 0);
    };
    for (const std::string &failure : cf::failures(cf::run_document_cases(cases, shared, 2)))
        ADD_FAILURE() << "shared: " << failure;
}

}  // namespace
