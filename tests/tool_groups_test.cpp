// SPDX-License-Identifier: BSD-2-Clause
// A document's groups coded by the tool's workers as they are decided:
// the same bytes whatever the number of workers, in every mode, with
// groups decided as pages come and by the last page.
#include <string>
#include <vector>

#include "decoders.h"
#include "tool_fixture.h"

namespace {

using kalo_test::Bitmap;
using kalo_test::Tool;
using kalo_test::ToolRun;

TEST_F(Tool, DocumentsAreTheSameBytesWithAnyNumberOfWorkers) {
    // The text scanned again and again, a page of shapes of its own, a
    // blank page: seven pages, in groups of three (the last group of one
    // is decided by the last page) or each page alone.
    std::vector<Bitmap> pages;
    for (uint32_t seed = 1; seed <= 4; ++seed) pages.push_back(kalo_test::scan_like(text_, seed, 0.04));
    pages.push_back(kalo_test::glyph_page(400, 300, 5));
    pages.push_back(kalo_test::white_page(300, 200));
    pages.push_back(kalo_test::scan_like(text_, 5, 0.04));
    std::string inputs;
    for (size_t k = 0; k < pages.size(); ++k) {
        const std::string name = path("scan" + std::to_string(k) + ".pbm");
        ASSERT_TRUE(kalo_test::write_file(name, kalo_test::to_pbm(pages[k])));
        inputs += " " + name;
    }
    for (const std::string mode : {"--group 3", "--group 3 --lossy", "--no-share", "--group 3 --symbol"}) {
        SCOPED_TRACE(mode);
        std::vector<uint8_t> one;
        for (const std::string workers : {"1", "2", "8"}) {
            SCOPED_TRACE(workers + " workers");
            for (const std::string out : {"doc.jb2", "doc.pdf"}) {
                const ToolRun run = tool("-q -j " + workers + " " + mode + inputs + " -o " + path(out));
                ASSERT_EQ(run.status, 0) << run.err;
            }
            const std::vector<uint8_t> file = kalo_test::read_file(path("doc.jb2"));
            const std::vector<uint8_t> pdf = kalo_test::read_file(path("doc.pdf"));
            if (workers == "1") {
                one = file;
                ASSERT_TRUE(kalo_test::write_file(path("one.pdf"), pdf));
                std::string messages;
                const std::vector<Bitmap> decoded = kalo_test::decode_jbig2_pages(file, &messages);
                EXPECT_EQ(messages, "");
                ASSERT_EQ(decoded.size(), pages.size());
                if (mode.find("lossy") == std::string::npos)
                    for (size_t k = 0; k < pages.size(); ++k) EXPECT_TRUE(decoded[k] == pages[k]) << "page " << k;
                continue;
            }
            EXPECT_TRUE(file == one);
            EXPECT_TRUE(pdf == kalo_test::read_file(path("one.pdf")));
        }
    }
}

}  // namespace
