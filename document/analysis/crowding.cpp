// SPDX-License-Identifier: BSD-2-Clause
#include "crowding.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace kalo_doc {

namespace {

// Rows of the window around one occurrence, 64 columns a word, leftmost in
// bit 63: the shape's box with 2 columns and rows more on every side.
struct Window {
    int64_t words = 0;
    std::vector<uint64_t> page, shape, spread;
    std::vector<uint64_t> inside, on_page;  // by word: the shape's columns, the page's
    uint64_t *row(std::vector<uint64_t> &v, int64_t r) { return v.data() + static_cast<size_t>(r * words); }
};

// The bits [x, x + 64) of a row of `bytes` bytes, leftmost in bit 63; 0
// outside the row.
uint64_t bits_from_bytes(const uint8_t *row, int64_t bytes, int64_t x) {
    const int64_t first = x >= 0 ? x / 8 : -((7 - x) / 8);  // rounded down
    const auto shift = static_cast<uint32_t>(x - first * 8);
    uint64_t v = 0;
    if (first >= 0 && first + 9 <= bytes) {  // inside the row: one load
        std::memcpy(&v, row + first, 8);
        v = __builtin_bswap64(v);
        return shift == 0 ? v : (v << shift | static_cast<uint64_t>(row[first + 8]) >> (8 - shift));
    }
    for (int64_t b = first; b < first + 8; ++b) v = v << 8 | (b >= 0 && b < bytes ? row[b] : 0u);
    if (shift != 0) {
        const int64_t b = first + 8;
        v = v << shift | (b >= 0 && b < bytes ? row[b] : 0u) >> (8 - shift);
    }
    return v;
}

// The bits [x, x + 64) of a row of 32-bit words, leftmost in bit 31.
uint64_t bits_from_words(const uint32_t *row, int64_t words, int64_t x) {
    const int64_t first = x >= 0 ? x / 32 : -((31 - x) / 32);
    const auto shift = static_cast<uint32_t>(x - first * 32);
    const auto word = [&](int64_t k) -> uint64_t { return k >= 0 && k < words ? row[k] : 0u; };
    const uint64_t v = word(first) << 32 | word(first + 1);
    return shift == 0 ? v : (v << shift | word(first + 2) >> (32 - shift));
}

// Of the 64 columns from x on, those in [0, width): a mask.
uint64_t columns_within(int64_t x, int64_t width) {
    const int64_t from = x < 0 ? -x : 0, to = width - x;  // bit positions from the left
    if (to <= 0 || from >= 64) return 0;
    uint64_t mask = from > 0 ? ~0ull >> from : ~0ull;
    if (to < 64) mask &= ~(~0ull >> to);
    return mask;
}

// The shape's rows in the window's frame (2 columns and rows of white
// around), and the mask of its columns: the same at every occurrence.
void frame_shape(const Glyph &s, Window &w) {
    const int64_t width = s.width, height = s.height, rows = height + 4, shape_words = (width + 31) / 32;
    w.words = (width + 4 + 63) / 64;
    w.shape.assign(static_cast<size_t>(rows * w.words), 0);
    w.inside.resize(static_cast<size_t>(w.words));
    for (int64_t k = 0; k < w.words; ++k) w.inside[static_cast<size_t>(k)] = columns_within(64 * k - 2, width);
    for (int64_t sy = 0; sy < height; ++sy) {
        uint64_t *shape = w.row(w.shape, sy + 2);
        for (int64_t k = 0; k < w.words; ++k)
            shape[k] =
                bits_from_words(s.words.data() + static_cast<size_t>(sy * shape_words), shape_words, 64 * k - 2) &
                w.inside[static_cast<size_t>(k)];
    }
}

// `w` holds the shape's frame (frame_shape).
void crowd_occurrence(const Raster &raster, const Occurrence &o, Glyph &s, Window &w) {
    const int64_t width = s.width, height = s.height, rows = height + 4;
    const int64_t left = int64_t{o.x} - 2, top = int64_t{o.bottom} + 1 - height - 2;  // the window's
    const int64_t page_bytes = (int64_t{raster.width} + 7) / 8;
    w.page.assign(w.shape.size(), 0);
    w.on_page.resize(static_cast<size_t>(w.words));
    for (int64_t k = 0; k < w.words; ++k)
        w.on_page[static_cast<size_t>(k)] = columns_within(left + 64 * k, raster.width);
    bool any = false;
    for (int64_t r = 0; r < rows; ++r) {
        const int64_t y = top + r;
        if (y < 0 || y >= raster.height) continue;
        uint64_t *page = w.row(w.page, r);
        const uint64_t *shape = w.row(w.shape, r);
        for (int64_t k = 0; k < w.words; ++k) {
            uint64_t v =
                bits_from_bytes(raster.pixels + static_cast<size_t>(y) * raster.stride, page_bytes, left + 64 * k);
            if (!raster.black_is_one) v = ~v;
            page[k] = v & w.on_page[static_cast<size_t>(k)] & ~shape[k];
            any |= page[k] != 0;
        }
    }
    // Most letters stand clear of other ink: nothing to spread.
    if (!any) return;
    w.spread.resize(w.page.size());
    // Each black page pixel spread over the 5 columns around it, then over
    // the 5 rows.
    for (int64_t r = 0; r < rows; ++r) {
        const uint64_t *p = w.row(w.page, r);
        uint64_t *out = w.row(w.spread, r);
        for (int64_t k = 0; k < w.words; ++k) {
            const uint64_t before = k > 0 ? p[k - 1] : 0, after = k + 1 < w.words ? p[k + 1] : 0;
            out[k] = p[k] | p[k] << 1 | p[k] << 2 | p[k] >> 1 | p[k] >> 2 | after >> 63 | after >> 62 | before << 63 |
                     before << 62;
        }
    }
    for (int64_t y = 0; y < height; ++y) {
        const uint64_t *shape = w.row(w.shape, y + 2);
        for (int64_t k = 0; k < w.words; ++k) {
            uint64_t near = 0;
            for (int64_t r = y; r < y + 5; ++r) near |= w.row(w.spread, r)[k];
            near &= ~shape[k] & w.inside[static_cast<size_t>(k)];
            while (near != 0) {
                const int64_t x = 64 * k - 2 + 63 - __builtin_ctzll(near);  // the rightmost left
                s.crowded[static_cast<size_t>(y * width + x)] = 1;
                near &= near - 1;
            }
        }
    }
}

}  // namespace

void find_crowding(const Raster &raster, AnalysedPage *page) {
    for (Glyph &s : page->shapes) s.crowded.assign(size_t{s.width} * s.height, 0);
    // Occurrences by shape, so that each shape is framed once.
    std::vector<uint32_t> first(page->shapes.size() + 1, 0), order(page->occurrences.size());
    for (const Occurrence &o : page->occurrences) ++first[o.shape + 1];
    for (size_t k = 1; k < first.size(); ++k) first[k] += first[k - 1];
    std::vector<uint32_t> next(first.begin(), first.end() - 1);
    for (uint32_t k = 0; k < order.size(); ++k) order[next[page->occurrences[k].shape]++] = k;
    Window window;
    for (size_t shape = 0; shape < page->shapes.size(); ++shape) {
        if (first[shape] == first[shape + 1]) continue;
        Glyph &s = page->shapes[shape];
        frame_shape(s, window);
        for (uint32_t k = first[shape]; k < first[shape + 1]; ++k)
            crowd_occurrence(raster, page->occurrences[order[k]], s, window);
    }
}

}  // namespace kalo_doc
