// SPDX-License-Identifier: BSD-2-Clause
// What the tool says of --lossy: what may differ (isolated pixels), and
// with -v that the smallest glyphs are kept as scanned; and a lossy file
// never larger than the lossless one.
#include <filesystem>

#include "tool_fixture.h"

namespace {

using kalo_test::Tool;

TEST_F(Tool, LossySaysWhatMayDifferAndIsNoLargerThanLossless) {
    const kalo_test::ToolRun lossless = tool(path("text.pbm") + " -o " + path("exact.jb2"));
    ASSERT_EQ(lossless.status, 0) << lossless.err;
    for (const char *quality : {"0", "75"}) {
        SCOPED_TRACE(quality);
        const kalo_test::ToolRun run =
            tool(std::string("--lossy=") + quality + " -v " + path("text.pbm") + " -o " + path("lossy.jb2"));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("warning: --lossy flips isolated pixels"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("glyphs under 14 pixels high are too small to tell noise from meaning"),
                  std::string::npos)
            << run.err;
        EXPECT_LE(std::filesystem::file_size(path("lossy.jb2")), std::filesystem::file_size(path("exact.jb2")));
    }
    // Without -v, the warning alone; with -q, nothing.
    const kalo_test::ToolRun plain = tool("--lossy " + path("text.pbm") + " -o " + path("lossy.jb2"));
    EXPECT_EQ(plain.err.find("too small"), std::string::npos) << plain.err;
    const kalo_test::ToolRun quiet = tool("--lossy -q " + path("text.pbm") + " -o " + path("lossy.jb2"));
    EXPECT_EQ(quiet.err, "");
}

}  // namespace
