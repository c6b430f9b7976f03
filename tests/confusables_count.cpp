// SPDX-License-Identifier: BSD-2-Clause
// The confusable-character suite in full: substitutions per face, size,
// resolution, variant, quality and path, through the one-page library
// (reference host), the document encoder page by page, and the variants
// of each face and size as one document of five pages (shared, and in
// groups of two).
//   kalo_confusables [--quick|--full|--share] [--threads N]
//                    [--paths one-page,document,shared,grouped] [--faces A,B]
//                    [--variants clean,blur,salt,rotated,scan,bleed,dilated,eroded]
//                    [--rows all|failing] [--list]
// --full (the default) takes the one-page and shared paths unless --paths
// says otherwise; the others take all four. --list prints every
// substitution on standard error.
// Exits 1 when anything reads as another character (or quality 255 is not
// exact), 2 when a page cannot be made or coded.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>

#include "confusables.h"
#include "confusables/suite.h"
#include "document_lossy.h"

namespace cf = kalo_test::confusables;

namespace {

// Empty parts are dropped, so "clean,,salt," gives clean and salt. A list of nothing but commas
// gives an empty vector, which main treats like an option that was not given.
std::vector<std::string> split(const std::string &s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string part; std::getline(in, part, ',');)
        if (!part.empty()) out.push_back(part);
    return out;
}

// Ties a name accepted by --paths to the function that runs the cases. main relies on the order of
// what run returns: outcomes of one face, size, resolution and variant must lie next to each
// other, with their qualities in the order of cf::kQualities.
struct Path {
    const char *name;
    std::vector<cf::Outcome> (*run)(const std::vector<cf::Case> &, unsigned);
};

std::vector<cf::Outcome> one_page(const std::vector<cf::Case> &c, unsigned t) {
    return cf::run_cases(c, kalo_test::one_page_lossy, t);
}
std::vector<cf::Outcome> document(const std::vector<cf::Case> &c, unsigned t) {
    return cf::run_cases(c, kalo_test::document_lossy, t);
}
// Differs from grouped only in the last argument to document_lossy_pages, 0 here and 2 there. Both
// go through run_document_cases, which hands the callback a vector of pages instead of a single
// one.
std::vector<cf::Outcome> shared(const std::vector<cf::Case> &c, unsigned t) {
    return cf::run_document_cases(
        c,
        [](const std::vector<kalo_test::Bitmap> &p, uint32_t dpi, uint32_t q) {
            return kalo_test::document_lossy_pages(p, dpi, q, 0);
        },
        t);
}
std::vector<cf::Outcome> grouped(const std::vector<cf::Case> &c, unsigned t) {
    return cf::run_document_cases(
        c,
        [](const std::vector<kalo_test::Bitmap> &p, uint32_t dpi, uint32_t q) {
            return kalo_test::document_lossy_pages(p, dpi, q, 2);
        },
        t);
}

// main walks this table, so paths run and print in this order whatever the order given to --paths.
// Names are compared whole with the entries here.
constexpr Path kPaths[] = {{"one-page", one_page}, {"document", document}, {"shared", shared}, {"grouped", grouped}};

}  // namespace

int main(int argc, char **argv) {
    std::string set = "--full";
    // hardware_concurrency may return 0 when the count is unknown, and the outer max turns that
    // into one thread. A machine with 16 threads gets 4; --threads can go above that limit.
    unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::string> paths, faces, variants;
    bool all_rows = true, list = false;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        // Options with a value also test k + 1 < argc, so one that stands last without its value
        // falls through to the usage text and exit code 2. For --threads, atoi gives 0 on text
        // that is not a number, and max raises it to 1.
        if (a == "--quick" || a == "--full" || a == "--share") set = a;
        else if (a == "--threads" && k + 1 < argc) threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++k])));
        else if (a == "--paths" && k + 1 < argc) paths = split(argv[++k]);
        else if (a == "--faces" && k + 1 < argc) faces = split(argv[++k]);
        else if (a == "--variants" && k + 1 < argc) variants = split(argv[++k]);
        else if (a == "--rows" && k + 1 < argc) all_rows = std::strcmp(argv[++k], "failing") != 0;
        else if (a == "--list") list = true;
        else {
            std::fprintf(stderr,
                         "usage: %s [--quick|--full|--share] [--threads N] [--paths LIST] [--faces LIST] "
                         "[--variants LIST] [--rows all|failing]\n",
                         argv[0]);
            return 2;
        }
    }
    // The full run goes through the one-page library and the document
    // encoder's shared documents; --paths adds the others.
    if (paths.empty())
        paths = set == "--full" ? std::vector<std::string>{"one-page", "shared"}
                                : std::vector<std::string>{"one-page", "document", "shared", "grouped"};
    std::vector<cf::Case> cases = set == "--quick"   ? cf::quick_cases()
                                  : set == "--share" ? cf::share_cases()
                                                     : cf::full_cases();
    // The hard variants only when asked for (by --variants).
    if (variants.empty())
        for (cf::Variant v : cf::kVariants) variants.emplace_back(cf::variant_name(v));
    // A list given by --variants replaces the default one and does not add to it: "--variants
    // salt" drops the clean cases too.
    std::erase_if(cases, [&](const cf::Case &c) {
        return std::find(variants.begin(), variants.end(), cf::variant_name(c.variant)) == variants.end();
    });
    if (!faces.empty())
        std::erase_if(cases, [&](const cf::Case &c) {
            return std::find(faces.begin(), faces.end(), c.face) == faces.end();
        });

    // Where the suite itself cannot tell a letter from a digit.
    std::printf(
        "S/5 and B/8 on clean renderings (differing pixels, best shift; 'alike' at or below the threshold):\n");
    // For each face, one more than the largest x-height at which either pair is still alike. If a
    // face is alike at 7 and at 9, the entry ends as 10. Indexing creates a missing entry as 0, so
    // the first max needs no special case.
    std::map<std::string, double> alike_below;
    for (const cf::Separation &s : cf::letter_digit_separation())
        if (s.s_to_5 <= s.alike || s.b_to_8 <= s.alike)
            alike_below[s.face] = std::max(alike_below[s.face], s.x_height + 1);
    double everywhere = 0;
    for (const cf::FaceFile &f : cf::installed_faces()) {
        // A face that was never alike has no entry and is reported from 0 px. The lookup tests
        // count first, so that reading does not add entries.
        const double from = alike_below.count(f.name) ? alike_below[f.name] : 0.0;
        everywhere = std::max(everywhere, from);
        std::printf("  %-26s told apart from an x-height of %.0f px\n", f.name.c_str(), from);
    }
    std::printf("  every face: told apart from an x-height of %.0f px (em 6 to 40 px measured)\n", everywhere);

    // The two failure bits are or-ed together over all paths: 1 for a substitution or an inexact
    // quality 255, 2 for a case that was not coded. A run with both ends in 3.
    int status = 0;
    std::printf("\n%-9s %-26s %3s %4s %-8s %6s", "path", "face", "pt", "dpi", "variant", "cells");
    for (uint32_t q : cf::kQualities) std::printf(" %6s ", ("q" + std::to_string(q)).c_str());
    std::printf("   (substitutions; q255: x = not exact)\n");
    std::map<std::string, size_t> by_pair;
    std::map<std::pair<std::string, uint32_t>, size_t> totals;  // (path dpi variant, quality)
    for (const Path &path : kPaths) {
        if (std::find(paths.begin(), paths.end(), path.name) == paths.end()) continue;
        const auto start = std::chrono::steady_clock::now();
        const std::vector<cf::Outcome> outcomes = path.run(cases, threads);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        size_t total = 0;
        // k is not advanced here but in the quality loop, once per outcome printed. The loop
        // therefore ends only if every row takes at least one outcome, which needs each outcome's
        // quality to be among cf::kQualities.
        for (size_t k = 0; k < outcomes.size();) {
            // One row per face, size, resolution and variant.
            const cf::Case &c = outcomes[k].what;
            std::string row;
            char buf[160];
            std::snprintf(buf, sizeof buf, "%-9s %-26s %3u %4u %-8s %6zu", path.name, c.face.c_str(), c.points, c.dpi,
                          cf::variant_name(c.variant), outcomes[k].cells);
            row = buf;
            bool failing = false;
            for (uint32_t q : cf::kQualities) {
                // The bounds test must come first, since k may already stand past the last
                // outcome. When the outcome at k belongs to another quality or row, the column
                // gets a dash and k stays, so the next quality or the next row can still take it.
                if (k >= outcomes.size() || outcomes[k].what.quality != q || outcomes[k].what.face != c.face ||
                    outcomes[k].what.points != c.points || outcomes[k].what.dpi != c.dpi ||
                    outcomes[k].what.variant != c.variant) {
                    row += "      - ";
                    continue;
                }
                // Advances before coded is looked at, so that a failed case is used up as well.
                // Its column reads "fail" and it adds nothing to the totals.
                const cf::Outcome &o = outcomes[k++];
                if (!o.coded) {
                    row += "   fail ";
                    status |= 2;
                    failing = true;
                    continue;
                }
                // Exactness counts only at quality 255. With no substitutions but an inexact page,
                // the column reads "0x", the row counts as failing and status gains bit 1.
                std::snprintf(buf, sizeof buf, " %6zu%s", o.found.size(), q == 255 && !o.exact ? "x" : " ");
                row += buf;
                failing |= !o.found.empty() || (q == 255 && !o.exact);
                if (!o.found.empty() || (q == 255 && !o.exact)) status |= 1;
                total += o.found.size();
                // The key leaves out face and size, so those are summed together. An entry is made
                // even when nothing was found, which is why the printing loop below skips zeros.
                totals[{std::string(path.name) + " " + std::to_string(c.dpi) + " dpi " + cf::variant_name(c.variant),
                        q}] += o.found.size();
                for (const cf::Substitution &s : o.found) {
                    ++by_pair[s.was + " -> " + s.reads_as];
                    if (list)
                        std::fprintf(stderr,
                                     "%s %s %u pt %u dpi %s q%u: \"%s\" reads as \"%s\" in the cell at %d,%d\n",
                                     path.name, c.face.c_str(), c.points, c.dpi, cf::variant_name(c.variant), q,
                                     s.was.c_str(), s.reads_as.c_str(), s.x, s.y);
                }
            }
            if (all_rows || failing) std::printf("%s\n", row.c_str());
        }
        std::printf("%-9s total %zu substitutions in %.1f s (%u threads)\n\n", path.name, total, seconds, threads);
        // Pushes each finished path out at once; with output going to a pipe or file it would
        // otherwise wait in the buffer through the next long run.
        std::fflush(stdout);
    }
    std::printf("substitutions by path, resolution, variant and quality:\n");
    for (const auto &[key, n] : totals)
        if (n > 0) std::printf("  %-28s q%-3u %6zu\n", key.first.c_str(), key.second, n);
    std::printf("substitutions by what was read as what:\n");
    std::vector<std::pair<size_t, std::string>> pairs;
    for (const auto &[k, n] : by_pair) pairs.emplace_back(n, k);
    // Count comes first in each pair, so sorting through reverse iterators puts the most frequent
    // substitution on top. Equal counts come out in reverse alphabetical order.
    std::sort(pairs.rbegin(), pairs.rend());
    for (const auto &[n, k] : pairs) std::printf("  %-20s %6zu\n", k.c_str(), n);
    return status;
}
