// SPDX-License-Identifier: BSD-2-Clause
#include "face.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace kalo_test::confusables {

// Renders a font's glyphs through FreeType into black-or-white pixels and lays text out with them.
// Drawing walks a pen in 1/64 pixel, splits each position into a whole pixel and a phase, and
// fetches the glyph for that phase from a cache filled on first use. The same walk either paints a
// canvas or, given none, just measures ink boxes and pens, so measured and painted text agree.
// Callers must check ok() before asking for glyphs, as rendering uses the face without testing it.
void Box::add(const Box &b) {
    if (b.empty()) return;
    // An empty box must be replaced, not widened: its default corner at 0 would turn an added
    // 10..20 into 0..20.
    if (empty()) {
        *this = b;
        return;
    }
    x0 = std::min(x0, b.x0), y0 = std::min(y0, b.y0), x1 = std::max(x1, b.x1), y1 = std::max(y1, b.y1);
}

// Held as a member so that it is destroyed after ~Face's body has released the face;
// FT_Done_FreeType would otherwise free the face first.
struct Face::Library {
    FT_Library ft = nullptr;
    ~Library() {
        if (ft != nullptr) FT_Done_FreeType(ft);
    }
};

Face::Face(const std::string &path, uint32_t points, uint32_t dpi, double degrees)
    : library_(std::make_unique<Library>()), em_(points * dpi / 72.0), degrees_(degrees) {
    if (FT_Init_FreeType(&library_->ft) != 0) return;
    FT_Face face = nullptr;
    if (FT_New_Face(library_->ft, path.c_str(), 0, &face) != 0) return;
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(points) * 64, dpi, dpi) != 0) {
        // The destructor frees only `face_`, which is not set yet, so the face must be released
        // here.
        FT_Done_Face(face);
        return;
    }
    face_ = face;
}

Face::~Face() {
    if (face_ != nullptr) FT_Done_Face(static_cast<FT_Face>(face_));
}

bool Face::has(char32_t c) const {
    return face_ != nullptr && FT_Get_Char_Index(static_cast<FT_Face>(face_), c) != 0;
}

const Glyph &Face::glyph(char32_t c, int32_t fx, int32_t fy) {
    // Rounds to the nearest quarter: 23 becomes 16 and 24 becomes 32. A phase of 56 or more
    // becomes 64, a whole pixel, which the offset given to FreeType carries into the glyph's
    // placement.
    fx = (fx + 8) / 16 * 16;
    fy = (fy + 8) / 16 * 16;
    const auto key = std::make_tuple(c, fx, fy);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    // The entry is made before loading, so a glyph that fails to load stays cached as blank with
    // no advance. Map entries do not move, so returned references outlast later insertions.
    Glyph &g = cache_[key];
    FT_Face face = static_cast<FT_Face>(face_);
    const double a = degrees_ * M_PI / 180.0;
    FT_Matrix m;
    // FreeType takes 16.16 fixed point: at 1.5 degrees the cosine is 65514 and the sine 1716. The
    // matrix turns the advance too, so the baseline follows the slope.
    m.xx = static_cast<FT_Fixed>(std::lround(std::cos(a) * 65536.0));
    m.xy = static_cast<FT_Fixed>(std::lround(-std::sin(a) * 65536.0));
    m.yx = static_cast<FT_Fixed>(std::lround(std::sin(a) * 65536.0));
    m.yy = m.xx;
    // FreeType's y runs up: a phase down the page is a negative offset.
    FT_Vector delta{fx, -fy};
    FT_Set_Transform(face, &m, &delta);
    // Unhinted coverage at half a pixel, as a scanner thresholds the page:
    // no outline is snapped to the grid.
    if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) return g;
    // The next load reuses this slot, so everything needed is copied out.
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap &b = slot->bitmap;
    g.width = static_cast<int32_t>(b.width);
    g.height = static_cast<int32_t>(b.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.advance_x = static_cast<int32_t>(slot->advance.x);
    g.advance_y = -static_cast<int32_t>(slot->advance.y);
    g.pixels.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
    for (int32_t y = 0; y < g.height; ++y) {
        const unsigned char *row = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
        for (int32_t x = 0; x < g.width; ++x)
            g.pixels[static_cast<size_t>(y) * static_cast<size_t>(g.width) + static_cast<size_t>(x)] =
                row[x] >= 128 ? 1 : 0;
    }
    for (int32_t y = 0; y < g.height; ++y)
        for (int32_t x = 0; x < g.width; ++x)
            if (g.pixels[static_cast<size_t>(y) * static_cast<size_t>(g.width) + static_cast<size_t>(x)] != 0) {
                // The first black pixel seeds the box, so this must run before it joins `black`. A
                // glyph without ink keeps the empty box.
                if (g.black.empty()) g.ink_x0 = g.ink_x1 = x, g.ink_y0 = g.ink_y1 = y;
                g.ink_x0 = std::min(g.ink_x0, x), g.ink_x1 = std::max(g.ink_x1, x);
                g.ink_y0 = std::min(g.ink_y0, y), g.ink_y1 = std::max(g.ink_y1, y);
                g.black.emplace_back(x, y);
            }
    return g;
}

namespace {

// Rounds down, where plain division would round toward zero: -1 gives pixel -1, leaving a phase of
// 63 rather than a negative one.
int64_t floor_pixel(int64_t v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); }

}  // namespace

std::vector<std::pair<int64_t, int64_t>> Face::draw(const std::u32string &text, int64_t x, int64_t y, Canvas *canvas,
                                                    int32_t ox, int32_t oy, Box *ink) {
    std::vector<std::pair<int64_t, int64_t>> pens;
    for (char32_t c : text) {
        pens.emplace_back(x, y);
        // A pen at 100 is pixel 1, phase 36, drawn at phase 32. The pen itself keeps its exact
        // value, so rounding does not build up along the text.
        const int64_t px = floor_pixel(x), py = floor_pixel(y);
        const Glyph &g = glyph(c, static_cast<int32_t>(x - px * 64), static_cast<int32_t>(y - py * 64));
        const int32_t gx = static_cast<int32_t>(px) + g.left, gy = static_cast<int32_t>(py) - g.top;
        if (canvas != nullptr)
            for (const auto &[k, r] : g.black) canvas->set(gx + k - ox, gy + r - oy);
        Box box;
        if (!g.black.empty()) box = {gx + g.ink_x0, gy + g.ink_y0, gx + g.ink_x1, gy + g.ink_y1};
        if (ink != nullptr) ink->add(box);
        x += g.advance_x;
        y += g.advance_y;
    }
    pens.emplace_back(x, y);
    return pens;
}

Box Face::ink_of(char32_t c, int64_t x, int64_t y) {
    Box box;
    draw(std::u32string(1, c), x, y, nullptr, 0, 0, &box);
    return box;
}

std::u32string decode_utf8(const std::string &text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        // Keeps the lead byte's payload bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9. The length
        // comes from the lead byte alone, so the text must be well-formed UTF-8.
        char32_t v = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + static_cast<size_t>(k) < text.size(); ++k)
            v = (v << 6) | (static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0x3F);
        out.push_back(v);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

}  // namespace kalo_test::confusables
