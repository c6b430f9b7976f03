#include "command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kalo_tool {

namespace {

bool parse_dpi(const char *text, uint32_t *dpi) {
    if (*text < '0' || *text > '9') return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || value == 0 || value > 1000000) return false;
    *dpi = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

const char *usage_text() {
    return "usage: kalo-jbig2 --generic [--embedded] [--dpi N] INPUT.pbm -o OUTPUT\n"
           "  --generic    lossless: code the page as one generic region\n"
           "  --embedded   write the page segments for embedding (no file header)\n"
           "  --dpi N      resolution written into the page information\n"
           "  -o OUTPUT    output file\n";
}

bool parse_command_line(int argc, char **argv, Options *options, std::string *error) {
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--generic") == 0) {
            options->generic = true;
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
    if (!options->generic) {
        *error = "only --generic (lossless) is available in this build";
        return false;
    }
    return true;
}

}  // namespace kalo_tool
