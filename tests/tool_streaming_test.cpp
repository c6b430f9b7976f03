// SPDX-License-Identifier: BSD-2-Clause
// A document is written a group at a time, as each group is coded: its
// first groups are out while later pages are still to be read, and a write
// that fails midway leaves no output file behind, only an exit code and a
// line.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "decoders.h"
#include "tool_fixture.h"

extern char **environ;

namespace {

using kalo_test::Bitmap;
using kalo_test::Tool;

// `command` run by the shell, not waited for; -1 where it cannot start.
pid_t spawn_shell(const std::string &command) {
    std::string shell = "/bin/sh", dash_c = "-c", line = command;
    char *argv[] = {shell.data(), dash_c.data(), line.data(), nullptr};
    pid_t pid = -1;
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// The bytes of the file in `dir` whose name starts with `prefix`, hidden
// ones too; none where there is no such file.
std::optional<uintmax_t> size_of(const std::string &dir, const std::string &prefix) {
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind(prefix, 0) == 0 && entry.is_regular_file())
            return entry.file_size();
    return std::nullopt;
}

std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Four pages in files and a fifth through a FIFO, in groups of two, one
// worker (which reads at most two pages ahead): the first group is written,
// to a pipe or to the temporary file, while the tool waits for the FIFO.
// Each output, once whole, shows every page exactly (jbig2dec without a
// warning, MuPDF, qpdf --check); a PDF has the same bytes on a pipe as in
// a file; a JBIG2 file's header counts its pages in a file, and says their
// number is unknown on a pipe. Standard output sent to a regular file is
// the file's bytes.
TEST_F(Tool, GroupsAreWrittenBeforeTheInputEnds) {
    const Bitmap *expected[] = {&text_, &noise_, &text_, &noise_, &text_};
    const std::vector<uint8_t> last = kalo_test::to_pbm(text_);
    const std::string inputs =
        path("text.pbm") + " " + path("noise.pbm") + " " + path("text.pbm") + " " + path("noise.pbm");
    struct Case {
        const char *name;
        const char *output;   // shell words
        const char *written;  // the name the output grows under
        bool pdf, counted;
    };
    const Case cases[] = {
        {"PDF to a pipe", "--pdf -o - 2> err; echo $? > status; } | cat > out.pdf", "out.pdf", true, false},
        {"PDF to a file", "-o out.pdf 2> err; echo $? > status; }", ".out.pdf.", true, false},
        {"JBIG2 to a pipe", "--jbig2 -o - 2> err; echo $? > status; } | cat > out.jb2", "out.jb2", false, false},
        {"JBIG2 to a file", "-o out.jb2 2> err; echo $? > status; }", ".out.jb2.", false, true},
    };
    std::vector<std::vector<uint8_t>> pdfs;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = path("streamed");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(sh("cd " + dir + " && mkfifo last.pbm"));
        const pid_t pid = spawn_shell("cd " + dir + " && { " + KALO_TOOL + " -q -j 1 --group 2 " + inputs +
                                      " last.pbm " + c.output);
        ASSERT_GT(pid, 0);
        // The first group, while the FIFO is not yet open for writing.
        bool ended = false;
        int status = 0;
        uintmax_t early = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (early < 1000 && !ended && std::chrono::steady_clock::now() < deadline) {
            early = size_of(dir, c.written).value_or(0);
            ended = waitpid(pid, &status, WNOHANG) == pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_GE(early, 1000u) << "nothing written before the last page came";
        // The last page: the FIFO opens once the tool waits on it.
        int fifo = -1;
        while (fifo < 0 && !ended && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(60)) {
            fifo = open((dir + "/last.pbm").c_str(), O_WRONLY | O_NONBLOCK);
            if (fifo < 0) {
                ended = waitpid(pid, &status, WNOHANG) == pid;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        if (fifo >= 0) {
            fcntl(fifo, F_SETFL, fcntl(fifo, F_GETFL) & ~O_NONBLOCK);
            EXPECT_EQ(write(fifo, last.data(), last.size()), static_cast<ssize_t>(last.size()));
            close(fifo);
        }
        if (!ended) ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const std::vector<uint8_t> code = kalo_test::read_file(dir + "/status");
        ASSERT_EQ(std::string(code.begin(), code.end()), "0\n");
        const std::vector<uint8_t> out = kalo_test::read_file(dir + (c.pdf ? "/out.pdf" : "/out.jb2"));
        if (c.pdf) {
            pdfs.push_back(out);
            EXPECT_TRUE(sh("qpdf --check " + dir + "/out.pdf"));
            for (uint32_t n = 1; n <= 5; ++n) {
                SCOPED_TRACE(n);
                const std::optional<Bitmap> shown = kalo_test::render_pdf("mutool", dir + "/out.pdf", 300, n);
                ASSERT_TRUE(shown.has_value());
                EXPECT_TRUE(*shown == *expected[n - 1]);
            }
            continue;
        }
        // T.88 7.4.2.1.2: flags bit 1, the number of pages unknown.
        ASSERT_GT(out.size(), 13u);
        EXPECT_EQ(out[8], c.counted ? 0x01 : 0x03);
        if (c.counted) EXPECT_EQ(out[12], 5);
        std::string messages;
        const std::vector<Bitmap> decoded = kalo_test::decode_jbig2_pages(out, &messages);
        EXPECT_EQ(messages, "");
        ASSERT_EQ(decoded.size(), 5u);
        for (size_t k = 0; k < 5; ++k) EXPECT_TRUE(decoded[k] == *expected[k]) << "page " << k + 1;
    }
    ASSERT_EQ(pdfs.size(), 2u);
    EXPECT_EQ(pdfs[0], pdfs[1]);

    const std::string all = inputs + " " + path("text.pbm");
    ASSERT_EQ(tool("-q -j 1 --group 2 " + all + " -o " + path("file.jb2")).status, 0);
    ASSERT_EQ(tool("-q -j 1 --group 2 " + all + " --jbig2 -o - > " + path("redirected.jb2")).status, 0);
    EXPECT_EQ(kalo_test::read_file(path("redirected.jb2")), kalo_test::read_file(path("file.jb2")));
}

// A file size limit (ulimit -f: 100 KB in blocks of 512 bytes, 200 KB in
// blocks of 1024) passed by the third of eight pages of 45 KB: the target
// keeps what it held, no temporary file stays, the exit code is 5 with one
// line naming the output. On standard output what was written stays, never
// ended as a whole PDF. A closed standard output is the same failure, at
// the first page.
TEST_F(Tool, AWriteThatFailsMidwayLeavesNoOutput) {
    std::string pages;
    for (uint32_t k = 0; k < 8; ++k) {
        const std::string name = "noise-" + std::to_string(k) + ".pbm";
        ASSERT_TRUE(kalo_test::write_file(path(name), kalo_test::to_pbm(kalo_test::noise_page(600, 600, 0.5, k))));
        pages += " " + path(name);
    }
    struct Case {
        const char *name;
        const char *output;  // shell words
        const char *target;  // the output's name, "" for none
        bool in_place;
    };
    const Case cases[] = {
        {"PDF file", "-o out.pdf", "out.pdf", false},
        {"JBIG2 file", "-o out.jb2", "out.jb2", false},
        {"PDF on standard output", "--pdf -o - > out.pdf", "out.pdf", true},
        {"JBIG2 on standard output", "--jbig2 -o - > out.jb2", "out.jb2", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = path("limited");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::vector<uint8_t> old = {'o', 'l', 'd', '\n'};
        ASSERT_TRUE(kalo_test::write_file(dir + "/" + c.target, old));
        const kalo_test::ToolRun run =
            kalo_test::run_keeping_stderr("cd " + dir + " && ulimit -f 200 && " + KALO_TOOL + " -j 2 --group 1" +
                                              pages + " " + c.output,
                                          path("limited.err"));
        EXPECT_EQ(run.status, 5) << run.err;
        EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(names_in(dir), std::vector<std::string>{c.target});  // no temporary file
        const std::vector<uint8_t> left = kalo_test::read_file(dir + "/" + c.target);
        if (!c.in_place) {
            EXPECT_EQ(left, old);
            continue;
        }
        EXPECT_GT(left.size(), 45000u);  // the groups written before the limit
        const std::string text(left.begin(), left.end());
        EXPECT_EQ(text.find("startxref"), std::string::npos);
    }
    const kalo_test::ToolRun closed = tool("--pdf" + pages + " -o - >&-");
    EXPECT_EQ(closed.status, 5) << closed.err;
    EXPECT_NE(closed.err.find("standard output: "), std::string::npos) << closed.err;
}

}  // namespace
