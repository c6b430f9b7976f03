// SPDX-License-Identifier: BSD-2-Clause
// Makes a clean page scan-like: outline pixels flipped at random and a few
// specks, from a fixed seed. Usage: scan_noise IN.pbm OUT.pbm [seed]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: scan_noise IN.pbm OUT.pbm [seed]\n");
        return 2;
    }
    FILE *in = std::fopen(argv[1], "rb");
    unsigned width = 0, height = 0;
    // The second call skips one comment line if there is one: its conversion is suppressed, so it
    // gives 0 either way. The last fgetc takes the single white space before the pixels.
    if (in == nullptr || std::fscanf(in, "P4 ") != 0 || std::fscanf(in, "#%*[^\n] ") < 0 ||
        std::fscanf(in, "%u %u", &width, &height) != 2 || std::fgetc(in) == EOF) {
        std::fprintf(stderr, "scan_noise: %s is not a binary PBM\n", argv[1]);
        return 1;
    }
    const size_t stride = (width + 7) / 8;
    std::vector<unsigned char> rows(stride * height), out;
    if (std::fread(rows.data(), 1, rows.size(), in) != rows.size()) return 1;
    std::fclose(in);
    // Neighbours are read from rows and changes go to out, so a flip does not alter what later
    // pixels see as outline.
    out = rows;
    // Pixels beyond the page read as white, so black ones on its edge count as outline.
    auto get = [&](long x, long y) {
        return x >= 0 && y >= 0 && x < long(width) && y < long(height) &&
               ((rows[size_t(y) * stride + size_t(x) / 8] >> (7 - x % 8)) & 1);
    };
    std::mt19937 random(argc > 3 ? unsigned(std::atoi(argv[3])) : 1u);
    std::bernoulli_distribution flip(0.12), speck(0.0003);
    for (long y = 0; y < long(height); ++y)
        for (long x = 0; x < long(width); ++x) {
            const bool v = get(x, y);
            const bool outline = get(x - 1, y) != v || get(x + 1, y) != v || get(x, y - 1) != v || get(x, y + 1) != v;
            // Short-circuiting decides which random draws are made, so reordering these tests
            // changes the page a seed gives.
            if ((outline && flip(random)) || (!v && speck(random)))
                out[size_t(y) * stride + size_t(x) / 8] ^= static_cast<unsigned char>(0x80 >> (x % 8));
        }
    FILE *o = std::fopen(argv[2], "wb");
    if (o == nullptr) return 1;
    std::fprintf(o, "P4\n%u %u\n", width, height);
    const bool ok = std::fwrite(out.data(), 1, out.size(), o) == out.size();
    // Closing comes first, so a failed flush counts and the file is closed even after a short
    // write.
    return std::fclose(o) == 0 && ok ? 0 : 1;
}
