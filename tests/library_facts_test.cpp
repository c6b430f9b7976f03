// SPDX-License-Identifier: BSD-2-Clause
// The document library's version and result names.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "kalo_jbig2_document.h"

namespace {

// Compares the version the library reports with the header's macros, the build's version string
// and the manual's title, so a release that updates only some of them fails. The second test
// checks that result codes map to distinct names and that unused codes share one fallback.
TEST(LibraryFacts, VersionIsTheBuildsAndTheHeaders) {
    EXPECT_EQ(kalo_jbig2_doc_version(), uint32_t{KALO_JBIG2_VERSION});
    const std::string dotted = std::to_string(KALO_JBIG2_VERSION_MAJOR) + "." +
                               std::to_string(KALO_JBIG2_VERSION_MINOR) + "." +
                               std::to_string(KALO_JBIG2_VERSION_PATCH);
    EXPECT_EQ(dotted, KALO_PROJECT_VERSION);
    // The manual's title line names the version too.
    std::ifstream manual(std::string(KALO_TEST_SOURCES) + "/../tools/kalo-jbig2.1");
    std::string title;
    std::getline(manual, title);
    while (manual && title.rfind(".TH", 0) != 0) std::getline(manual, title);
    // The closing quote is part of the search, so 1.2.3 does not match 1.2.30. A manual that
    // cannot be opened leaves the title empty and fails here.
    EXPECT_NE(title.find("\"kalo-jbig2 " + dotted + "\""), std::string::npos) << title;
    static_assert(KALO_JBIG2_VERSION ==
                  KALO_JBIG2_VERSION_MAJOR * 10000 + KALO_JBIG2_VERSION_MINOR * 100 + KALO_JBIG2_VERSION_PATCH);
}

TEST(LibraryFacts, EveryResultHasANameOfItsOwn) {
    std::set<std::string> names;
    for (kalo_jbig2_result code : {KALO_JBIG2_OK, KALO_JBIG2_ERR_NOT_ALLOWED, KALO_JBIG2_ERR_MATCHER,
                                   KALO_JBIG2_ERR_MEMORY, KALO_JBIG2_ERR_WRITE, KALO_JBIG2_ERR_INCONSISTENT}) {
        const char *name = kalo_jbig2_doc_result_name(code);
        ASSERT_NE(name, nullptr);
        EXPECT_NE(std::string(name), "unknown result") << code;
        names.insert(name);
    }
    // The set drops duplicates, so two codes sharing a name give fewer than six.
    EXPECT_EQ(names.size(), 6u);
    for (kalo_jbig2_result code : {2u, 7u, 0xFFFFFFFFu})
        EXPECT_STREQ(kalo_jbig2_doc_result_name(code), "unknown result") << code;
}

}  // namespace
