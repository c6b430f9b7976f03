// SPDX-License-Identifier: BSD-2-Clause
#include "bench_pages.h"

#include <cstdio>
#include <cstdlib>
#include <random>

// Produces pages as packed rows, leftmost pixel in the high bit. They come from a raw PBM, from
// PostScript that Ghostscript renders to a temporary PBM and read_pbm loads, or from seeded random
// pixels. On failure rows stays empty, and that is what callers test.
BenchPage read_pbm(const std::string &path) {
    BenchPage page;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return page;
    // Ghostscript writes a comment line after the magic number.
    if (std::fscanf(f, "P4 ") == 0 && std::fscanf(f, "#%*[^\n] ") >= 0 &&
        std::fscanf(f, "%u %u", &page.width, &page.height) == 2) {
        // Takes just the one whitespace byte after the height; a trailing space in the format
        // would also swallow raster bytes that look like whitespace.
        std::fgetc(f);
        page.bytes_per_row = (page.width + 7) / 8;
        page.rows.resize(size_t{page.bytes_per_row} * page.height);
        if (std::fread(page.rows.data(), 1, page.rows.size(), f) != page.rows.size()) page = BenchPage{};
    }
    std::fclose(f);
    return page;
}

BenchPage rendered_page(const std::string &postscript) {
    const std::string out = "/tmp/kalo-bench-page.pbm";
    const std::string command = "gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r300 -sOutputFile=" + out + " " +
                                postscript + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return BenchPage{};
    return read_pbm(out);
}

BenchPage noise_page(uint32_t width, uint32_t height, double density) {
    BenchPage page{width, height, (width + 7) / 8, {}};
    page.rows.assign(size_t{page.bytes_per_row} * height, 0);
    // The fixed seed gives the same page on each run.
    std::mt19937 random(1);
    std::bernoulli_distribution black(density);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (black(random)) page.rows[size_t{y} * page.bytes_per_row + x / 8] |= uint8_t(0x80 >> (x % 8));
    return page;
}
