// SPDX-License-Identifier: BSD-2-Clause
#include "suite.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <set>
#include <span>
#include <thread>
#include <unordered_map>

#include "damage.h"

namespace kalo_test::confusables {

namespace {

// Bold, condensed, narrow and monospaced bold faces first: where a letter
// and a digit differ by a corner or one straight side.
constexpr const char *kFaces[][2] = {
    {"DejaVuSansCondensed-Bold", "truetype/dejavu/DejaVuSansCondensed-Bold.ttf"},
    {"DejaVuSansMono-Bold", "truetype/dejavu/DejaVuSansMono-Bold.ttf"},
    {"DejaVuSans-Bold", "truetype/dejavu/DejaVuSans-Bold.ttf"},
    {"NimbusSansNarrow-Bold", "opentype/urw-base35/NimbusSansNarrow-Bold.otf"},
    {"NimbusSansNarrow-Regular", "opentype/urw-base35/NimbusSansNarrow-Regular.otf"},
    {"NimbusMonoPS-Bold", "opentype/urw-base35/NimbusMonoPS-Bold.otf"},
    {"NimbusSans-Bold", "opentype/urw-base35/NimbusSans-Bold.otf"},
    {"NimbusRoman-Bold", "opentype/urw-base35/NimbusRoman-Bold.otf"},
    {"NotoMono-Regular", "truetype/noto/NotoMono-Regular.ttf"},
    {"NotoSansMono-Bold", "truetype/noto/NotoSansMono-Bold.ttf"},
    {"LiberationSansNarrow-Bold", "truetype/liberation/LiberationSansNarrow-Bold.ttf"},
    {"LiberationMono-Bold", "truetype/liberation/LiberationMono-Bold.ttf"},
    {"NimbusSans-Regular", "opentype/urw-base35/NimbusSans-Regular.otf"},
    {"NimbusRoman-Regular", "opentype/urw-base35/NimbusRoman-Regular.otf"},
    {"NimbusMonoPS-Regular", "opentype/urw-base35/NimbusMonoPS-Regular.otf"},
    {"DejaVuSerifCondensed-Bold", "truetype/dejavu/DejaVuSerifCondensed-Bold.ttf"},
    {"LiberationSerif-Regular", "truetype/liberation/LiberationSerif-Regular.ttf"},
    {"NotoSansMono-Regular", "truetype/noto/NotoSansMono-Regular.ttf"},
};

// What the cells hold: single characters a merge confuses, letter pairs
// that draw like one letter, and words made of them. Single characters
// occur most (every pair hundreds of times a page), pairs half as often,
// words a quarter.
constexpr const char *kSingles[] = {"S", "5", "B",      "8",      "D",      "O",      "0",      "Q", "I", "l", "1",
                                    "Z", "2", "G",      "6",      "g",      "9",      "m",      "d", "h", "w", "e",
                                    "u", "n", "o",      "c",      "a",      "s",      "r",      "i", "v", "K", "X",
                                    "3", "-", "\u2013", "\u2212", "\u00e9", "\u00fc", "\u00f1", ".", ","};
constexpr const char *kPairs[] = {"rn", "cl", "li", "vv"};
constexpr const char *kWords[] = {"modern", "modem", "BASS", "8055", "SOS", "Illinois",
                                  "Data",   "Date",  "30",   "33",   ".80", ".88"};
constexpr int kSingleRepeats = 100;

// The degraded variants, for every size: blur about a third of a stroke,
// one pixel in 250 flipped, the text turned 1.5 degrees, and the scan: a
// ragged edge, every eighth glyph's top broken open, scattered edge flips.
constexpr double kDegrees = 1.5;
constexpr double kSaltShare = 0.004;
constexpr double kJitterShare = 0.2;
constexpr double kOpenShare = 0.125;
constexpr double kScanEdgeFlips = 0.06;
// The photocopy's bleed: a blur of a 25th of the em, sensor noise, and a
// threshold at a third, where bleed-merged letters are near ties.
constexpr double kBleedNoise = 0.08;
constexpr double kBleedThreshold = 0.33;

const std::vector<std::u32string> &readings() {
    static const std::vector<std::u32string> all = [] {
        std::set<char32_t> characters;
        for (const std::string &t : suite_texts())
            for (char32_t c : decode_utf8(t)) characters.insert(c);
        std::vector<std::u32string> out;
        for (char32_t c : characters) out.push_back(std::u32string(1, c));
        for (const char *p : kPairs) out.push_back(decode_utf8(p));
        return out;
    }();
    return all;
}

int repeats_of(size_t item, double scale) {
    const size_t singles = std::size(kSingles), pairs = std::size(kPairs);
    const int base = item < singles           ? kSingleRepeats
                     : item < singles + pairs ? kSingleRepeats / 2
                                              : kSingleRepeats / 4;
    return std::max(2, static_cast<int>(std::lround(base * scale)));
}

uint32_t seed_of(const std::string &face, uint32_t points, uint32_t dpi, Variant v) {
    uint32_t h = 2166136261u;
    for (char c : face) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h ^ (points * 7919u + dpi * 104729u + static_cast<uint32_t>(v) * 15485863u);
}

Bitmap to_bitmap(const Canvas &c) {
    Bitmap b(static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height));
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x)
            if (c.at(x, y) != 0) b.set(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    return b;
}

}  // namespace

const std::vector<std::string> &suite_texts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (const char *s : kSingles) t.emplace_back(s);
        for (const char *s : kPairs) t.emplace_back(s);
        for (const char *s : kWords) t.emplace_back(s);
        return t;
    }();
    return texts;
}

const char *variant_name(Variant v) {
    switch (v) {
        case Variant::clean: return "clean";
        case Variant::blur: return "blur";
        case Variant::salt: return "salt";
        case Variant::rotated: return "rotated";
        case Variant::scan: return "scan";
        case Variant::bleed: return "bleed";
        case Variant::dilated: return "dilated";
        case Variant::eroded: return "eroded";
    }
    return "?";
}

const std::vector<FaceFile> &installed_faces() {
    static const std::vector<FaceFile> faces = [] {
        std::vector<FaceFile> out;
        for (const auto &f : kFaces) {
            const std::string path = std::string("/usr/share/fonts/") + f[1];
            if (Face(path, 10, 72).ok()) out.push_back({f[0], path});
        }
        return out;
    }();
    return faces;
}

std::optional<FaceFile> face_named(const std::string &name) {
    for (const FaceFile &f : installed_faces())
        if (f.name == name) return f;
    return std::nullopt;
}

std::optional<SuitePage> suite_page(const FaceFile &file, uint32_t points, uint32_t dpi, Variant variant,
                                    double scale) {
    SuitePage page;
    page.face = file;
    page.points = points;
    page.dpi = dpi;
    page.variant = variant;
    page.degrees = variant == Variant::rotated ? kDegrees : 0.0;
    Face face(file.path, points, dpi, page.degrees);
    if (!face.ok()) return std::nullopt;
    const double em = face.em_pixels();
    const int32_t margin = std::max<int32_t>(2, static_cast<int32_t>(std::lround(em * 0.25)));
    const int32_t ascent = static_cast<int32_t>(std::ceil(em * 1.0)),
                  descent = static_cast<int32_t>(std::ceil(em * 0.35));
    const int32_t line = ascent + descent + 2 * margin;
    const int32_t width = std::max<int32_t>(400, static_cast<int32_t>(em * 40));
    // The texts the face can draw, mixed: each round places every text that
    // has repeats left. Above an em of 25 pixels, fewer repeats keep the
    // page's size in bounds (a pair still occurs a hundred times).
    const std::vector<std::string> &texts = suite_texts();
    scale *= std::min(1.0, 25.0 / em);
    std::vector<std::pair<uint32_t, uint32_t>> order;  // text, round
    uint32_t rounds = 0;
    for (size_t i = 0; i < texts.size(); ++i) rounds = std::max(rounds, static_cast<uint32_t>(repeats_of(i, scale)));
    for (uint32_t r = 0; r < rounds; ++r)
        for (size_t i = 0; i < texts.size(); ++i) {
            const std::u32string t = decode_utf8(texts[i]);
            if (r < static_cast<uint32_t>(repeats_of(i, scale)) &&
                std::all_of(t.begin(), t.end(), [&](char32_t c) { return face.has(c); }))
                order.emplace_back(static_cast<uint32_t>(i), r);
        }
    // Lay the cells out, then draw them on a canvas of the height they take.
    int32_t x = 0, y = 0;
    for (const auto &[item, round] : order) {
        const std::u32string t = decode_utf8(texts[item]);
        // Every text at every quarter-pixel phase in turn (and down the page
        // too where the text is turned).
        const int64_t fx = static_cast<int64_t>((item + round) % 4) * 16;
        const int64_t fy = page.degrees != 0 ? static_cast<int64_t>((item + round / 4) % 4) * 16 : 0;
        Box ink;
        face.draw(t, fx, fy, nullptr, 0, 0, &ink);
        if (ink.empty()) continue;
        const int32_t cell_w = (ink.x1 - ink.x0 + 1) + 2 * margin;
        if (x > 0 && x + cell_w > width) x = 0, y += line;
        Cell cell;
        cell.item = item;
        // The ink starts `margin` into the cell; the baseline lies `ascent`
        // below the line's top margin.
        cell.pen_x = static_cast<int64_t>(x + margin - ink.x0) * 64 + fx;
        cell.pen_y = static_cast<int64_t>(y + margin + ascent) * 64 + fy;
        cell.box = {x, y, x + cell_w - 1, y + line - 1};
        const auto pens = face.draw(t, cell.pen_x, cell.pen_y, nullptr, 0, 0);
        for (size_t g = 0; g < t.size(); ++g) cell.glyphs.push_back(face.ink_of(t[g], pens[g].first, pens[g].second));
        page.cells.push_back(std::move(cell));
        x += cell_w;
    }
    Canvas canvas(width, y + line);
    for (const Cell &cell : page.cells)
        face.draw(decode_utf8(texts[cell.item]), cell.pen_x, cell.pen_y, &canvas, 0, 0);
    page.clean = to_bitmap(canvas);
    const uint32_t seed = seed_of(file.name, points, dpi, variant);
    switch (variant) {
        case Variant::clean:
        case Variant::rotated: page.input = page.clean; break;
        case Variant::blur: page.input = blurred(page.clean, std::max(0.6, em / 30.0)); break;
        case Variant::salt: page.input = salt_and_pepper(page.clean, kSaltShare, seed); break;
        case Variant::bleed:
            page.input = bled(page.clean, std::max(0.8, em / 25.0), kBleedNoise, kBleedThreshold, seed);
            break;
        case Variant::dilated: page.input = dilated(page.clean); break;
        case Variant::eroded: page.input = eroded(page.clean); break;
        case Variant::scan: {
            Bitmap opened = page.clean;
            std::vector<Box> glyphs;
            for (const Cell &cell : page.cells) glyphs.insert(glyphs.end(), cell.glyphs.begin(), cell.glyphs.end());
            open_strokes(opened, glyphs, seed, kOpenShare, std::max<int32_t>(1, static_cast<int32_t>(em / 16)));
            page.input = scan_like(edge_jitter(opened, seed + 1, kJitterShare), seed + 2, kScanEdgeFlips);
            break;
        }
    }
    return page;
}

namespace {

Canvas crop(const Bitmap &b, const Box &box) {
    Canvas c(box.x1 - box.x0 + 1, box.y1 - box.y0 + 1);
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x) {
            const uint32_t px = static_cast<uint32_t>(box.x0 + x), py = static_cast<uint32_t>(box.y0 + y);
            if (px < b.width && py < b.height && b.get(px, py)) c.set(x, y);
        }
    return c;
}

// Whether the page's pixels in `box` are those of `c` in `at` (a box of the
// same size).
bool same(const Bitmap &page, const Box &box, const Canvas &c, const Box &at) {
    for (int32_t y = 0; y <= box.y1 - box.y0; ++y)
        for (int32_t x = 0; x <= box.x1 - box.x0; ++x) {
            const uint32_t px = static_cast<uint32_t>(box.x0 + x), py = static_cast<uint32_t>(box.y0 + y);
            const bool black = px < page.width && py < page.height && page.get(px, py);
            if (black != (c.at(at.x0 + x, at.y0 + y) != 0)) return false;
        }
    return true;
}

// Differing pixels of `a` against `b` moved by up to a pixel, in
// `window`; stops counting at `limit`.
uint32_t distance(const Canvas &a, const Canvas &b, const Box &w, uint32_t limit = UINT32_MAX) {
    uint32_t best = limit;
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
            uint32_t d = 0;
            for (int32_t y = w.y0; y <= w.y1 && d < best; ++y) {
                const uint8_t *ra = a.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(a.width);
                const int32_t yb = y - dy;
                // Where b's row is off its canvas, b is white.
                const int32_t lo = yb >= 0 && yb < b.height ? std::max(w.x0, dx) : w.x1 + 1;
                const int32_t hi = yb >= 0 && yb < b.height ? std::min(w.x1, b.width - 1 + dx) : w.x1;
                for (int32_t x = w.x0; x < lo; ++x) d += ra[x];
                for (int32_t x = std::max(lo, hi + 1); x <= w.x1; ++x) d += ra[x];
                if (lo <= hi) {
                    const uint8_t *rb = b.pixels.data() + static_cast<size_t>(yb) * static_cast<size_t>(b.width);
                    uint32_t row = 0;
                    for (int32_t x = lo; x <= hi; ++x) row += ra[x] != rb[x - dx];
                    d += row;
                }
            }
            best = std::min(best, d);
        }
    return best;
}

uint32_t black(const Canvas &a, const Box &w) {
    uint32_t n = 0;
    for (int32_t y = w.y0; y <= w.y1; ++y)
        for (int32_t x = w.x0; x <= w.x1; ++x) n += a.at(x, y);
    return n;
}

// How far apart a rival is drawn from a unit's own text is counted up to
// this many pixels; beyond it, it is checked against every decoded form.
constexpr uint32_t kApartCap = 48;

// Reads the glyphs of one page's cells; keeps what it has worked out, for
// the next decoded version of the same page.
class Reader {
public:
    explicit Reader(const SuitePage &page)
        : page_(page),
          face_(page.face.path, page.points, page.dpi, page.degrees),
          pad_(std::max<int32_t>(2, static_cast<int32_t>(std::lround(face_.em_pixels() * 0.25)))) {}

    std::vector<Substitution> substitutions(const Bitmap &decoded) {
        std::vector<Substitution> found;
        if (given_.empty())
            for (const Cell &cell : page_.cells) given_.push_back(crop(page_.input, cell.box));
        for (size_t c = 0; c < page_.cells.size(); ++c) {
            const Cell &cell = page_.cells[c];
            const Canvas &given = given_[c];
            if (same(decoded, cell.box, given, {0, 0, given.width - 1, given.height - 1})) continue;
            const Canvas seen = crop(decoded, cell.box);
            const std::vector<Unit> &units = units_of(cell);
            for (size_t u = 0; u < units.size(); ++u) {
                const Box &w = units[u].window;
                if (same(decoded, {cell.box.x0 + w.x0, cell.box.y0 + w.y0, cell.box.x0 + w.x1, cell.box.y0 + w.y1},
                         given, w))
                    continue;
                const Read read = reading(cell, units[u], u, seen);
                if (read.reading == units[u].reading) continue;
                // The input's reading, unless it is the same as the output's.
                const uint32_t said = reading(cell, units[u], u, given).reading;
                if (read.reading == said || !moved_toward(cell, units[u], read, seen, given)) continue;
                found.push_back({utf8(readings()[said]), utf8(readings()[read.reading]), cell.box.x0, cell.box.y0});
            }
        }
        return found;
    }

private:
    // Another text a unit may read as, with how far its rendering at the
    // unit's pen (or centred on the unit's ink) lies from the unit's own.
    struct Rival {
        uint32_t reading;
        uint32_t apart;  // differing pixels (at least, past kApartCap)
    };
    struct Unit {
        size_t first, end;  // glyphs [first, end) of the cell's text
        uint32_t reading;   // its own
        Box window;         // where it is read, cell pixels
        // The own text at the pen and at the pen's other phases (a matcher
        // may draw it from an occurrence at another phase), and the rivals.
        std::vector<Canvas> own;
        uint32_t own_black = 0;
        Box ink;  // the own glyphs' ink, cell pixels
        std::vector<Rival> rivals;
        std::vector<std::pair<int64_t, int64_t>> pens;  // 1/64 pixel, from the cell's corner
    };

    static std::string utf8(const std::u32string &s) {
        std::string out;
        for (char32_t c : s) {
            if (c < 0x80) out += static_cast<char>(c);
            else if (c < 0x800)
                out += static_cast<char>(0xC0 | (c >> 6)), out += static_cast<char>(0x80 | (c & 0x3F));
            else
                out += static_cast<char>(0xE0 | (c >> 12)), out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    out += static_cast<char>(0x80 | (c & 0x3F));
        }
        return out;
    }

    // The cell's text with its glyphs [first, end) replaced by `with`,
    // moved by (dx, dy), 1/64 pixel.
    Canvas rendering(const Cell &cell, const Unit &unit, const std::u32string &with, int32_t dx = 0, int32_t dy = 0) {
        const std::u32string text = decode_utf8(suite_texts()[cell.item]);
        Canvas c(cell.box.x1 - cell.box.x0 + 1, cell.box.y1 - cell.box.y0 + 1);
        for (size_t g = 0; g < text.size(); ++g)
            if (g < unit.first || g >= unit.end)
                face_.draw(std::u32string(1, text[g]), unit.pens[g].first, unit.pens[g].second, &c, 0, 0);
        face_.draw(with, unit.pens[unit.first].first + dx, unit.pens[unit.first].second + dy, &c, 0, 0);
        return c;
    }

    // A unit's reading, and where the rival it reads as was drawn.
    struct Read {
        uint32_t reading;
        int32_t phase, dx, dy;  // 1/64 pixel
    };

    // Pixels where the rival and the own text differ, with one around them.
    static Box marks_between(const Canvas &own, const Canvas &other, const Box &window) {
        Box marks;
        for (int32_t y = window.y0; y <= window.y1; ++y)
            for (int32_t x = window.x0; x <= window.x1; ++x)
                if (own.at(x, y) != other.at(x, y)) marks.add({x, y, x, y});
        if (marks.empty()) return marks;
        return {std::max(window.x0, marks.x0 - 1), std::max(window.y0, marks.y0 - 1),
                std::min(window.x1, marks.x1 + 1), std::min(window.y1, marks.y1 + 1)};
    }

    // Whether the coder moved the pixels that tell the unit from the rival
    // it now reads as toward that rival: an é whose accent the blur of the
    // scan took away reads as e before coding and after, whatever the
    // coder did to its body.
    bool moved_toward(const Cell &cell, const Unit &unit, const Read &read, const Canvas &seen, const Canvas &given) {
        const Canvas other = rendering(cell, unit, readings()[read.reading], read.dx, read.dy);
        const Box marks = marks_between(unit.own[static_cast<size_t>(read.phase / 16)], other, unit.window);
        return !marks.empty() && distance(seen, other, marks) < distance(given, other, marks);
    }

    // Calls `use` with the cell drawn with reading `r` in place of the
    // unit at pen phase `phase` (1/64 pixel): at the pen, and centred on
    // the unit's ink across, standing on its bottom, where that is more
    // than the shifts cover (a matcher places a shape by its fit, not by a
    // pen it never saw; centred up and down, an e would stand in for the
    // body of an é, leaving the accent out of the count).
    template <typename Use>
    void for_each_placing(const Cell &cell, const Unit &unit, uint32_t r, int32_t phase, Use use) {
        const std::u32string &text = readings()[r];
        Box at_pen;
        face_.draw(text, unit.pens[unit.first].first + phase, unit.pens[unit.first].second, nullptr, 0, 0, &at_pen);
        if (at_pen.empty()) return;
        use(rendering(cell, unit, text, phase, 0), phase, 0);
        const int32_t cx = (unit.ink.x0 + unit.ink.x1 - at_pen.x0 - at_pen.x1) / 2;
        const int32_t cy = unit.ink.y1 - at_pen.y1;
        if (std::abs(cx) > 1 || std::abs(cy) > 1)
            use(rendering(cell, unit, text, phase + 64 * cx, 64 * cy), phase + 64 * cx, 64 * cy);
    }

    const std::vector<Unit> &units_of(const Cell &cell) {
        const auto key = std::make_tuple(cell.item, cell.pen_x & 63, cell.pen_y & 63);
        if (auto it = units_.find(key); it != units_.end()) return it->second;
        std::vector<Unit> &units = units_[key];
        const std::u32string text = decode_utf8(suite_texts()[cell.item]);
        auto pens = face_.draw(text, cell.pen_x - 64 * int64_t{cell.box.x0}, cell.pen_y - 64 * int64_t{cell.box.y0},
                               nullptr, 0, 0);
        const std::vector<std::u32string> &all = readings();
        auto index_of = [&](const std::u32string &s) {
            return static_cast<uint32_t>(std::find(all.begin(), all.end(), s) - all.begin());
        };
        std::vector<std::pair<size_t, size_t>> spans;
        for (size_t g = 0; g < text.size(); ++g) spans.emplace_back(g, g + 1);
        for (size_t g = 0; g + 1 < text.size(); ++g)
            if (index_of(text.substr(g, 2)) < all.size()) spans.emplace_back(g, g + 2);
        for (const auto &[first, end] : spans) {
            Unit unit{first, end, index_of(text.substr(first, end - first)), {}, {}, 0, {}, {}, pens};
            Box ink;
            for (size_t g = first; g < end; ++g)
                ink.add({cell.glyphs[g].x0 - cell.box.x0, cell.glyphs[g].y0 - cell.box.y0,
                         cell.glyphs[g].x1 - cell.box.x0, cell.glyphs[g].y1 - cell.box.y0});
            const int32_t w = cell.box.x1 - cell.box.x0, h = cell.box.y1 - cell.box.y0;
            unit.window = {std::max(0, ink.x0 - pad_), std::max(0, ink.y0 - pad_), std::min(w, ink.x1 + pad_),
                           std::min(h, ink.y1 + pad_)};
            for (int32_t phase = 0; phase < 64; phase += 16)
                unit.own.push_back(rendering(cell, unit, all[unit.reading], phase, 0));
            unit.own_black = black(unit.own[0], unit.window);
            unit.ink = ink;
            for (uint32_t r = 0; r < all.size(); ++r) {
                // A pair that begins or ends with the unit ("cl" for the c
                // of "cl") is the unit beside its own neighbour.
                const std::u32string &own = all[unit.reading], &rival = all[r];
                const bool extends = rival.size() > own.size() && (rival.starts_with(own) || rival.ends_with(own));
                if (r == unit.reading || extends ||
                    !std::all_of(rival.begin(), rival.end(), [&](char32_t c) { return face_.has(c); }))
                    continue;
                uint32_t apart = kApartCap;
                for_each_placing(cell, unit, r, 0, [&](const Canvas &other, int32_t, int32_t) {
                    apart = std::min(apart, distance(unit.own[0], other, unit.window, apart));
                });
                unit.rivals.push_back({r, apart});
            }
            units.push_back(std::move(unit));
        }
        return units;
    }

    // What `image` (the cell's pixels) reads as at `unit`: its own text, or
    // the rival nearest to it where that is nearer than its own.
    Read reading(const Cell &cell, const Unit &unit, size_t u, const Canvas &image) {
        std::string key(reinterpret_cast<const char *>(&cell.item), sizeof cell.item);
        key += static_cast<char>(cell.pen_x & 63);
        key += static_cast<char>(cell.pen_y & 63);
        key += static_cast<char>(u);
        key.append(image.pixels.begin(), image.pixels.end());
        if (auto it = memo_.find(key); it != memo_.end()) return it->second;
        Read best{unit.reading, 0, 0, 0};
        uint32_t best_distance = UINT32_MAX;
        for (const Canvas &own : unit.own)
            best_distance = std::min(best_distance, distance(image, own, unit.window, best_distance));
        const uint32_t own_distance = best_distance;
        for (const Rival &r : unit.rivals) {
            if (best_distance == 0) break;
            // A rival nearer than the own text lies within about twice the
            // own distance of it (give or take a shift and a phase).
            if (r.apart > 3 * own_distance + 8) continue;
            for (int32_t phase = 0; phase < 64; phase += 16)
                for_each_placing(cell, unit, r.reading, phase, [&](const Canvas &other, int32_t dx, int32_t dy) {
                    // Drawn alike (a pixel or two, or a twentieth of the
                    // ink) as the own text at some phase: an e and the
                    // body of an é, with the accent's pixel or two.
                    const uint32_t loose = std::max<uint32_t>(2, unit.own_black / 20);
                    uint32_t from_own = loose + 1;
                    for (const Canvas &own : unit.own)
                        from_own = std::min(from_own, distance(own, other, unit.window, from_own));
                    if (from_own <= loose &&
                        from_own <= std::max<uint32_t>(2, std::min(unit.own_black, black(other, unit.window)) / 20))
                        return;
                    const uint32_t d = distance(image, other, unit.window, best_distance);
                    if (d >= best_distance) return;
                    // Nearer on the whole, and nearer where the two differ
                    // (an e for an é whose body drifted by a few pixels
                    // keeps the accent: it is no e).
                    const Box marks = marks_between(unit.own[static_cast<size_t>(phase / 16)], other, unit.window);
                    if (marks.empty()) return;
                    uint32_t own_marks = UINT32_MAX;
                    for (const Canvas &o : unit.own)
                        own_marks = std::min(own_marks, distance(image, o, marks, own_marks));
                    if (distance(image, other, marks, own_marks) < own_marks)
                        best = {r.reading, phase, dx, dy}, best_distance = d;
                });
        }
        memo_.emplace(std::move(key), best);
        return best;
    }

    const SuitePage &page_;
    Face face_;
    int32_t pad_;
    std::map<std::tuple<uint32_t, int64_t, int64_t>, std::vector<Unit>> units_;
    std::unordered_map<std::string, Read> memo_;
    std::vector<Canvas> given_;  // the input's cells
};

// Runs jobs 0..count-1 in `threads` threads.
void in_threads(size_t count, unsigned threads, const std::function<void(size_t)> &job) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t k; (k = next.fetch_add(1)) < count;) job(k);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < std::max(1u, threads); ++t) pool.emplace_back(work);
    work();
    for (std::thread &t : pool) t.join();
}

// Case indices grouped by what `same` says is one job.
template <typename Same>
std::vector<std::vector<size_t>> grouped(const std::vector<Case> &cases, Same same) {
    std::vector<std::vector<size_t>> groups;
    for (size_t k = 0; k < cases.size(); ++k) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const std::vector<size_t> &g) { return same(cases[g[0]], cases[k]); });
        if (it == groups.end()) groups.push_back({k});
        else it->push_back(k);
    }
    return groups;
}

void judge(Outcome &o, Reader &reader, const SuitePage &page, const Bitmap &decoded) {
    o.coded = true;
    o.exact = decoded == page.input;
    o.found = reader.substitutions(decoded);
}

}  // namespace

std::vector<Substitution> find_substitutions(const SuitePage &page, const Bitmap &decoded) {
    return Reader(page).substitutions(decoded);
}

std::vector<Outcome> run_cases(const std::vector<Case> &cases, const LossyCoding &coding, unsigned threads,
                               double scale) {
    std::vector<Outcome> outcomes(cases.size());
    for (size_t k = 0; k < cases.size(); ++k) outcomes[k].what = cases[k];
    const auto jobs = grouped(cases, [](const Case &a, const Case &b) {
        return a.face == b.face && a.points == b.points && a.dpi == b.dpi && a.variant == b.variant;
    });
    in_threads(jobs.size(), threads, [&](size_t j) {
        const Case &c = cases[jobs[j][0]];
        const std::optional<FaceFile> file = face_named(c.face);
        const std::optional<SuitePage> page =
            file.has_value() ? suite_page(*file, c.points, c.dpi, c.variant, scale) : std::nullopt;
        if (!page.has_value()) return;
        Reader reader(*page);
        for (size_t k : jobs[j]) {
            outcomes[k].cells = page->cells.size();
            const std::optional<Bitmap> decoded = coding(page->input, c.dpi, cases[k].quality);
            if (decoded.has_value() && decoded->width == page->input.width && decoded->height == page->input.height)
                judge(outcomes[k], reader, *page, *decoded);
        }
    });
    return outcomes;
}

std::vector<Outcome> run_document_cases(const std::vector<Case> &cases, const LossyPages &coding, unsigned threads,
                                        double scale) {
    std::vector<Outcome> outcomes(cases.size());
    for (size_t k = 0; k < cases.size(); ++k) outcomes[k].what = cases[k];
    const auto jobs = grouped(cases, [](const Case &a, const Case &b) {
        return a.face == b.face && a.points == b.points && a.dpi == b.dpi;
    });
    in_threads(jobs.size(), threads, [&](size_t j) {
        const Case &c = cases[jobs[j][0]];
        const std::optional<FaceFile> file = face_named(c.face);
        if (!file.has_value()) return;
        // One page per variant, made once; one document per quality.
        std::vector<Variant> variants;
        for (size_t k : jobs[j])
            if (std::find(variants.begin(), variants.end(), cases[k].variant) == variants.end())
                variants.push_back(cases[k].variant);
        std::vector<SuitePage> pages;
        for (Variant v : variants) {
            std::optional<SuitePage> p = suite_page(*file, c.points, c.dpi, v, scale);
            if (!p.has_value()) return;
            pages.push_back(std::move(*p));
        }
        std::vector<std::unique_ptr<Reader>> readers;
        std::vector<Bitmap> inputs;
        for (const SuitePage &p : pages) readers.push_back(std::make_unique<Reader>(p)), inputs.push_back(p.input);
        std::vector<uint32_t> qualities;
        for (size_t k : jobs[j])
            if (std::find(qualities.begin(), qualities.end(), cases[k].quality) == qualities.end())
                qualities.push_back(cases[k].quality);
        for (uint32_t q : qualities) {
            const std::optional<std::vector<Bitmap>> decoded = coding(inputs, c.dpi, q);
            for (size_t k : jobs[j]) {
                if (cases[k].quality != q) continue;
                const size_t v = static_cast<size_t>(std::find(variants.begin(), variants.end(), cases[k].variant) -
                                                     variants.begin());
                outcomes[k].cells = pages[v].cells.size();
                if (decoded.has_value() && decoded->size() == pages.size() &&
                    (*decoded)[v].width == inputs[v].width && (*decoded)[v].height == inputs[v].height)
                    judge(outcomes[k], *readers[v], pages[v], (*decoded)[v]);
            }
        }
    });
    return outcomes;
}

namespace {

std::vector<Case> every_variant_and_quality(const std::vector<std::string> &faces,
                                            const std::vector<std::pair<uint32_t, uint32_t>> &sizes) {
    std::vector<Case> cases;
    for (const std::string &face : faces)
        for (const auto &[points, dpi] : sizes)
            for (const auto &variants :
                 {std::span<const Variant>(kVariants), std::span<const Variant>(kHardVariants)})
                for (Variant v : variants)
                    for (uint32_t q : kQualities) cases.push_back({face, points, dpi, v, q});
    return cases;
}

std::vector<std::string> face_names() {
    std::vector<std::string> names;
    for (const FaceFile &f : installed_faces()) names.push_back(f.name);
    return names;
}

}  // namespace

std::vector<Case> full_cases() {
    // Every point size where digits and letters merge (100 and 150 dpi),
    // fewer above, where glyphs are larger and pages slower to read.
    const std::vector<std::pair<uint32_t, uint32_t>> sizes = {{5, 100},  {6, 100},  {7, 100}, {8, 100}, {10, 100},
                                                              {12, 100}, {5, 150},  {6, 150}, {7, 150}, {8, 150},
                                                              {10, 150}, {12, 150}, {5, 200}, {6, 200}, {8, 200},
                                                              {10, 200}, {5, 300},  {8, 300}};
    return every_variant_and_quality(face_names(), sizes);
}

std::vector<Case> quick_cases() {
    // The six hardest faces, at the sizes of the failures found.
    std::vector<std::string> faces = face_names();
    faces.resize(std::min<size_t>(faces.size(), 6));
    const std::vector<std::pair<uint32_t, uint32_t>> sizes = {{5, 100}, {8, 100}, {6, 150},
                                                              {9, 150}, {7, 200}, {6, 300}};
    return every_variant_and_quality(faces, sizes);
}

std::vector<Case> share_cases() {
    // The failures: the condensed bold face at 6 points, 150 dpi
    // (12-pixel capitals); a bold o broken open at 7 points; digits at
    // 100 dpi.
    std::vector<Case> cases;
    for (uint32_t q : {75u, 150u}) cases.push_back({"DejaVuSansCondensed-Bold", 6, 150, Variant::clean, q});
    cases.push_back({"DejaVuSansCondensed-Bold", 7, 150, Variant::scan, 50});
    cases.push_back({"NimbusSansNarrow-Bold", 8, 100, Variant::clean, 75});
    cases.push_back({"DejaVuSansMono-Bold", 6, 200, Variant::clean, 255});
    return cases;
}

std::vector<std::string> failures(const std::vector<Outcome> &outcomes) {
    std::vector<std::string> lines;
    for (const Outcome &o : outcomes) {
        const std::string where = o.what.face + " " + std::to_string(o.what.points) + " pt " +
                                  std::to_string(o.what.dpi) + " dpi " + variant_name(o.what.variant) + " q" +
                                  std::to_string(o.what.quality);
        if (!o.coded) {
            lines.push_back(where + ": not made, coded or decoded");
            continue;
        }
        if (o.what.quality == 255 && !o.exact) lines.push_back(where + ": not exact");
        for (const Substitution &s : o.found)
            lines.push_back(where + ": \"" + s.was + "\" reads as \"" + s.reads_as + "\" at " + std::to_string(s.x) +
                            "," + std::to_string(s.y));
    }
    return lines;
}

std::vector<Separation> letter_digit_separation() {
    std::vector<Separation> out;
    for (const FaceFile &file : installed_faces()) {
        // Pixel sizes of the em from 6 to 40 (a point at 72 dpi is a pixel).
        for (uint32_t em = 6; em <= 40; ++em) {
            Face face(file.path, em, 72);
            const int32_t side = static_cast<int32_t>(em) * 2;
            auto drawn = [&](char32_t c) {
                Canvas canvas(side, side);
                face.draw(std::u32string(1, c), 64 * (em / 4), 64 * static_cast<int64_t>(em) * 3 / 2, &canvas, 0, 0);
                return canvas;
            };
            const Box all{0, 0, side - 1, side - 1};
            const Box x = face.ink_of(U'x', 0, 0);
            const Canvas s = drawn(U'S'), five = drawn(U'5'), b = drawn(U'B'), eight = drawn(U'8');
            const uint32_t fewest = std::min({black(s, all), black(five, all), black(b, all), black(eight, all)});
            out.push_back({file.name, em, 72, static_cast<double>(x.y1 - x.y0 + 1), distance(s, five, all),
                           distance(b, eight, all), std::max<uint32_t>(2, fewest / 20)});
        }
    }
    return out;
}

}  // namespace kalo_test::confusables
