// SPDX-License-Identifier: BSD-2-Clause
// Test pages: bitmaps with 1 = black and rows of (width + 7) / 8 bytes, and
// the host rasters made from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kalo_test {

struct Bitmap {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rows;  // stride() bytes a row, bits beyond the width 0

    Bitmap() = default;
    Bitmap(uint32_t w, uint32_t h) : width(w), height(h), rows(size_t{(w + 7) / 8} * h, 0) {}
    uint32_t stride() const { return (width + 7) / 8; }
    bool get(uint32_t x, uint32_t y) const { return (rows[size_t{y} * stride() + x / 8] >> (7 - x % 8)) & 1; }
    void set(uint32_t x, uint32_t y, bool black = true) {
        uint8_t &byte = rows[size_t{y} * stride() + x / 8];
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
        byte = black ? (byte | bit) : (byte & ~bit);
    }
    bool operator==(const Bitmap &other) const = default;
};

Bitmap white_page(uint32_t width, uint32_t height);
Bitmap black_page(uint32_t width, uint32_t height);
// Each pixel black with probability `density`, from a fixed seed.
Bitmap noise_page(uint32_t width, uint32_t height, double density, uint32_t seed = 1);
// A dither: each row a pattern `period` pixels wide (at most 32), a new one
// every row, 1% of its pixels flipped.
Bitmap dither_page(uint32_t width, uint32_t height, uint32_t period, uint32_t seed = 1);
// Glyph-like shapes in lines: strokes, bowls and dots at text sizes.
Bitmap glyph_page(uint32_t width, uint32_t height, uint32_t seed = 7);
// Scan-like damage: edge pixels flipped at random (12% by default), and a
// few specks.
Bitmap scan_like(const Bitmap &clean, uint32_t seed, double edge_flips = 0.12);
// `page` drawn with its top-left corner at (dx, dy) on a white canvas of
// its own size; what falls off the canvas is cut.
Bitmap placed(const Bitmap &page, uint32_t width, uint32_t height, uint32_t dx, uint32_t dy);
// The template-0 context of pixel (x, y) with the nominal adaptive pixels
// (T.88 6.2.5.3), gathered pixel by pixel: the reference for the coders.
uint32_t template0_context(const Bitmap &page, int64_t x, int64_t y);
// The table of small pages every mode is proved on: widths 1, 7, 8, 31,
// 32, 33, 63, 64, 65 and 2479 by heights 1, 2, 3 and 41; white, black,
// noise at three densities, and glyph-like shapes on the taller ones.
struct NamedPage {
    std::string name;
    Bitmap page;
};
std::vector<NamedPage> page_table();

// A PostScript file rendered by Ghostscript at `dpi`, or nothing when
// Ghostscript is not available; the bundled sample page by default.
std::optional<Bitmap> render_postscript(const std::string &path, uint32_t dpi);
std::optional<Bitmap> rendered_text_page(uint32_t dpi = 300);
// Every page of a PostScript file, or none without Ghostscript.
std::vector<Bitmap> render_postscript_pages(const std::string &path, uint32_t dpi);

// The host's raster of a page: rows `bytes_per_row` apart; 1 = black when
// `black_is_one`, else inverted; bits and bytes past the page set when
// `pad_set`, else clear. Bytes of a row beyond `bytes_per_row` are dropped.
std::vector<uint8_t> host_raster(const Bitmap &page, uint32_t bytes_per_row, bool black_is_one, bool pad_set);
// What the library sees of a raster whose rows are shorter than the page:
// the columns from bytes_per_row * 8 on are white.
Bitmap visible_part(const Bitmap &page, uint32_t bytes_per_row);

// 8-connected components of black pixels by flood fill: bounding box
// (inclusive) and pixel count, in raster order of their first pixel.
struct ComponentBox {
    int32_t x0, y0, x1, y1;
    uint32_t pixels;
};
std::vector<ComponentBox> flood_fill_components(const Bitmap &page);

// Reads and writes binary PBM.
std::optional<Bitmap> parse_pbm(const std::vector<uint8_t> &bytes);
std::vector<uint8_t> to_pbm(const Bitmap &page);

std::vector<uint8_t> read_file(const std::string &path);
bool write_file(const std::string &path, const std::vector<uint8_t> &bytes);
// A fresh directory below the system's temporary one, removed with
// everything in it when the test process ends.
std::string temp_dir();
// Runs a shell command; true when it exits 0.
bool run(const std::string &command);
bool have_program(const std::string &name);

}  // namespace kalo_test
