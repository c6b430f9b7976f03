// What the user asked for on the command line.
#pragma once

#include <cstdint>
#include <string>

namespace kalo_tool {

enum class Mode { kNone, kGeneric, kSymbol, kLossy };  // the last two: symbol mode

struct Options {
    Mode mode = Mode::kNone;
    uint32_t quality = 255;  // symbol mode: 255 lossless, below it lossy
    bool embedded = false;  // page segments without the file header and end segments
    uint32_t dpi = 0;       // 0: unknown, written as 0 into the page information
    std::string input;
    std::string output;
};

// Parses argv; on a usage error returns false with the message in `error`.
bool parse_command_line(int argc, char **argv, Options *options, std::string *error);

const char *usage_text();

}  // namespace kalo_tool
