// SPDX-License-Identifier: BSD-2-Clause
// The tool short of memory, stopped by a signal, or failing midway: it
// ends with an exit code and one line, and leaves no file it made behind.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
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
std::string folder_with(const std::string &dir,
                        const std::vector<std::pair<std::string, std::vector<uint8_t>>> &inputs) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (const auto &[name, bytes] : inputs) EXPECT_TRUE(kalo_test::write_file(dir + "/" + name, bytes));
    return dir;
}

// Dense made-up print, heavier on the matcher than real text: lines 40
// pixels apart of 40 shapes of 10-22 by 18-30 pixels, each pixel inked at
// odds of 0.45, set 2 to 12 pixels apart.
Bitmap dense_print(uint32_t width, uint32_t height, uint32_t seed) {
    std::mt19937 glyph_random(7);
    std::vector<Bitmap> glyphs;
    for (int g = 0; g < 40; ++g) {
        Bitmap glyph(10 + glyph_random() % 13, 18 + glyph_random() % 13);
        for (uint32_t y = 0; y < glyph.height; ++y)
            for (uint32_t x = 0; x < glyph.width; ++x)
                if (glyph_random() % 100 < 45) glyph.set(x, y);
        glyphs.push_back(glyph);
    }
    std::mt19937 random(seed);
    Bitmap page(width, height);
    for (uint32_t y = 100; y + 120 < height; y += 40)
        for (uint32_t x = 100; x + 140 < width;) {
            const Bitmap &glyph = glyphs[random() % glyphs.size()];
            for (uint32_t gy = 0; gy < glyph.height; ++gy)
                for (uint32_t gx = 0; gx < glyph.width; ++gx)
                    if (glyph.get(gx, gy)) page.set(x + gx, y + gy);
            x += glyph.width + 2 + random() % 11;
        }
    return page;
}

// `count` pages of dense print, one after another in one netpbm file.
std::vector<uint8_t> multi_page_pbm(uint32_t width, uint32_t height, uint32_t count) {
    std::vector<uint8_t> pbm;
    for (uint32_t k = 0; k < count; ++k) {
        const std::vector<uint8_t> page = kalo_test::to_pbm(dense_print(width, height, 11 + k));
        pbm.insert(pbm.end(), page.begin(), page.end());
    }
    return pbm;
}

// The tool run by the shell after `setup` (a ulimit), standard error kept
// in `err`.
ToolRun shell_run(const std::string &setup, const std::string &args, const std::string &err) {
    return kalo_test::run_keeping_stderr(setup + "; exec " + KALO_TOOL + " " + args, err);
}

// The tool started with `args`, the three signals at their defaults
// whatever the test's own are; its pid, or -1.
pid_t spawn_tool(const std::vector<std::string> &args, const std::string &err) {
    std::vector<char *> argv;
    std::string tool = KALO_TOOL;
    argv.push_back(tool.data());
    std::vector<std::string> copies = args;
    for (std::string &arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_init(&attributes);
    sigset_t signals, none;
    sigemptyset(&signals);
    sigemptyset(&none);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, sig);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    return pid;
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

// Under address-space caps from less than a page needs to what every
// worker needs, with one worker and many, lossless, lossy and unshared, on many
// pages and on one large one: every run ends with success or 4 and one
// line saying so, never a signal (an exception out of a thread, a null
// used), a bad input's 3 or an unwritable output's 5, and leaves nothing.
TEST_F(Tool, OutOfMemoryEndsInExitFourAndOneLine) {
#ifdef KALO_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the caps allow";
#else
    const std::string dir = folder_with(path("capped"), {{"pages.pbm", multi_page_pbm(1200, 1600, 20)},
                                                         {"large.pbm", to_pbm(dense_print(5000, 6600, 5))}});
    // Near a cap, every allocation of a thread whose malloc arena is full
    // first fails to map a new one: runs that succeed crawl, 20 s instead
    // of 1. With one arena the table runs in well under a minute; the same
    // code paths fail, at other allocations.
    static constexpr char kOneArena[] = "MALLOC_ARENA_MAX=1";
    size_t failed = 0, succeeded = 0;
    for (const char *input : {"pages.pbm", "large.pbm"})
        for (const char *mode : {"", "--lossy ", "--no-share "})
            for (const int jobs : {15, 1})
                for (const int cap_mb : {40, 70, 110, 160}) {
                    SCOPED_TRACE(std::string(input) + " " + mode + "-j " + std::to_string(jobs) + " under " +
                                 std::to_string(cap_mb) + " MB");
                    const ToolRun run =
                        shell_run("ulimit -v " + std::to_string(cap_mb * 1024) + "; export " + kOneArena,
                                  "-j " + std::to_string(jobs) + " " + mode + dir + "/" + input + " -o " + dir +
                                      "/out.pdf",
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

    // Leptonica's readers (a PNG here) say only that they failed: short of
    // memory, that is still 4, never a corrupt file's 3.
    ASSERT_TRUE(sh("pnmtopng " + dir + "/large.pbm > " + dir + "/large.png"));
    for (const int jobs : {1, 4})
        for (int cap_mb = 36; cap_mb <= 80; cap_mb += 4) {
            SCOPED_TRACE("large.png -j " + std::to_string(jobs) + " under " + std::to_string(cap_mb) + " MB");
            const ToolRun run = shell_run("ulimit -v " + std::to_string(cap_mb * 1024),
                                          "-j " + std::to_string(jobs) + " " + dir + "/large.png " + dir +
                                              "/large.png -o " + dir + "/out.pdf",
                                          path("capped.err"));
            EXPECT_TRUE(run.status == 0 || run.status == 4) << run.status << "\n" << run.err;
            std::filesystem::remove(dir + "/out.pdf");
        }
#endif
}

// A signal once the output is under way (its temporary file there, or the
// second page of a set written): the tool dies of that signal, and nothing
// but the input is left.
TEST_F(Tool, SignalsLeaveOnlyTheInputs) {
    const std::vector<uint8_t> pages = multi_page_pbm(1200, 1600, 40);
    struct Case {
        int sig;
        const char *output;
        const char *waited;  // a name that shows the output under way
    };
    for (const Case &c : {Case{SIGINT, "out.pdf", ".out.pdf."}, Case{SIGTERM, "out.pdf", ".out.pdf."},
                          Case{SIGHUP, "out.pdf", ".out.pdf."}, Case{SIGTERM, "p-%d.jb2", "p-2.jb2"},
                          Case{SIGINT, "p-%d.jb2", "p-2.jb2"}}) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + " to " + c.output);
        const std::string dir = folder_with(path("signalled"), {{"pages.pbm", pages}});
        const pid_t pid =
            spawn_tool({"-q", "-j", "1", dir + "/pages.pbm", "-o", dir + "/" + c.output}, path("signalled.err"));
        ASSERT_GT(pid, 0);
        bool under_way = false;
        int status = 0;
        bool ended = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!under_way && !ended && std::chrono::steady_clock::now() < deadline) {
            for (const std::string &name : names_in(dir))
                if (name.rfind(c.waited, 0) == 0) under_way = true;
            if (!under_way) {
                ended = waitpid(pid, &status, WNOHANG) == pid;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        if (!ended) {
            kill(pid, c.sig);
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
        }
        ASSERT_TRUE(under_way) << "the run ended before the output was under way";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"pages.pbm"});
    }
}

// A target name as long as the folder allows, 255 bytes: the temporary
// file beside it is cut short to fit, and the output is whole.
TEST_F(Tool, LongestTargetNamesAreWritten) {
    const std::string dir = folder_with(path("long"), {});
    for (const size_t length : {247u, 248u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".pdf";
        const ToolRun run = tool(path("text.pbm") + " -o " + dir + "/" + name);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<uint8_t> pdf = read_file(dir + "/" + name);
        EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + std::min<size_t>(pdf.size(), 5)), "%PDF-");
        EXPECT_EQ(names_in(dir), std::vector<std::string>{name});
        std::filesystem::remove(dir + "/" + name);
    }
    // A UTF-8 name cut inside no character: two bytes each, 254 in all.
    std::string name;
    for (int k = 0; k < 125; ++k) name += "\xC3\xA9";
    name += ".pdf";
    const ToolRun run = tool(path("text.pbm") + " -o " + quote(dir + "/" + name));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(names_in(dir), std::vector<std::string>{name});
}

// A set of one file per page that fails at its third input (decoded
// corrupt, after the first two pages were written): the pages this run
// wrote go, the message says so, and a file the run did not write stays.
TEST_F(Tool, AFailedSetTakesBackItsPages) {
    std::vector<uint8_t> truncated_png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0,  0, 0, 13, 'I', 'H', 'D',
                                          'R',  0,   0,   0,   64,   0,    0,    0,    64, 8, 0, 0,  0,   0};
    uint32_t crc = 0xFFFFFFFFu;  // over the chunk's type and data
    for (size_t i = 12; i < truncated_png.size(); ++i) {
        crc ^= truncated_png[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc = ~crc;
    for (int shift = 24; shift >= 0; shift -= 8) truncated_png.push_back(static_cast<uint8_t>(crc >> shift));
    truncated_png.insert(truncated_png.end(), {0, 0, 0, 2, 'I', 'D', 'A', 'T', 0x78, 0x9C});
    const std::vector<uint8_t> page = to_pbm(glyph_page(300, 200, 3));
    const std::string dir = folder_with(path("set"), {{"1.pbm", page},
                                                      {"2.pbm", page},
                                                      {"3.png", truncated_png},
                                                      {"4.pbm", page},
                                                      {"5.pbm", page},
                                                      {"p-9.jb2", {'o', 'l', 'd'}}});
    const ToolRun run = tool("-j 1 " + dir + "/1.pbm " + dir + "/2.pbm " + dir + "/3.png " + dir + "/4.pbm " + dir +
                             "/5.pbm -o " + dir + "/p-%d.jb2");
    EXPECT_EQ(run.status, 3) << run.err;
    const std::vector<std::string> lines = message_lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find("3.png"), std::string::npos) << run.err;
    EXPECT_NE(lines[0].find("the 2 pages written before it are removed"), std::string::npos) << run.err;
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"1.pbm", "2.pbm", "3.png", "4.pbm", "5.pbm", "p-9.jb2"}));
}

}  // namespace kalo_test
