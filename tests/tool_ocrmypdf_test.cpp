// SPDX-License-Identifier: BSD-2-Clause
// The OCRmyPDF plugin end to end: Debian's ocrmypdf and its tesseract on a
// two-page G4 scan made here. With the plugin the pages keep OCRmyPDF's
// text layer, their images become JBIG2 that decodes to the scanned pixels,
// and the file is smaller than OCRmyPDF's own -O1; OCRmyPDF's options reach
// the tool; a tool that fails leaves OCRmyPDF's own result; and no other
// JBIG2 encoder is ever looked for or run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "decoders.h"
#include "pages.h"
#include "tool_fixture.h"

#ifndef KALO_OCRMYPDF_PLUGIN
#  error "KALO_OCRMYPDF_PLUGIN must name the plugin's source"
#endif

namespace {

using kalo_test::Bitmap;
using kalo_test::quote;
using kalo_test::Tool;
using kalo_test::ToolRun;

class Ocrmypdf : public Tool {
protected:
    static void SetUpTestSuite() {
        Tool::SetUpTestSuite();
        for (const char *program : {"ocrmypdf", "tesseract", "pamtotiff", "tiffcp", "tiff2pdf", "pdfimages",
                                    "pdftotext", "qpdf", "mutool"}) {
            if (!kalo_test::have_program(program)) {
                missing_ = std::string(program) + " is not installed";
                return;
            }
        }
        if (!sh("tesseract --list-langs | grep -qx eng")) {
            missing_ = "tesseract has no English data (tesseract-ocr-eng)";
            return;
        }
        const std::optional<Bitmap> text = kalo_test::rendered_text_page(300);
        const std::optional<Bitmap> lookalikes =
            kalo_test::render_postscript(std::string(KALO_TEST_FIXTURES) + "/lookalikes.ps", 300);
        ASSERT_TRUE(text.has_value() && lookalikes.has_value());
        pages_ = {kalo_test::scan_like(*text, 11), kalo_test::scan_like(*lookalikes, 12)};
        std::string tiffs;
        for (size_t n = 0; n < pages_.size(); ++n) {
            const std::string name = "scan" + std::to_string(n);
            ASSERT_TRUE(kalo_test::write_file(path(name + ".pbm"), kalo_test::to_pbm(pages_[n])));
            ASSERT_TRUE(sh("cd " + dir_ + " && pamtotiff -g4 -xresolution 300 -yresolution 300 " + name + ".pbm > " +
                           name + ".tif"));
            tiffs += " " + name + ".tif";
        }
        ASSERT_TRUE(sh("cd " + dir_ + " && tiffcp" + tiffs + " scan.tif && tiff2pdf -o scan.pdf scan.tif"));
        // Stand-ins on PATH: an external JBIG2 encoder, which OCRmyPDF's own
        // optimizer would find and run, notes each call; pngquant, which
        // -O2 and -O3 ask for (there is no colour image for it), gives its
        // version.
        ASSERT_TRUE(sh("mkdir -p " + path("bin") + " && printf '%s\\n' '#!/bin/sh' 'echo \"$@\" >> " +
                       path("jbig2.calls") + "' 'echo jbig2enc 0.29' > " + path("bin/jbig2") +
                       " && printf '%s\\n' '#!/bin/sh' 'echo 2.17.0' > " + path("bin/pngquant") + " && chmod +x " +
                       path("bin/jbig2") + " " + path("bin/pngquant")));
    }

    void SetUp() override {
        if (!missing_.empty()) GTEST_SKIP() << missing_;
    }

    // Runs ocrmypdf on the scan with `options` (shell words), its temporary
    // files in the scratch folder and the stand-in encoder first on PATH.
    static ToolRun ocrmypdf(const std::string &options, const std::string &out) {
        const std::string env = "TMPDIR=" + quote(dir_) + " KALO_CALLS=" + quote(path("calls")) +
                                " PYTHONDONTWRITEBYTECODE=1 PATH=" + quote(path("bin")) + ":\"$PATH\" ";
        return kalo_test::run_keeping_stderr(env + "ocrmypdf --jobs 1 " + options + " " + quote(path("scan.pdf")) +
                                                 " " + quote(path(out)),
                                             path("ocrmypdf.err"));
    }

    static std::string plugin(const std::string &tool) {
        return "--plugin " + quote(KALO_OCRMYPDF_PLUGIN) + " --kalo-jbig2 " + quote(tool);
    }

    // A shell command's standard output.
    static std::string output_of(const std::string &command) {
        if (!sh(command + " > " + quote(path("output")))) return "(failed: " + command + ")";
        const std::vector<uint8_t> text = kalo_test::read_file(path("output"));
        return std::string(text.begin(), text.end());
    }

    // The encodings of a PDF's images, as pdfimages lists them.
    static std::vector<std::string> encodings(const std::string &pdf) {
        std::istringstream lines(output_of("pdfimages -list " + quote(path(pdf))));
        std::vector<std::string> out;
        std::string line;
        for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
        }
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::vector<std::string> w;
            for (std::string word; words >> word;) w.push_back(word);
            if (w.size() > 8) out.push_back(w[8]);
        }
        return out;
    }

    // Every page of `pdf` shows its scanned image exactly: its image as
    // poppler decodes it, and the page as MuPDF, Ghostscript and pdf.js
    // (where it is installed) draw it.
    static void expect_scanned_pixels(const std::string &pdf) {
        ASSERT_TRUE(sh("pdfimages " + quote(path(pdf)) + " " + quote(path(pdf + ".image"))));
        for (size_t n = 0; n < pages_.size(); ++n) {
            SCOPED_TRACE("page " + std::to_string(n + 1));
            char name[32];
            std::snprintf(name, sizeof name, ".image-%03zu.pbm", n);
            const std::optional<Bitmap> image = kalo_test::parse_pbm(kalo_test::read_file(path(pdf + name)));
            ASSERT_TRUE(image.has_value());
            EXPECT_TRUE(*image == pages_[n]) << "poppler's image";
            std::vector<std::string> renderers = {"mutool", "gs"};
            if (!kalo_test::pdfjs_dir().empty()) renderers.push_back("pdfjs");
            for (const std::string &renderer : renderers) {
                const std::optional<Bitmap> shown =
                    kalo_test::render_pdf(renderer, path(pdf), 300, static_cast<uint32_t>(n + 1));
                ASSERT_TRUE(shown.has_value()) << renderer;
                EXPECT_TRUE(*shown == pages_[n]) << renderer;
            }
        }
    }

    static inline std::string missing_;
    static inline std::vector<Bitmap> pages_;
};

// The plugin's file against OCRmyPDF's own -O1: still PDF/A, the same text
// layer, every image JBIG2 and exact, qpdf's check clean, fewer bytes; and
// the stand-in encoder never called.
TEST_F(Ocrmypdf, PluginMakesExactJbig2SmallerThanOwnOptimizer) {
    const ToolRun own = kalo_test::run_keeping_stderr("TMPDIR=" + quote(dir_) + " ocrmypdf --jobs 1 -O1 " +
                                                          quote(path("scan.pdf")) + " " + quote(path("own.pdf")),
                                                      path("own.err"));
    ASSERT_EQ(own.status, 0) << own.err;
    const ToolRun ours = ocrmypdf("-O1 " + plugin(KALO_TOOL), "ours.pdf");
    ASSERT_EQ(ours.status, 0) << ours.err;
    EXPECT_EQ(ours.err.find("kalo-jbig2 failed"), std::string::npos) << ours.err;
    // OCRmyPDF's own check of the file it hands out: its PDF/A metadata kept.
    EXPECT_NE(ours.err.find("Output file is a PDF/A-2B (as expected)"), std::string::npos) << ours.err;
    EXPECT_FALSE(std::filesystem::exists(path("jbig2.calls"))) << output_of("cat " + quote(path("jbig2.calls")));

    const std::string text = output_of("pdftotext " + quote(path("ours.pdf")) + " -");
    for (const char *word : {"Archiving", "scanned", "documents", "quick", "brown", "fox"})
        EXPECT_NE(text.find(word), std::string::npos) << word << " in\n" << text;
    EXPECT_EQ(text, output_of("pdftotext " + quote(path("own.pdf")) + " -"));

    EXPECT_EQ(encodings("ours.pdf"), std::vector<std::string>(pages_.size(), "jbig2"));
    expect_scanned_pixels("ours.pdf");
    EXPECT_TRUE(sh("qpdf --check " + quote(path("ours.pdf"))))
        << output_of("qpdf --check " + quote(path("ours.pdf")));
    const auto own_bytes = std::filesystem::file_size(path("own.pdf"));
    const auto our_bytes = std::filesystem::file_size(path("ours.pdf"));
    EXPECT_LT(our_bytes, own_bytes);
    std::printf("ocrmypdf -O1: %ju bytes; with the plugin: %ju bytes (scan: %ju)\n", uintmax_t{own_bytes},
                uintmax_t{our_bytes}, uintmax_t{std::filesystem::file_size(path("scan.pdf"))});
}

// OCRmyPDF's JBIG2 options, --jobs and -v reach the tool as its own; a tool that fails,
// or writes what is not a PDF, leaves OCRmyPDF's own result with a
// warning; with optimization off the tool is not run. The stand-in tool
// notes its arguments; OCR is skipped (no time for tesseract) to keep it
// quick.
TEST_F(Ocrmypdf, OptionsReachTheToolAndItsFailureKeepsOwnResult) {
    ASSERT_TRUE(sh("printf '%s\\n' '#!/bin/sh' 'echo \"$@\" >> \"$KALO_CALLS\"' 'exit 3' > " + path("fails") +
                   " && printf '%s\\n' '#!/bin/sh' 'echo \"$@\" >> \"$KALO_CALLS\"' "
                   "'while [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=$2; shift; done' "
                   "'echo not a PDF > \"$out\"' > " +
                   path("writes_junk") + " && chmod +x " + path("fails") + " " + path("writes_junk")));
    struct Case {
        std::string options, tool;
        std::optional<std::string> arguments;  // the tool's, past its input and output; none: not run
    };
    const Case cases[] = {
        {"-O1", "fails", "-j 1"},
        {"-O1 --jbig2-lossy", "writes_junk", "-j 1 --lossy"},
        {"-O1 --jbig2-page-group-size 4", "fails", "-j 1 --group 4"},
        {"-O3 --jbig2-lossy --jbig2-page-group-size 2", "writes_junk", "-j 1 --lossy --group 2"},
        {"-O1 -v1", "fails", "-j 1 -v"},
        {"-O0", "fails", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options + " " + c.tool);
        std::filesystem::remove(path("calls"));
        std::filesystem::remove(path("jbig2.calls"));
        const ToolRun run =
            ocrmypdf("--tesseract-timeout 0 " + c.options + " " + plugin(path(c.tool)) + " --output-type pdf",
                     "kept.pdf");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(std::filesystem::exists(path("jbig2.calls")));
        if (c.arguments) {
            std::string called = output_of("cat " + quote(path("calls")));
            EXPECT_EQ(std::count(called.begin(), called.end(), '\n'), 1) << called;
            std::istringstream words(called);
            std::string input, dash_o, output, rest, word;
            words >> input >> dash_o >> output;
            while (words >> word) rest += (rest.empty() ? "" : " ") + word;
            EXPECT_EQ(dash_o, "-o");
            EXPECT_EQ(rest, *c.arguments);
            EXPECT_NE(run.err.find("kalo-jbig2 failed"), std::string::npos) << run.err;
        } else {
            EXPECT_FALSE(std::filesystem::exists(path("calls")));
        }
        EXPECT_EQ(encodings("kept.pdf"), std::vector<std::string>(pages_.size(), "ccitt"));
        EXPECT_TRUE(sh("qpdf --check " + quote(path("kept.pdf"))));
        expect_scanned_pixels("kept.pdf");
    }
}

// A tool named that is not there is a usage error, before any work.
TEST_F(Ocrmypdf, MissingNamedToolIsRefused) {
    const ToolRun run = ocrmypdf(plugin(path("no-such-tool")), "none.pdf");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("no-such-tool"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(path("none.pdf")));
}

}  // namespace
