#include "command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

bool parse_dpi(const char *text, uint32_t *dpi) {
    return parse_number(text, 1, 1000000, dpi);
}

bool set_mode(Options *options, Mode mode, std::string *error) {
    if (options->mode != Mode::kNone && options->mode != mode) {
        *error = "choose one of --generic, --symbol and --lossy";
        return false;
    }
    options->mode = mode;
    return true;
}

}  // namespace

const char *usage_text() {
    return "usage: kalo-jbig2 (--generic | --symbol | --lossy[=Q]) [--embedded] [--dpi N] INPUT.pbm -o OUTPUT\n"
           "  --generic    lossless: code the page as one generic region\n"
           "  --symbol     lossless symbol mode: repeated shapes coded once (quality 255)\n"
           "  --lossy[=Q]  symbol mode merging near-identical shapes, quality Q 0..254 (75)\n"
           "  --embedded   write the page segments for embedding (no file header)\n"
           "  --dpi N      resolution written into the page information\n"
           "  -o OUTPUT    output file\n";
}

bool parse_command_line(int argc, char **argv, Options *options, std::string *error) {
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--generic") == 0) {
            if (!set_mode(options, Mode::kGeneric, error)) return false;
        } else if (std::strcmp(arg, "--symbol") == 0) {
            if (!set_mode(options, Mode::kSymbol, error)) return false;
            options->quality = 255;
        } else if (std::strcmp(arg, "--lossy") == 0 || std::strncmp(arg, "--lossy=", 8) == 0) {
            if (!set_mode(options, Mode::kLossy, error)) return false;
            options->quality = 75;
            if (arg[7] == '=' && !parse_number(arg + 8, 0, 254, &options->quality)) {
                *error = "--lossy=Q needs a quality from 0 to 254";
                return false;
            }
        } else if (std::strcmp(arg, "--embedded") == 0) {
            options->embedded = true;
        } else if (std::strcmp(arg, "--dpi") == 0 || std::strncmp(arg, "--dpi=", 6) == 0) {
            const char *value = arg[5] == '=' ? arg + 6 : (i + 1 < argc ? argv[++i] : nullptr);
            if (value == nullptr || !parse_dpi(value, &options->dpi)) {
                *error = "--dpi needs a whole number from 1 to 1000000";
                return false;
            }
        } else if (std::strcmp(arg, "-o") == 0 || std::strcmp(arg, "--output") == 0) {
            if (i + 1 >= argc) {
                *error = std::string(arg) + " needs a file name";
                return false;
            }
            options->output = argv[++i];
        } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            *error = "";
            return false;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            *error = std::string("unknown option ") + arg;
            return false;
        } else if (options->input.empty()) {
            options->input = arg;
        } else {
            *error = std::string("more than one input: ") + arg;
            return false;
        }
    }
    if (options->input.empty()) {
        *error = "no input file";
        return false;
    }
    if (options->output.empty()) {
        *error = "no output file (-o OUTPUT)";
        return false;
    }
    if (options->mode == Mode::kNone) {
        *error = "choose --generic, --symbol or --lossy";
        return false;
    }
    return true;
}

}  // namespace kalo_tool
