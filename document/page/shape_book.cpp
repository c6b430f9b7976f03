// SPDX-License-Identifier: BSD-2-Clause
#include "shape_book.h"

#include <algorithm>

#include "shape_bits.h"

namespace kalo_doc {

namespace {

uint32_t stride_words(uint32_t width) { return (width + 31) / 32; }

// The 32 pixels of row `row` from column `x` on, both within the shape.
uint32_t bits_from(const Glyph &s, uint32_t x, uint32_t row) {
    return bits_at(s, static_cast<int32_t>(x), static_cast<int32_t>(row));
}

// FNV-1a over the box's size and its pixels, 32 at a time from its left
// edge, so that the same ink hashes alike whatever border surrounds it.
uint64_t hash_of(const Glyph &s, const Ink &ink) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    const uint32_t width = ink.right - ink.left;
    mix(width);
    mix(ink.bottom - ink.top);
    for (uint32_t y = ink.top; y < ink.bottom; ++y) {
        for (uint32_t x = 0; x < width; x += 32) {
            const uint32_t n = std::min(32u, width - x);
            const uint32_t bits = bits_from(s, ink.left + x, y) & (n == 32 ? ~0u : ~(~0u >> n));
            mix(bits);
        }
    }
    return h;
}

bool same_ink(const Glyph &a, const Glyph &b) {
    const Ink &ia = a.ink, &ib = b.ink;
    const uint32_t width = ia.right - ia.left;
    if (width != ib.right - ib.left || ia.bottom - ia.top != ib.bottom - ib.top) return false;
    for (uint32_t y = 0; y < ia.bottom - ia.top; ++y) {
        for (uint32_t x = 0; x < width; x += 32) {
            const uint32_t mask = width - x >= 32 ? ~0u : ~(~0u >> (width - x));
            if (((bits_from(a, ia.left + x, ia.top + y) ^ bits_from(b, ib.left + x, ib.top + y)) & mask) != 0)
                return false;
        }
    }
    return true;
}

// The book's shape crowded wherever `other` (the same ink from another page)
// is, and beyond other's box, where its occurrences were not looked at.
void merge_crowding(Glyph *kept, const Glyph &other) {
    if (kept->crowded.empty()) return;
    if (other.crowded.empty()) {
        kept->crowded.clear();
        return;
    }
    const int64_t ox = int64_t{other.ink.left} - kept->ink.left, oy = int64_t{other.ink.top} - kept->ink.top;
    for (int64_t y = 0; y < kept->height; ++y)
        for (int64_t x = 0; x < kept->width; ++x) {
            const int64_t u = x + ox, v = y + oy;
            const bool outside = u < 0 || v < 0 || u >= other.width || v >= other.height;
            if (outside || other.crowded[static_cast<size_t>(v) * other.width + static_cast<size_t>(u)])
                kept->crowded[static_cast<size_t>(y) * kept->width + static_cast<size_t>(x)] = 1;
        }
}

}  // namespace

// The first and last black columns of each row from its words: the
// leading and trailing zeros of the outermost words that hold ink.
Ink ink_of(const Glyph &s) {
    const uint32_t stride = stride_words(s.width);
    Ink ink{s.width, s.height, 0, 0};
    for (uint32_t y = 0; y < s.height; ++y) {
        const uint32_t *row = s.words.data() + size_t{y} * stride;
        for (uint32_t i = 0; i < stride; ++i) {
            if (row[i] == 0) continue;
            ink.top = std::min(ink.top, y);
            ink.bottom = y + 1;
            ink.left = std::min(ink.left, 32 * i + static_cast<uint32_t>(__builtin_clz(row[i])));
            ink.right = std::max(ink.right, 32 * i + 32 - static_cast<uint32_t>(__builtin_ctz(row[i])));
        }
    }
    if (ink.right == 0) ink = {0, 0, 0, 0};  // no black pixel
    return ink;
}

void find_ink(Glyph &shape) {
    shape.ink = ink_of(shape);
    shape.hash = hash_of(shape, shape.ink);
}

std::vector<BookEntry> ShapeBook::add_page(std::vector<Glyph> &&shapes, const std::vector<Occurrence> &occurrences) {
    ++page_number_;
    // Where the page's occurrences of each shape reach leftmost and
    // topmost: a book shape of wider white borders, moved so that its ink
    // lands where theirs was, must not start left of the page or above it.
    // T.88 lets a symbol stand partly outside its region, but poppler then
    // draws a bitmap placed left of the page a column off.
    std::vector<int64_t> least_x(shapes.size(), INT64_MAX), least_top(shapes.size(), INT64_MAX);
    for (const Occurrence &o : occurrences) {
        if (o.shape >= shapes.size()) continue;
        least_x[o.shape] = std::min<int64_t>(least_x[o.shape], o.x);
        least_top[o.shape] = std::min<int64_t>(least_top[o.shape],
                                               int64_t{o.bottom} + 1 - static_cast<int64_t>(shapes[o.shape].height));
    }
    std::vector<BookEntry> entries;
    entries.reserve(shapes.size());
    for (size_t k = 0; k < shapes.size(); ++k) {
        Glyph &shape = shapes[k];
        const Ink ink = shape.ink;
        const uint64_t hash = shape.hash;
        // The occurrence's ink must land where it was: shift by the
        // difference of the borders (the bottom counted from the bitmap's
        // last row).
        const auto shift = [&](const Glyph &kept) {
            const int32_t dx = static_cast<int32_t>(ink.left) - static_cast<int32_t>(kept.ink.left);
            const int32_t dy = (static_cast<int32_t>(kept.height) - static_cast<int32_t>(kept.ink.bottom)) -
                               (static_cast<int32_t>(shape.height) - static_cast<int32_t>(ink.bottom));
            return std::pair{dx, dy};
        };
        uint32_t found = UINT32_MAX;
        for (auto [it, end] = by_hash_.equal_range(hash); it != end; ++it) {
            const Glyph &kept = shapes_[it->second];
            if (!same_ink(kept, shape)) continue;
            const auto [dx, dy] = shift(kept);
            const int64_t top_shift = int64_t{dy} - (int64_t{kept.height} - int64_t{shape.height});
            if ((least_x[k] != INT64_MAX && least_x[k] + dx < 0) ||
                (least_top[k] != INT64_MAX && least_top[k] + top_shift < 0))
                continue;
            found = it->second;
            break;
        }
        const bool added = found == UINT32_MAX;
        if (added) {
            found = static_cast<uint32_t>(shapes_.size());
            shapes_.push_back(std::move(shape));
            pages_.push_back(0);
            last_page_.push_back(0);
            by_hash_.emplace(hash, found);
        }
        if (last_page_[found] != page_number_) {
            last_page_[found] = page_number_;
            ++pages_[found];
        }
        Glyph &kept = shapes_[found];
        if (!added) merge_crowding(&kept, shape);
        const auto [dx, dy] = added ? std::pair{0, 0} : shift(kept);
        entries.push_back({found, dx, dy, added});
    }
    return entries;
}

}  // namespace kalo_doc
