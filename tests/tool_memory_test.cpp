// The tool short of memory, stopped by a signal, or failing midway: it
// ends with an exit code and one line, and leaves no file it made behind.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "tool_fixture.h"

extern char **environ;

namespace {

using kalo_test::Bitmap;
using kalo_test::ToolRun;

// The names in `dir`, hidden ones too, sorted.
std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder holding `inputs` (name, bytes), under the suite's folder.
std::string folder_with(const std::string &dir, const std::vector<std::pair<std::string, std::vector<uint8_t>>> &inputs) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (const auto &[name, bytes] : inputs) EXPECT_TRUE(kalo_test::write_file(dir + "/" + name, bytes));
    return dir;
}

// `count` pages of glyphs, one after another in one netpbm file.
std::vector<uint8_t> multi_page_pbm(uint32_t width, uint32_t height, uint32_t count) {
    std::vector<uint8_t> pbm;
    for (uint32_t k = 0; k < count; ++k) {
        const std::vector<uint8_t> page = kalo_test::to_pbm(kalo_test::glyph_page(width, height, 11 + k));
        pbm.insert(pbm.end(), page.begin(), page.end());
    }
    return pbm;
}

// The tool run by the shell after `setup` (a ulimit), standard error kept
// in `err`.
ToolRun shell_run(const std::string &setup, const std::string &args, const std::string &err) {
    const int raw = std::system((setup + "; exec " + KALO_TOOL + " " + args + " 2>" + err).c_str());
    const std::vector<uint8_t> text = kalo_test::read_file(err);
    return ToolRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(text.begin(), text.end())};
}

// The lines of standard error but the --lossy warning.
std::vector<std::string> message_lines(const std::string &err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("kalo-jbig2: warning:", 0) != 0) lines.push_back(line);
    return lines;
}

}  // namespace

namespace kalo_test {

// Under address-space caps from what a page needs to what every worker
// needs, with one worker and many, lossless, lossy and unshared, on many
// pages and on one large one: every run ends with success or 4 and one
// line saying so, never a signal (an exception out of a thread, a null
// used), a bad input's 3 or an unwritable output's 5, and leaves nothing.
TEST_F(Tool, OutOfMemoryEndsInExitFourAndOneLine) {
#ifdef KALO_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the caps allow";
#else
    const std::string dir = folder_with(path("capped"), {{"pages.pbm", multi_page_pbm(1200, 1600, 20)},
                                                         {"large.pbm", to_pbm(glyph_page(5000, 6600, 5))}});
    size_t failed = 0, succeeded = 0;
    for (const char *input : {"pages.pbm", "large.pbm"})
        for (const char *mode : {"", "--lossy ", "--no-share "})
            for (const int jobs : {15, 1})
                for (int cap_mb = 60; cap_mb <= 200; cap_mb += 35) {
                    SCOPED_TRACE(std::string(input) + " " + mode + "-j " + std::to_string(jobs) + " under " +
                                 std::to_string(cap_mb) + " MB");
                    const ToolRun run = shell_run("ulimit -v " + std::to_string(cap_mb * 1024),
                                                  "-j " + std::to_string(jobs) + " " + mode + dir + "/" + input +
                                                      " -o " + dir + "/out.pdf",
                                                  path("capped.err"));
                    ASSERT_TRUE(run.status == 0 || run.status == 4) << run.status << "\n" << run.err;
                    const std::vector<std::string> lines = message_lines(run.err);
                    if (run.status == 0) {
                        ++succeeded;
                        EXPECT_TRUE(lines.empty()) << run.err;
                        std::filesystem::remove(dir + "/out.pdf");
                    } else {
                        ++failed;
                        ASSERT_EQ(lines.size(), 1u) << run.err;
                        EXPECT_NE(lines[0].find("out of memory"), std::string::npos) << run.err;
                    }
                    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"large.pbm", "pages.pbm"}));
                }
    // The caps span both ends.
    EXPECT_GT(failed, 0u);
    EXPECT_GT(succeeded, 0u);
#endif
}

}  // namespace kalo_test
