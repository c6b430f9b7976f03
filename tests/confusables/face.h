// SPDX-License-Identifier: BSD-2-Clause
// A font file rendered with FreeType as bilevel glyphs at a size and
// resolution, optionally rotated, every glyph placed at a quarter-pixel
// phase: the same text at the same phase renders to the same pixels.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace kalo_test::confusables {

// One rendered glyph: `width` x `height` bytes (1 = black) whose top-left
// pixel lies `left` right of and `top` above the pen's pixel; the pen then
// moves by the advance, in 1/64 pixel, y down.
struct Glyph {
    int32_t width = 0, height = 0, left = 0, top = 0;
    int32_t advance_x = 0, advance_y = 0;
    std::vector<uint8_t> pixels;
    std::vector<std::pair<int32_t, int32_t>> black;            // (x, y) of each black pixel
    int32_t ink_x0 = 0, ink_y0 = 0, ink_x1 = -1, ink_y1 = -1;  // their box
};

// Pixels a byte each, for drawing text into.
struct Canvas {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    Canvas() = default;
    Canvas(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0) {}
    uint8_t at(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height
                   ? pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]
                   : 0;
    }
    void set(int32_t x, int32_t y) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = 1;
    }
};

// An inclusive pixel box; empty when x1 < x0.
struct Box {
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool empty() const { return x1 < x0 || y1 < y0; }
    void add(const Box &b);
};

class Face {
public:
    // Nothing usable (ok() false) when the file is missing or FreeType
    // cannot read it. `degrees` turns every glyph about its pen.
    Face(const std::string &path, uint32_t points, uint32_t dpi, double degrees = 0.0);
    ~Face();
    Face(const Face &) = delete;
    Face &operator=(const Face &) = delete;

    bool ok() const { return face_ != nullptr; }
    bool has(char32_t c) const;
    // The glyph at pen phase (fx, fy) in 1/64 pixel (rounded to quarters).
    const Glyph &glyph(char32_t c, int32_t fx, int32_t fy);
    // Draws `text` with its first pen at (x, y), 1/64 pixel, y down, into
    // `canvas` whose top-left pixel is (ox, oy) of the page; returns the
    // pens of the glyphs (and one past the last) and adds the ink to `ink`.
    std::vector<std::pair<int64_t, int64_t>> draw(const std::u32string &text, int64_t x, int64_t y, Canvas *canvas,
                                                  int32_t ox, int32_t oy, Box *ink = nullptr);
    // The ink box of one glyph drawn at the pen (x, y), in page pixels.
    Box ink_of(char32_t c, int64_t x, int64_t y);
    double em_pixels() const { return em_; }

private:
    struct Library;
    std::unique_ptr<Library> library_;
    void *face_ = nullptr;  // FT_Face
    double em_ = 0, degrees_ = 0;
    std::map<std::tuple<char32_t, int32_t, int32_t>, Glyph> cache_;
};

// The UTF-8 text as code points.
std::u32string decode_utf8(const std::string &text);

}  // namespace kalo_test::confusables
