// SPDX-License-Identifier: BSD-2-Clause
// The tool's tests share one scratch folder, one rendered text page and one
// noise page, and run the tool as a shell command with its standard error
// kept.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pages.h"

#ifndef KALO_TOOL
#  error "KALO_TOOL must name the kalo-jbig2 binary"
#endif

namespace kalo_test {

struct ToolRun {
    int status = -1;  // the exit code, or -1 when the tool died of a signal
    std::string err;
};

inline std::string quote(const std::string &s) { return "'" + s + "'"; }

// Runs the shell line `command` with its standard error sent to the file
// `err` and kept.
inline ToolRun run_keeping_stderr(const std::string &command, const std::string &err) {
    const int raw = std::system((command + " 2>" + quote(err)).c_str());
    const std::vector<uint8_t> text = read_file(err);
    return ToolRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(text.begin(), text.end())};
}

class Tool : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = kalo_test::temp_dir();
        const std::optional<Bitmap> text = kalo_test::rendered_text_page(150);
        ASSERT_TRUE(text.has_value()) << "Ghostscript renders the sample page";
        text_ = *text;
        ASSERT_TRUE(kalo_test::write_file(path("text.pbm"), kalo_test::to_pbm(text_)));
        noise_ = kalo_test::noise_page(301, 97, 0.4, 3);
        ASSERT_TRUE(kalo_test::write_file(path("noise.pbm"), kalo_test::to_pbm(noise_)));
    }

    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    static std::string path(const std::string &name) { return dir_ + "/" + name; }

    // Runs the tool with `args` (shell words); standard error is kept.
    static ToolRun tool(const std::string &args) {
        return run_keeping_stderr(std::string(KALO_TOOL) + " " + args, path("stderr"));
    }

    // A shell command whose own output is dropped (its redirections hold).
    static bool sh(const std::string &command) { return kalo_test::run("{ " + command + "; } >/dev/null 2>&1"); }

    static inline std::string dir_;
    static inline Bitmap text_, noise_;
};

}  // namespace kalo_test
