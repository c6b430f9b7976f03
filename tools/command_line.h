// SPDX-License-Identifier: BSD-2-Clause
// What the user asked for on the command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pixel_limit.h"

namespace kalo_tool {

enum class Mode {
    kLossless,  // default: the smaller of one generic region and symbol mode at quality 255
    kGeneric,   // one generic region, lossless
    kSymbol,    // symbol mode at quality 255, lossless
    kLossy,     // symbol mode merging near-identical shapes
};

enum class Format { kFromName, kPdf, kJbig2 };

struct Options {
    Mode mode = Mode::kLossless;
    uint32_t quality = 255;  // symbol mode: 255 lossless, below it lossy
    Format format = Format::kFromName;
    bool embedded = false;   // raw page segments instead of a JBIG2 file
    uint32_t dpi = 0;        // 0: from the file, else 300
    uint32_t threshold = 0;  // 1..255 for a fixed level; 0: Otsu or --adaptive
    bool adaptive = false;
    uint32_t jobs = 0;                        // 0: one per core
    bool share = true;                        // several pages: one symbol dictionary for all
    uint32_t group = 0;                       // pages per shared dictionary; 0: the library's default
    uint32_t memory = 0;                      // MiB the pages in flight may take; 0: half of the machine's
    uint64_t max_pixels = kDefaultMaxPixels;  // a page above it is refused; 64 bits, beyond the table's
    bool quiet = false;
    bool verbose = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> inputs;  // "-" is standard input
    std::string output;               // "-" is standard output
};

// Parses argv; on a usage error returns false with the message in `error`.
bool parse_command_line(int argc, char **argv, Options *options, std::string *error);

const char *usage_text();

// The workers -j asks for: one per core by default.
size_t worker_count(const Options &options);

}  // namespace kalo_tool
