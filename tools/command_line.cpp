// SPDX-License-Identifier: BSD-2-Clause
#include "command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

namespace kalo_tool {

namespace {

// Turns argv into an Options object, or into one message about the first mistake found.
// parse_command_line takes options and inputs from getopt_long one at a time: options with a plain
// 32-bit number go through the kValueOptions table and parse_number, the others through a switch.
// Conflicts between different options are looked for after the loop where their order must not
// matter, while modes and formats are checked as they are set. The usage text and the choice of a
// worker count stand beside the parser.
bool parse_number(const char *text, unsigned long low, unsigned long high, uint32_t *out) {
    // strtoul would skip leading blanks and accept a sign, turning "-1" into a huge value. Asking
    // for a digit first refuses those and the empty string.
    if (*text < '0' || *text > '9') return false;
    // strtoul reports overflow through errno but does not clear it on success, so an old error
    // would otherwise be taken for a new one.
    errno = 0;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // A tail such as the x in "12x" leaves end short of the terminator. The output is written
    // after these checks, so a refused text leaves the caller's value as it was.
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
    // 1 << 35 is 34359738368, the figure the --max-pixels message spells out, so the two must
    // change together.
    if (errno != 0 || *end != '\0' || value < 1 || value > (1ull << 35)) return false;
    *out = value;
    return true;
}

// The empty string is not a number here, although the loop alone would let it through.
bool all_digits(const char *text) {
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

// getopt_long's codes for the options that have no short form.
enum : int {
    // Starting at 256 keeps these codes clear of the short letters and of 1, the code for an
    // input. spelled() also relies on letters being below 256.
    kDpi = 256,
    kThreshold,
    kGroup,
    kGeneric,
    kSymbol,
    kLossy,
    kPdf,
    kJbig2,
    kEmbedded,
    kNoShare,
    kAdaptive,
    kVersion,
    kMemory,
    kMaxPixels,
};

// The options that take a number, checked alike.
struct ValueOption {
    // The value getopt_long returns: a short letter or one of the codes above.
    int code;
    const char *name;  // as messages call it
    unsigned long low, high;
    // A pointer to member lets one table row name the field to fill in whichever Options is
    // passed. It must be a uint32_t, so the 64-bit max_pixels cannot have a row.
    uint32_t Options::*field;
    const char *error;
};

// Every lower bound is 1, so a 0 in threshold, group or jobs can go on meaning "not given" in the
// code below. The bounds are repeated by hand in the messages.
constexpr ValueOption kValueOptions[] = {
    {kDpi, "--dpi", 1, 1000000, &Options::dpi, "--dpi needs a whole number from 1 to 1000000"},
    {kThreshold, "--threshold", 1, 255, &Options::threshold, "--threshold needs a level from 1 to 255"},
    {kGroup, "--group", 1, 1000000, &Options::group, "--group needs a number of pages from 1 to 1000000"},
    {'j', "-j", 1, 1024, &Options::jobs, "-j needs a number of workers from 1 to 1024"},
    {kMemory, "--memory", 1, 1ul << 24, &Options::memory, "--memory needs a number of MiB from 1 to 16777216"},
};

// With a null third column getopt_long returns the fourth, so --jobs and -j arrive as the same
// code. The optional value of --lossy is taken only after '=', and a separate word is left as an
// input. The row of zeros ends the table.
constexpr option kLongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"jobs", required_argument, nullptr, 'j'},
    {"dpi", required_argument, nullptr, kDpi},
    {"threshold", required_argument, nullptr, kThreshold},
    {"group", required_argument, nullptr, kGroup},
    {"memory", required_argument, nullptr, kMemory},
    {"max-pixels", required_argument, nullptr, kMaxPixels},
    {"generic", no_argument, nullptr, kGeneric},
    {"symbol", no_argument, nullptr, kSymbol},
    {"lossy", optional_argument, nullptr, kLossy},
    {"pdf", no_argument, nullptr, kPdf},
    {"jbig2", no_argument, nullptr, kJbig2},
    {"embedded", no_argument, nullptr, kEmbedded},
    {"no-share", no_argument, nullptr, kNoShare},
    {"adaptive", no_argument, nullptr, kAdaptive},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// The leading '-' returns inputs in place, among the options, whatever
// POSIXLY_CORRECT says; ':' lets a missing value be told from an unknown
// option.
constexpr char kShortOptions[] = "-:o:j:qvh";

// The option as the user wrote it, for messages: the long option
// getopt_long matched, else the short letter; a long option it refused is
// the argument it stopped at, up to any '='.
std::string spelled(int argc, char **argv, int code, int long_index) {
    // The index is -1 unless getopt_long matched a long option. An abbreviation such as --thr is
    // therefore reported by its full name, --threshold.
    if (long_index >= 0) return std::string("--") + kLongOptions[long_index].name;
    const bool failed = code == '?' || code == ':';
    // optind has already moved past a refused long option, which is why the argument is one place
    // back.
    const int at = optind - 1;
    if (failed && at >= 1 && at < argc && std::strncmp(argv[at], "--", 2) == 0) {
        const std::string arg = argv[at];
        // "--foo=3" becomes "--foo". Without an '=' find returns npos and substr keeps the whole
        // argument.
        return arg.substr(0, arg.find('='));
    }
    // On failure code is just '?' or ':', and the letter itself is in optopt. A value outside
    // 1..255 cannot be shown as a letter and gets the general wording.
    const int letter = failed ? optopt : code;
    return letter > 0 && letter < 256 ? std::string("-") + static_cast<char>(letter) : std::string("an option");
}

}  // namespace

// Limits and defaults here, such as 75 for --lossy and 1..255 for --threshold, are typed by hand
// and must follow the parser when it changes.
const char *usage_text() {
    return "usage: kalo-jbig2 [options] INPUT... -o OUTPUT\n"
           "Encodes page images as one PDF or as JBIG2, losslessly unless --lossy.\n"
           "Inputs: PBM, PGM, PPM, PAM, PNG, TIFF, JPEG, BMP, GIF; - for standard input.\n"
           "Several inputs, and every page of a multi-page file, become pages in order.\n"
           "A PDF input (alone, from a file) is rewritten with its bilevel images\n"
           "(G4, G3, Flate, LZW, RunLength, JBIG2, image masks) recoded as JBIG2 in one\n"
           "shared document, everything else kept; an image not made smaller is left.\n"
           "\n"
           "Examples:\n"
           "  kalo-jbig2 scan.tif -o scan.pdf          every page of a TIFF as one PDF\n"
           "  kalo-jbig2 p1.png p2.png -o book.pdf     two pages sharing one dictionary\n"
           "  kalo-jbig2 --lossy page.pbm -o page.pdf  smaller, no longer pixel-exact\n"
           "  kalo-jbig2 *.pbm -o 'page-%d.jb2'        one JBIG2 file per page\n"
           "  kalo-jbig2 scan.pdf -o small.pdf        a scanned PDF's images recoded\n"
           "\n"
           "Modes:\n"
           "  (default)       lossless: each page as one generic region or in symbol\n"
           "                  mode, whichever is smaller\n"
           "  --generic       lossless: one generic region per page\n"
           "  --symbol        lossless: repeated shapes coded once\n"
           "  --lossy[=Q]     LOSSY: isolated pixels of noise taken out of each shape\n"
           "                  (never two within 2 pixels, a corner, a stroke end or a\n"
           "                  hole); Q 0..254 (default 75): 0 takes all such noise, 254\n"
           "                  almost none; the decoded page is no longer the scanned pixels\n"
           "\n"
           "Output (-o OUTPUT, --output=OUTPUT; - for standard output):\n"
           "  NAME.pdf        one PDF of every page\n"
           "  NAME.jb2, NAME.jbig2\n"
           "                  one JBIG2 file of every page; with %d in the name, one\n"
           "                  file per page, %d its number (%% for a percent sign)\n"
           "  --pdf, --jbig2  the format, when the name does not tell it\n"
           "  --embedded      JBIG2 page segments for embedding, no file header (a page\n"
           "                  with symbols: after an 18-byte directory, see the man page)\n"
           "  --no-share      every page with a dictionary of its own\n"
           "  --group N       one shared dictionary for every N pages\n"
           "\n"
           "Images:\n"
           "  --dpi N         resolution in dots per inch (default: the file's, else 300)\n"
           "  --threshold N   binarise gray and colour at level N (1..255), not by Otsu\n"
           "  --adaptive      binarise with a local threshold (uneven light, stains)\n"
           "  --max-pixels N  refuse pages of more than N pixels (default 1000000000)\n"
           "\n"
           "  --memory N      MiB the pages in flight may take together (default: half\n"
           "                  of the machine's memory); a page above it runs alone\n"
           "  -j, --jobs N    pages encoded at once (default: one per core)\n"
           "  -q, --quiet     no progress, summary or warning\n"
           "  -v, --verbose   a line per page: mode, pixels, bytes, ratio, dpi (a PDF:\n"
           "                  per image: object, size, filter, bytes, what became of it)\n"
           "  -h, --help      this text; --version the version\n"
           "  --              what follows are inputs, even if named like options\n"
           "\n"
           "Exit codes: 0 success, 2 usage, 3 unreadable input (or an encrypted PDF),\n"
           "4 encoding failed or out of memory, 5 output cannot be written.\n";
}

// hardware_concurrency may return 0 when the count is not known, so one worker is the fallback and
// the result is at least 1.
size_t worker_count(const Options &options) {
    if (options.jobs != 0) return options.jobs;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores != 0 ? cores : 1;
}

// On false, *error is set and *options may be partly filled. On true after --help or --version the
// inputs and output may be empty, so a caller has to look at those two flags first.
bool parse_command_line(int argc, char **argv, Options *options, std::string *error) {
    std::set<int> seen;  // every option at most once
    bool mode_set = false, format_set = false;
    // The seen set catches one option repeated, while mode_set catches two different ones, as in
    // "--generic --lossy". options->mode alone could not tell a chosen mode from the default.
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
    // getopt_long keeps its place in globals: start afresh, and say nothing
    // of its own.
    optind = 0;
    opterr = 0;
    while (true) {
        // Reset on each turn, because getopt_long leaves it alone for short options and an old
        // index would put the wrong name in a message.
        int long_index = -1;
        const int code = getopt_long(argc, argv, kShortOptions, kLongOptions, &long_index);
        // The end of argv or a "--" stops the loop, and what is left after "--" is collected
        // below.
        if (code == -1) break;
        // Code 1 comes from the leading '-' in kShortOptions. A lone "-" counts as an input too,
        // and inputs skip the check for repeats, so one file may be named twice.
        if (code == 1) {  // an input, in its place among the options
            options->inputs.push_back(optarg);
            continue;
        }
        const std::string name = spelled(argc, argv, code, long_index);
        if (code == ':') {
            *error = name + " needs a value";
            return false;
        }
        if (code == '?') {
            *error = "unknown option " + name;
            return false;
        }
        // -j and --jobs are one option; so are every mode's flags as far as
        // "given twice" goes (the mode check says more).
        if (!seen.insert(code).second) {
            *error = name + " given twice";
            return false;
        }
        const ValueOption *value_option = nullptr;
        // Codes without a row leave the pointer null and go on to the switch.
        for (const ValueOption &candidate : kValueOptions)
            if (candidate.code == code) value_option = &candidate;
        if (value_option != nullptr) {
            // For "-j 8" the row for 'j' supplies the bounds 1 and 1024 and the field jobs, so 8
            // is written straight to options->jobs.
            if (!parse_number(optarg, value_option->low, value_option->high, &(options->*value_option->field))) {
                *error = value_option->error;
                return false;
            }
            // These codes have no case in the switch and would end up in its default as unknown.
            continue;
        }
        switch (code) {
            case 'o':
                // A lone "-" passes the checks below and stands for standard output. "--output="
                // arrives as an empty string and is refused here.
                options->output = optarg;
                if (options->output.empty()) {
                    *error = "-o needs a file name";
                    return false;
                }
                // "-o --lossy" or "-o=x.pdf" would name a file after what
                // is most likely a slip.
                if ((optarg[0] == '-' && optarg[1] != '\0') || optarg[0] == '=') {
                    *error =
                        std::string("-o needs a file name, not ") + optarg + " (a file named so is ./" + optarg + ")";
                    return false;
                }
                break;
            case kMaxPixels:
                if (!parse_pixels(optarg, &options->max_pixels)) {
                    *error = "--max-pixels needs a number of pixels from 1 to 34359738368";
                    return false;
                }
                break;
            case kGeneric:
                // The lossless modes carry 255, one above the highest quality --lossy accepts.
                if (!set_mode(Mode::kGeneric, 255)) return false;
                break;
            case kSymbol:
                if (!set_mode(Mode::kSymbol, 255)) return false;
                break;
            case kLossy: {
                // Stays at 75 when no value is given. "--lossy=" passes an empty string rather
                // than null, so parse_number refuses it, as it does 255.
                uint32_t quality = 75;
                if (optarg != nullptr && !parse_number(optarg, 0, 254, &quality)) {
                    *error = "--lossy=Q needs a quality from 0 to 254";
                    return false;
                }
                // "--lossy 80" would read a file named 80: most likely a
                // quality meant as --lossy=80.
                if (optarg == nullptr && optind < argc && all_digits(argv[optind])) {
                    *error = std::string("the quality goes after '=': --lossy=") + argv[optind] +
                             " (an input named " + argv[optind] + " is ./" + argv[optind] + ")";
                    return false;
                }
                if (!set_mode(Mode::kLossy, quality)) return false;
                break;
            }
            case kPdf:
                if (!set_format(Format::kPdf)) return false;
                break;
            case kJbig2:
                if (!set_format(Format::kJbig2)) return false;
                break;
            case kEmbedded: options->embedded = true; break;
            case kNoShare: options->share = false; break;
            case kAdaptive: options->adaptive = true; break;
            case 'q': options->quiet = true; break;
            case 'v': options->verbose = true; break;
            // Returns before the checks at the end, so help works without any input or output. A
            // mistake earlier on the line is still reported first.
            case 'h': options->help = true; return true;
            case kVersion: options->version = true; return true;
            // Reached if an option is added to kLongOptions without a table row or a case here.
            default: *error = "unknown option " + name; return false;
        }
    }
    // Added behind the inputs already taken, which keeps the pages in command-line order.
    for (int i = optind; i < argc; ++i) options->inputs.push_back(argv[i]);  // after "--"
    // Tested after the loop so that either order of the two options is caught. A nonzero threshold
    // means it was given, as 0 is out of its range.
    if (options->threshold != 0 && options->adaptive) {
        *error = "choose one of --threshold and --adaptive";
        return false;
    }
    // The same reasoning holds for --group, whose smallest value is 1.
    if (!options->share && options->group != 0) {
        *error = "choose one of --no-share and --group";
        return false;
    }
    if (options->inputs.empty()) {
        *error = "no input file";
        return false;
    }
    // Comes after the input check, so a command with no arguments is told about the missing input
    // first.
    if (options->output.empty()) {
        *error = "no output file (-o OUTPUT)";
        return false;
    }
    return true;
}

}  // namespace kalo_tool
