// SPDX-License-Identifier: BSD-2-Clause
// The tool's own messages (errors, warnings, progress, -v lines) go to
// standard error as it was when the tool started, through a descriptor of
// their own: while a worker decodes an image, descriptor 2 is pointed at
// /dev/null to silence what the image libraries print by themselves.
#pragma once

#include <cstdio>
#include <string>

namespace kalo_tool {

// The stream for the tool's messages; unbuffered, as standard error is.
std::FILE *messages();

// Whether a failure's reason is the want of memory: it ends in "out of
// memory" (exit code 4, not a bad input's 3).
bool says_out_of_memory(const std::string &reason);

// While one of these lives in any thread, descriptor 2 goes to /dev/null.
class QuietStandardError {
public:
    QuietStandardError();
    ~QuietStandardError();
    QuietStandardError(const QuietStandardError &) = delete;
    QuietStandardError &operator=(const QuietStandardError &) = delete;
};

}  // namespace kalo_tool
