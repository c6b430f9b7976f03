// SPDX-License-Identifier: BSD-2-Clause
// Generated pages for the speed benchmarks, written as raw PBM files into
// a folder: mostly black (an inverted scan: black ground, white specks and
// white text-like blocks), even noise, a clustered-dot halftone of a
// gradient, and two tiny pages. Fixed seeds: the same pages every run.
//   make_pages FOLDER
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

struct Page {
    uint32_t width, height;
    std::vector<uint8_t> rows;  // 1 = black, 8 pixels a byte
    Page(uint32_t w, uint32_t h) : width(w), height(h), rows(size_t{(w + 7) / 8} * h, 0) {}
    void set(uint32_t x, uint32_t y, bool black) {
        uint8_t &b = rows[size_t{y} * ((width + 7) / 8) + x / 8];
        const auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
        b = black ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
    }
};

bool write(const std::string &path, const Page &p) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "P4\n%u %u\n", p.width, p.height);
    const bool ok = std::fwrite(p.rows.data(), 1, p.rows.size(), f) == p.rows.size();
    return std::fclose(f) == 0 && ok;
}

Page mostly_black() {
    Page p(2040, 3360);
    std::mt19937 random(1);
    std::bernoulli_distribution speck(0.02);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            // Lines of white "words": blocks 9 to 40 columns wide, 30 rows tall.
            const uint32_t line = y / 60, in_line = y % 60;
            const uint32_t word = (x + line * 37) / 50, in_word = (x + line * 37) % 50;
            const bool text = in_line >= 20 && in_line < 50 && in_word < 10 + (word * 7919 + line) % 31 &&
                              ((x ^ y) & 3) != 0 && y > 200 && y < p.height - 200;
            p.set(x, y, !(text || speck(random)));
        }
    return p;
}

Page noise(double density) {
    Page p(2480, 3508);
    std::mt19937 random(2);
    std::bernoulli_distribution black(density);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) p.set(x, y, black(random));
    return p;
}

// A 45-degree clustered dot screen of 8 x 8 cells over a diagonal gradient.
Page halftone() {
    Page p(2480, 3508);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            const double level = 0.5 + 0.45 * std::sin((x + y) / 700.0) * std::cos(x / 900.0);
            const double u = (x + y) * 0.7071 / 8, v = (double(x) - y) * 0.7071 / 8;
            const double dot = (std::cos(2 * M_PI * u) + std::cos(2 * M_PI * v) + 2) / 4;  // 0..1
            p.set(x, y, dot < level);
        }
    return p;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pages FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    Page one(1, 1), small(7, 3);
    small.set(3, 1, true);
    const bool ok = write(dir + "/mostly_black.pbm", mostly_black()) && write(dir + "/noise.pbm", noise(0.5)) &&
                    write(dir + "/halftone.pbm", halftone()) && write(dir + "/tiny_1x1.pbm", one) &&
                    write(dir + "/tiny_7x3.pbm", small);
    if (!ok) std::fprintf(stderr, "make_pages: cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
