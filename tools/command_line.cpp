#include "command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

namespace kalo_tool {

namespace {

bool parse_number(const char *text, unsigned long low, unsigned long high, uint32_t *out) {
    if (*text < '0' || *text > '9') return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

// A count of pixels, which can pass 2^32; at most the 2^35 an addressable
// page can have.
bool parse_pixels(const char *text, uint64_t *out) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 1 || value > (1ull << 35)) return false;
    *out = value;
    return true;
}

// Options that take a value accept "--name VALUE" and "--name=VALUE".
struct ValueOption {
    const char *name;
    unsigned long low, high;
    uint32_t Options::*field;
    const char *error;
};

constexpr ValueOption kValueOptions[] = {
    {"--dpi", 1, 1000000, &Options::dpi, "--dpi needs a whole number from 1 to 1000000"},
    {"--threshold", 1, 255, &Options::threshold, "--threshold needs a level from 1 to 255"},
    {"--group", 1, 1000000, &Options::group, "--group needs a number of pages from 1 to 1000000"},
    {"-j", 1, 1024, &Options::jobs, "-j needs a number of workers from 1 to 1024"},
    {"--jobs", 1, 1024, &Options::jobs, "--jobs needs a number of workers from 1 to 1024"},
    {"--memory", 1, 1ul << 24, &Options::memory, "--memory needs a number of MiB from 1 to 16777216"},
};

// The option's value when `arg` is NAME=VALUE or NAME (value in the next
// argument); null when `arg` is not this option.
const char *value_of(const char *name, int argc, char **argv, int *i, bool *missing) {
    const char *arg = argv[*i];
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0) return nullptr;
    if (arg[n] == '=') return arg + n + 1;
    if (arg[n] != '\0') return nullptr;
    if (*i + 1 >= argc) {
        *missing = true;
        return nullptr;
    }
    return argv[++*i];
}

}  // namespace

const char *usage_text() {
    return "usage: kalo-jbig2 [options] INPUT... -o OUTPUT\n"
           "Encodes page images (PBM, PGM, PPM, PAM, PNG, TIFF, JPEG, BMP, GIF; - for standard\n"
           "input) as one PDF or as JBIG2. Several inputs, and every page of a multi-page\n"
           "file, become pages in order.\n"
           "\n"
           "Modes (lossless unless --lossy):\n"
           "  (default)      lossless: each page as one generic region and in symbol mode,\n"
           "                 whichever is smaller; decodes to the input pixel for pixel\n"
           "  --generic      lossless: one generic region per page\n"
           "  --symbol       lossless: repeated shapes coded once (symbol mode, quality 255)\n"
           "  --lossy[=Q]    LOSSY: shapes that are the same character up to edge noise share\n"
           "                 one symbol (quality Q 0..254, default 75: how much noise is\n"
           "                 forgiven), or one generic region where that is smaller; the\n"
           "                 decoded page is no longer the scanned pixels\n"
           "\n"
           "Output (-o OUTPUT, - for standard output):\n"
           "  OUTPUT.pdf     one PDF with every page\n"
           "  OUTPUT.jb2, OUTPUT.jbig2\n"
           "                 one JBIG2 file with every page; with %d in the name, one file\n"
           "                 per page instead, %d the page number (%% for a percent sign)\n"
           "  --pdf, --jbig2 the format when the name does not tell it\n"
           "  --embedded     with JBIG2: the raw page segments for embedding, no file header\n"
           "\n"
           "Documents of several pages share one symbol dictionary: a shape that recurs\n"
           "on several pages is coded once for all of them (losslessly too).\n"
           "  --no-share     every page with a dictionary of its own\n"
           "  --group N      a dictionary for every N pages, for documents too large for one\n"
           "\n"
           "Images:\n"
           "  --dpi N        resolution in dots per inch (default: from the file, else 300)\n"
           "  --threshold N  binarise gray and colour at level N (1..255) instead of Otsu's\n"
           "  --adaptive     binarise with a local threshold that follows uneven light and stains\n"
           "  --max-pixels N refuse pages of more than N pixels (default 1000000000)\n"
           "\n"
           "  -j N, --jobs N pages encoded at once (default: one per core)\n"
           "  --memory N     MiB the pages in flight may take together (default: half of the\n"
           "                 machine's memory); a page above it runs alone\n"
           "  -q, --quiet    no progress line\n"
           "  -v, --verbose  per page: mode, pixels, bytes and ratio\n"
           "  -h, --help     this text;  --version  the version\n"
           "\n"
           "Exit codes: 0 success, 2 usage, 3 unreadable input, 4 encoding failed,\n"
           "5 output cannot be written.\n";
}

size_t worker_count(const Options &options) {
    if (options.jobs != 0) return options.jobs;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores != 0 ? cores : 1;
}

bool parse_command_line(int argc, char **argv, Options *options, std::string *error) {
    std::set<std::string> seen;  // every option at most once
    bool mode_set = false, format_set = false;
    auto once = [&](const std::string &name) {
        if (!seen.insert(name).second) {
            *error = name + " given twice";
            return false;
        }
        return true;
    };
    auto set_mode = [&](Mode mode, uint32_t quality) {
        if (mode_set) {
            *error = "choose one of --generic, --symbol and --lossy";
            return false;
        }
        mode_set = true;
        options->mode = mode;
        options->quality = quality;
        return true;
    };
    auto set_format = [&](Format format) {
        if (format_set) {
            *error = "choose one of --pdf and --jbig2";
            return false;
        }
        format_set = true;
        options->format = format;
        return true;
    };
    bool inputs_only = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (inputs_only || arg[0] != '-' || std::strcmp(arg, "-") == 0) {
            options->inputs.push_back(arg);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            inputs_only = true;
            continue;
        }
        bool missing = false;
        bool matched = false;
        for (const ValueOption &option : kValueOptions) {
            const char *value = value_of(option.name, argc, argv, &i, &missing);
            if (value == nullptr && !missing) continue;
            matched = true;
            const std::string name = option.field == &Options::jobs ? "-j" : option.name;
            if (!once(name)) return false;
            if (missing || !parse_number(value, option.low, option.high, &(options->*option.field))) {
                *error = option.error;
                return false;
            }
            break;
        }
        if (matched) continue;
        if (const char *value = value_of("--max-pixels", argc, argv, &i, &missing); value != nullptr || missing) {
            if (!once("--max-pixels")) return false;
            if (!parse_pixels(value, &options->max_pixels)) {
                *error = "--max-pixels needs a number of pixels from 1 to 34359738368";
                return false;
            }
            continue;
        }
        if (std::strcmp(arg, "-o") == 0 || std::strcmp(arg, "--output") == 0 || std::strncmp(arg, "--output=", 9) == 0) {
            if (!once("-o")) return false;
            if (arg[8] == '=') {
                options->output = arg + 9;
            } else if (i + 1 < argc) {
                options->output = argv[++i];
            } else {
                *error = std::string(arg) + " needs a file name";
                return false;
            }
            if (options->output.empty()) {
                *error = "-o needs a file name";
                return false;
            }
            continue;
        }
        if (!once(std::strncmp(arg, "--lossy", 7) == 0 ? "--lossy" : arg)) return false;
        if (std::strcmp(arg, "--generic") == 0) {
            if (!set_mode(Mode::kGeneric, 255)) return false;
        } else if (std::strcmp(arg, "--symbol") == 0) {
            if (!set_mode(Mode::kSymbol, 255)) return false;
        } else if (std::strcmp(arg, "--lossy") == 0 || std::strncmp(arg, "--lossy=", 8) == 0) {
            uint32_t quality = 75;
            if (arg[7] == '=' && !parse_number(arg + 8, 0, 254, &quality)) {
                *error = "--lossy=Q needs a quality from 0 to 254";
                return false;
            }
            if (!set_mode(Mode::kLossy, quality)) return false;
        } else if (std::strcmp(arg, "--pdf") == 0) {
            if (!set_format(Format::kPdf)) return false;
        } else if (std::strcmp(arg, "--jbig2") == 0) {
            if (!set_format(Format::kJbig2)) return false;
        } else if (std::strcmp(arg, "--embedded") == 0) {
            options->embedded = true;
        } else if (std::strcmp(arg, "--no-share") == 0) {
            options->share = false;
        } else if (std::strcmp(arg, "--adaptive") == 0) {
            options->adaptive = true;
        } else if (std::strcmp(arg, "-q") == 0 || std::strcmp(arg, "--quiet") == 0) {
            options->quiet = true;
        } else if (std::strcmp(arg, "-v") == 0 || std::strcmp(arg, "--verbose") == 0) {
            options->verbose = true;
        } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            options->help = true;
            return true;
        } else if (std::strcmp(arg, "--version") == 0) {
            options->version = true;
            return true;
        } else {
            *error = std::string("unknown option ") + arg;
            return false;
        }
    }
    if (options->threshold != 0 && options->adaptive) {
        *error = "choose one of --threshold and --adaptive";
        return false;
    }
    if (!options->share && options->group != 0) {
        *error = "choose one of --no-share and --group";
        return false;
    }
    if (options->inputs.empty()) {
        *error = "no input file";
        return false;
    }
    if (options->output.empty()) {
        *error = "no output file (-o OUTPUT)";
        return false;
    }
    return true;
}

}  // namespace kalo_tool
