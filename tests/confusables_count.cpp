// Prints the lossy suite's substitution counts per resolution and quality,
// over every font and size (5 to 12 points), clean and scan-like, for the
// one-page library and for the document encoder:
//   kalo_confusables [--quick]
#include <cstdio>
#include <cstring>

#include "confusables.h"
#include "document_lossy.h"

int main(int argc, char **argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const uint32_t qualities[] = {0, 75, 150, 254};
    struct Coder {
        const char *name;
        kalo_test::LossyCoding coding;
    };
    const Coder coders[] = {{"one-page", kalo_test::one_page_lossy}, {"document", kalo_test::document_lossy}};
    std::printf("%-9s %-6s %-6s %8s %8s %8s %8s   (substitutions; fonts: %zu, sizes 5-12 pt)\n", "coder", "dpi",
                "pages", "Q=0", "Q=75", "Q=150", "Q=254", kalo_test::confusable_fonts().size());
    int status = 0;
    for (const Coder &coder : coders) {
        for (bool noisy : {false, true}) {
            for (uint32_t dpi : {150u, 200u, 300u}) {
                size_t counts[4] = {};
                for (const std::string &font : kalo_test::confusable_fonts()) {
                    for (uint32_t points = 5; points <= 12; points += quick ? 3 : 1) {
                        const auto page = kalo_test::confusable_page(font, points, dpi);
                        for (int q = 0; q < 4; ++q) {
                            const auto found =
                                page.has_value()
                                    ? kalo_test::substitutions_with(*page, dpi, qualities[q], noisy, coder.coding)
                                    : std::nullopt;
                            if (!found.has_value()) {
                                std::fprintf(stderr, "%s %u pt %u dpi: no page\n", font.c_str(), points, dpi);
                                return 2;
                            }
                            counts[q] += found->size();
                            for (const auto &s : *found) {
                                std::fprintf(stderr, "  %s: %s %u pt %u dpi q%u%s: '%c' reads as '%c' at %d,%d\n",
                                             coder.name, font.c_str(), points, dpi, qualities[q],
                                             noisy ? " noisy" : "", s.was, s.reads_as, s.x, s.y);
                            }
                        }
                    }
                }
                std::printf("%-9s %-6u %-6s %8zu %8zu %8zu %8zu\n", coder.name, dpi, noisy ? "noisy" : "clean",
                            counts[0], counts[1], counts[2], counts[3]);
                for (size_t c : counts) status |= c != 0;
            }
        }
    }
    return status;
}
