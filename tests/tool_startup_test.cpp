// The image libraries are loaded only by the inputs that need them: a PBM
// page is read, coded and written without Leptonica or libtiff; a PNG page
// loads Leptonica (and libtiff with it, which Leptonica links), a bilevel
// TIFF page libtiff alone, and each codes to the bytes the PBM page gives.
// What the loader opens is what LD_DEBUG=libs says.
#include "tool_fixture.h"

namespace {

using kalo_test::Tool;

TEST_F(Tool, ImageLibrariesLoadOnlyForTheirInputs) {
    struct Case {
        const char *input;
        const char *made;  // from text.pbm, in the scratch folder
        bool leptonica, libtiff;
        bool libtiff_told;  // false: not asked (Leptonica brings it)
    };
    const Case cases[] = {
        {"text.pbm", nullptr, false, false, true},
        {"text.png", "pnmtopng text.pbm > text.png", true, true, false},
        {"text.tif", "pamtotiff -g4 text.pbm > text.tif", false, true, true},
    };
    ASSERT_EQ(tool(path("text.pbm") + " -o " + path("plain.jb2")).status, 0);
    const std::vector<uint8_t> plain = kalo_test::read_file(path("plain.jb2"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        if (c.made != nullptr) ASSERT_TRUE(sh("cd " + kalo_test::quote(dir_) + " && " + c.made));
        const kalo_test::ToolRun run = kalo_test::run_keeping_stderr(
            "LD_DEBUG=libs " + std::string(KALO_TOOL) + " -q " + path(c.input) + " -o " + path("out.jb2"),
            path("stderr"));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("calling init: ") != std::string::npos, true) << "the loader says what it opens";
        EXPECT_EQ(run.err.find("liblept") != std::string::npos, c.leptonica);
        if (c.libtiff_told) EXPECT_EQ(run.err.find("libtiff") != std::string::npos, c.libtiff);
        EXPECT_TRUE(kalo_test::read_file(path("out.jb2")) == plain);
    }
}

}  // namespace
