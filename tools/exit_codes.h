// SPDX-License-Identifier: BSD-2-Clause
// The tool's exit codes, as the manual page and --help document them.
#pragma once

namespace kalo_tool {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;   // the command line is wrong
constexpr int kExitInput = 3;   // an input cannot be read or is not an image the tool reads
constexpr int kExitEncode = 4;  // the encoder failed on a page (memory, page too large)
constexpr int kExitOutput = 5;  // the output cannot be written

}  // namespace kalo_tool
