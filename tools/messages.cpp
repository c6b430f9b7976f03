// SPDX-License-Identifier: BSD-2-Clause
#include "messages.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

namespace kalo_tool {

namespace {

std::FILE *open_messages() {
    // The lowest number asked for is 3, so the copy cannot land on descriptors 0 to 2 even if one
    // of them is closed.
    const int fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    std::FILE *stream = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (stream == nullptr) {
        if (fd >= 0) close(fd);
        return stderr;
    }
    std::setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

// Several workers decode at once: the first to start silences descriptor 2,
// the last to finish gives it back.
struct Silence {
    std::mutex mutex;
    int users = 0;
    int saved = -1;
};

Silence &silence() {
    static Silence state;
    return state;
}

}  // namespace

bool says_out_of_memory(const std::string &reason) {
    static constexpr char kEnd[] = "out of memory";
    const size_t n = sizeof kEnd - 1;
    // The length test comes first because compare() throws when its start is past the end; "page
    // 2: out of memory" matches, "out of memory (page 2)" does not.
    return reason.size() >= n && reason.compare(reason.size() - n, n, kEnd) == 0;
}

std::FILE *messages() {
    static std::FILE *const stream = open_messages();
    return stream;
}

QuietStandardError::QuietStandardError() {
    messages();  // its descriptor taken before descriptor 2 ever moves
    Silence &s = silence();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (s.users++ != 0) return;
    std::fflush(stderr);
    s.saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Without a saved copy descriptor 2 could not be given back, so it is then left as it is.
    if (s.saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
}

QuietStandardError::~QuietStandardError() {
    Silence &s = silence();
    const std::lock_guard<std::mutex> lock(s.mutex);
    // With three guards alive the count goes 3, 2, 1, 0, and the restore happens only at 0.
    if (--s.users != 0 || s.saved < 0) return;
    std::fflush(stderr);
    dup2(s.saved, STDERR_FILENO);
    close(s.saved);
    s.saved = -1;
}

}  // namespace kalo_tool
