// SPDX-License-Identifier: BSD-2-Clause
// The image libraries are loaded only by the inputs that need them: a PBM
// page is read, coded and written without Leptonica or libtiff; a PNG page
// loads Leptonica (and libtiff with it, which Leptonica links), a bilevel
// TIFF page libtiff alone, and each codes to the bytes the PBM page gives.
// qpdf and jbig2dec come with the PDF module, for a PDF input alone. What
// the loader opens is what LD_DEBUG=libs says.
#include "tool_fixture.h"

namespace {

using kalo_test::Tool;

TEST_F(Tool, ImageLibrariesLoadOnlyForTheirInputs) {
    struct Case {
        const char *input;
        const char *made;  // from text.pbm, in the scratch folder
        bool leptonica, libtiff;
        bool libtiff_told;  // false: not asked (Leptonica brings it)
        bool pdf;           // rewritten as a PDF, through qpdf and jbig2dec
    };
    const std::string made_pdf = std::string(KALO_TOOL) + " -q text.pbm -o text.pdf";
    const Case cases[] = {
        {"text.pbm", nullptr, false, false, true, false},
        {"text.png", "pnmtopng text.pbm > text.png", true, true, false, false},
        {"text.tif", "pamtotiff -g4 text.pbm > text.tif", false, true, true, false},
        {"text.pdf", made_pdf.c_str(), false, false, true, true},
    };
    ASSERT_EQ(tool(path("text.pbm") + " -o " + path("plain.jb2")).status, 0);
    const std::vector<uint8_t> plain = kalo_test::read_file(path("plain.jb2"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        if (c.made != nullptr) ASSERT_TRUE(sh("cd " + kalo_test::quote(dir_) + " && " + c.made));
        const std::string out = path(c.pdf ? "out.pdf" : "out.jb2");
        const kalo_test::ToolRun run = kalo_test::run_keeping_stderr(
            "LD_DEBUG=libs " + std::string(KALO_TOOL) + " -q " + path(c.input) + " -o " + out, path("stderr"));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("calling init: ") != std::string::npos, true) << "the loader says what it opens";
        EXPECT_EQ(run.err.find("liblept") != std::string::npos, c.leptonica);
        if (c.libtiff_told) EXPECT_EQ(run.err.find("libtiff") != std::string::npos, c.libtiff);
        EXPECT_EQ(run.err.find("libqpdf") != std::string::npos, c.pdf);
        EXPECT_EQ(run.err.find("libjbig2dec") != std::string::npos, c.pdf);
        if (!c.pdf) EXPECT_TRUE(kalo_test::read_file(out) == plain);
    }
}

// A tool without its PDF module still codes pages; a PDF input says in one
// line what cannot be loaded, and fails as an unreadable input does.
TEST_F(Tool, PdfModuleMissingIsOneLineAndAnInputFailure) {
    ASSERT_TRUE(sh("cp " + kalo_test::quote(KALO_TOOL) + " " + path("alone")));
    ASSERT_EQ(tool(path("text.pbm") + " -o " + path("text.pdf")).status, 0);
    const std::string alone = path("alone") + " -q ";
    ASSERT_EQ(
        kalo_test::run_keeping_stderr(alone + path("text.pbm") + " -o " + path("page.pdf"), path("stderr")).status,
        0);
    const kalo_test::ToolRun run =
        kalo_test::run_keeping_stderr(alone + path("text.pdf") + " -o " + path("out.pdf"), path("stderr"));
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err.rfind("kalo-jbig2: cannot load ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("kalo-jbig2-pdf.so"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

}  // namespace
