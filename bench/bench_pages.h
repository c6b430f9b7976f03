// SPDX-License-Identifier: BSD-2-Clause
// Pages for the benchmarks: the rendered sample page and noise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BenchPage {
    uint32_t width = 0, height = 0, bytes_per_row = 0;
    std::vector<uint8_t> rows;  // 1 = black
};

// A raw (P4) PBM file; empty when it cannot be read.
BenchPage read_pbm(const std::string &path);
// A PostScript page rendered by Ghostscript at 300 dpi; empty when it fails.
BenchPage rendered_page(const std::string &postscript);
BenchPage noise_page(uint32_t width, uint32_t height, double density);
