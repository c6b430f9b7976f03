// SPDX-License-Identifier: BSD-2-Clause
// The command line: every form of every option, values missing, inputs
// named like options, and an environment planted with option-like strings,
// which the parser must never read as arguments.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pages.h"
#include "tool_fixture.h"

namespace {

using kalo_test::Tool;
using kalo_test::ToolRun;

// Runs the tool inside the scratch folder with `environment` (assignments)
// as its whole environment, PATH apart.
ToolRun tool_in(const std::string &dir, const std::string &environment, const std::string &args) {
    const std::string err = dir + "/options-stderr";
    return kalo_test::run_keeping_stderr(
        "cd '" + dir + "' && env -i " + environment + " PATH=\"$PATH\" " + KALO_TOOL + " " + args, err);
}

// The PDFs in the scratch folder, by name.
std::vector<std::string> pdfs(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".pdf") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ToolOptions : public Tool {
protected:
    // A folder of its own with the page as in.pbm and as a file named like
    // an option.
    void SetUp() override {
        dir = path("options-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(kalo_test::write_file(dir + "/in.pbm", kalo_test::to_pbm(noise_)));
        ASSERT_TRUE(kalo_test::write_file(dir + "/-v.pbm", kalo_test::to_pbm(noise_)));
    }
    std::string dir;
};

TEST_F(ToolOptions, EveryFormWritesTheNamedOutputOnly) {
    struct Case {
        const char *args;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"in.pbm -o out.pdf", {"out.pdf"}},
        {"in.pbm -oout.pdf", {"out.pdf"}},
        {"in.pbm --output=out.pdf", {"out.pdf"}},
        {"in.pbm --output out.pdf", {"out.pdf"}},
        {"-o out.pdf in.pbm", {"out.pdf"}},
        {"-j4 -qv in.pbm -o out.pdf", {"out.pdf"}},
        {"--jobs=2 --lossy=80 in.pbm -o out.pdf", {"out.pdf"}},
        {"--lossy -q in.pbm -o out.pdf", {"out.pdf"}},
        {"-o page1=a.pdf in.pbm", {"page1=a.pdf"}},
        {"-o out.pdf -- -v.pbm", {"out.pdf"}},
        {"-o out.pdf -- in.pbm -v.pbm", {"out.pdf"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        for (const std::string &name : pdfs(dir)) std::filesystem::remove(dir + "/" + name);
        // POSIXLY_CORRECT stops most parsers at the first input.
        const ToolRun run = tool_in(dir, "POSIXLY_CORRECT=1", c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(pdfs(dir), c.written);
    }
    // -q silences the lossy notice; alone, the notice is the one line.
    EXPECT_EQ(tool_in(dir, "", "--lossy -q in.pbm -o out.pdf").err, "");
    const ToolRun lossy = tool_in(dir, "", "--lossy in.pbm -o out.pdf");
    EXPECT_NE(lossy.err.find("no longer the scanned pixels"), std::string::npos);
    // Two pages: the file named like an option is read as a page.
    ASSERT_EQ(tool_in(dir, "", "-o two.pdf -- in.pbm -v.pbm").status, 0);
    EXPECT_TRUE(kalo_test::run("test \"$(qpdf --show-npages '" + dir + "/two.pdf')\" = 2"));
}

// A value that is missing, even as the last argument, is a usage error;
// the strings after the arguments in memory (the environment) are never
// read as one. The planted SHELL names a file the old parser overwrote.
TEST_F(ToolOptions, MissingValuesAreUsageErrorsWhateverTheEnvironment) {
    ASSERT_TRUE(kalo_test::write_file(dir + "/victim.pdf", {'k', 'e', 'e', 'p'}));
    const std::string planted = "SHELL=victim.pdf OUTPUT=victim.pdf X=-ovictim.pdf Y=--output=victim.pdf";
    struct Case {
        const char *args;
        const char *message;
    };
    const Case cases[] = {
        {"--pdf in.pbm -o", "-o needs a value"},
        {"--pdf in.pbm --output", "--output needs a value"},
        {"in.pbm -o out.pdf --dpi", "--dpi needs a value"},
        {"in.pbm -o out.pdf -j", "-j needs a value"},
        {"in.pbm -o out.pdf --group", "--group needs a value"},
        {"in.pbm -o out.pdf --lossy 80", "--lossy=80"},
        {"in.pbm -o out.pdf --lossy=", "--lossy=Q needs a quality"},
        {"in.pbm -o out.pdf --lossy=x", "--lossy=Q needs a quality"},
        {"in.pbm -o out.pdf -j 0", "-j needs a number"},
        {"in.pbm -o out.pdf -x", "unknown option -x"},
        {"in.pbm -o out.pdf --nonsense", "unknown option --nonsense"},
        {"in.pbm -o out.pdf --nonsense=1", "unknown option --nonsense"},
        {"in.pbm -o out.pdf --generic=1", "--generic"},
        {"in.pbm -o out.pdf -j 2 --jobs 2", "given twice"},
        {"in.pbm -o out.pdf -o other.pdf", "given twice"},
        {"in.pbm -o ''", "-o needs a file name"},
        {"--pdf in.pbm -o --lossy", "-o needs a file name, not --lossy"},
        {"in.pbm -o=x.pdf", "-o needs a file name, not =x.pdf"},
        {"--pdf victim.pdf -o victim.pdf", "is also an input"},
        {"-o out.pdf", "no input"},
        {"-o out.pdf --", "no input"},
        {"in.pbm --", "no output"},
        {"-- in.pbm -o out.pdf", "no output"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun run = tool_in(dir, planted, c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(pdfs(dir), std::vector<std::string>{"victim.pdf"});
        EXPECT_EQ(kalo_test::read_file(dir + "/victim.pdf"), std::vector<uint8_t>({'k', 'e', 'e', 'p'}));
    }
}

// --help fits a terminal of 80 columns and shows how the tool is used.
TEST_F(ToolOptions, HelpFitsEightyColumns) {
    ASSERT_EQ(tool_in(dir, "", "--help > help.txt").status, 0);
    const std::vector<uint8_t> bytes = kalo_test::read_file(dir + "/help.txt");
    const std::string help(bytes.begin(), bytes.end());
    EXPECT_NE(help.find("Examples:"), std::string::npos);
    EXPECT_NE(help.find("lossless"), std::string::npos);
    size_t start = 0;
    for (size_t end = help.find('\n'); end != std::string::npos; start = end + 1, end = help.find('\n', start))
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
}

// On a terminal a run of several pages leaves one summary line (pages,
// bytes in and out, time), which -q silences; off a terminal there is none.
TEST_F(ToolOptions, ASummaryLineStaysOnATerminal) {
    if (!kalo_test::run("cd '" + dir + "' && script -qec true typescript >/dev/null 2>&1"))
        GTEST_SKIP() << "script(1), which makes the terminal, cannot open one here";
    auto on_terminal = [&](const std::string &args) {
        const std::string typescript = dir + "/typescript";
        std::filesystem::remove(typescript);
        const std::string command = std::string(KALO_TOOL) + " " + args;
        // script -e exits with the tool's status, which a failing run sets.
        kalo_test::run("cd '" + dir + "' && script -qec '" + command + "' typescript >/dev/null 2>&1");
        const std::vector<uint8_t> bytes = kalo_test::read_file(typescript);
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string shown = on_terminal("in.pbm in.pbm -o two.pdf");
    EXPECT_NE(shown.find("kalo-jbig2: 2 pages, "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" in, "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" out, "), std::string::npos) << shown;
    EXPECT_EQ(on_terminal("-q in.pbm in.pbm -o two.pdf").find("pages,"), std::string::npos);
    EXPECT_EQ(on_terminal("in.pbm -o one.pdf").find("pages,"), std::string::npos);
    EXPECT_EQ(tool_in(dir, "", "in.pbm in.pbm -o two.pdf").err, "");
    // A page that fails to decode after pages written: its message starts
    // a line of its own, not the progress line's end.
    ASSERT_TRUE(kalo_test::run("cd '" + dir + "' && pnmtopng in.pbm > good.png && head -c 200 good.png > bad.png"));
    const std::string failed = on_terminal("-j 1 in.pbm in.pbm in.pbm bad.png -o failed.pdf");
    const size_t message = failed.find("kalo-jbig2: bad.png");
    ASSERT_NE(message, std::string::npos) << failed;
    EXPECT_TRUE(message == 0 || failed[message - 1] == '\n') << failed;
}

}  // namespace
