/*
 * Gathers the shapes of successive pages into one book, where shapes with the same black pixels
 * share an entry whatever white margins surround them. add_page finds each shape's ink box, hashes
 * the pixels inside it and compares them exactly with the entries under that hash before adding a
 * new one. Shape, box, page count and last page lie in parallel vectors under one index, which
 * by_hash_ and the returned entries carry.
 */
#include "shape_book.h"

#include <algorithm>

namespace kalo_doc {

namespace {

uint32_t stride_words(uint32_t width) { return (width + 31) / 32; }

// Rows are padded to whole words with the leftmost pixel in bit 31: x = 33 is bit 30 of the row's
// second word.
bool pixel(const Shape &s, uint32_t x, uint32_t y) {
    return (s.words[size_t{y} * stride_words(s.width) + x / 32] >> (31 - x % 32) & 1) != 0;
}

}  // namespace

ShapeBook::Ink ShapeBook::ink_of(const Shape &s) {
    // Starts inside out, so that the first black pixel sets all four borders; right and bottom end
    // one past the last black column and row.
    Ink ink{s.width, s.height, 0, 0};
    for (uint32_t y = 0; y < s.height; ++y) {
        for (uint32_t x = 0; x < s.width; ++x) {
            if (!pixel(s, x, y)) continue;
            ink.left = std::min(ink.left, x);
            ink.top = std::min(ink.top, y);
            ink.right = std::max(ink.right, x + 1);
            ink.bottom = std::max(ink.bottom, y + 1);
        }
    }
    if (ink.right == 0) ink = {0, 0, 0, 0};  // no black pixel
    return ink;
}

// FNV-1a over the box's size and its pixels row by row.
uint64_t ShapeBook::hash_of(const Shape &s, const Ink &ink) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    mix(ink.right - ink.left);
    mix(ink.bottom - ink.top);
    for (uint32_t y = ink.top; y < ink.bottom; ++y) {
        uint64_t bits = 0;
        uint32_t n = 0;
        for (uint32_t x = ink.left; x < ink.right; ++x) {
            bits = bits << 1 | (pixel(s, x, y) ? 1 : 0);
            if (++n == 64) {
                mix(bits);
                bits = 0;
                n = 0;
            }
        }
        // The leftover pixels go in with their count; a collision costs only time, since same_ink
        // decides.
        mix(bits << 8 | n);
    }
    return h;
}

bool ShapeBook::same_ink(const Shape &a, const Ink &ia, const Shape &b, const Ink &ib) {
    if (ia.right - ia.left != ib.right - ib.left || ia.bottom - ia.top != ib.bottom - ib.top) return false;
    for (uint32_t y = 0; y < ia.bottom - ia.top; ++y)
        for (uint32_t x = 0; x < ia.right - ia.left; ++x)
            if (pixel(a, ia.left + x, ia.top + y) != pixel(b, ib.left + x, ib.top + y)) return false;
    return true;
}

std::vector<BookEntry> ShapeBook::add_page(std::vector<Shape> &&shapes) {
    ++page_number_;
    std::vector<BookEntry> entries;
    entries.reserve(shapes.size());
    for (Shape &shape : shapes) {
        const Ink ink = ink_of(shape);
        const uint64_t hash = hash_of(shape, ink);
        uint32_t found = UINT32_MAX;
        for (auto [it, end] = by_hash_.equal_range(hash); it != end; ++it) {
            if (same_ink(shapes_[it->second], inks_[it->second], shape, ink)) {
                found = it->second;
                break;
            }
        }
        if (found == UINT32_MAX) {
            found = static_cast<uint32_t>(shapes_.size());
            shapes_.push_back(std::move(shape));
            inks_.push_back(ink);
            pages_.push_back(0);
            last_page_.push_back(0);
            by_hash_.emplace(hash, found);
        }
        // Counts pages, not occurrences: a shape found five times on one page adds one.
        if (last_page_[found] != page_number_) {
            last_page_[found] = page_number_;
            ++pages_[found];
        }
        // The occurrence's ink must land where it was: shift by the
        // difference of the borders (the bottom counted from the bitmap's
        // last row).
        const Ink &book = inks_[found];
        const Shape &kept = shapes_[found];
        const int32_t dx = static_cast<int32_t>(ink.left) - static_cast<int32_t>(book.left);
        // With one white row under the kept ink and three under this one, dy is 1 - 3 = -2, two
        // rows up.
        const int32_t dy = (static_cast<int32_t>(kept.height) - static_cast<int32_t>(book.bottom)) -
                           (static_cast<int32_t>(shape.height) - static_cast<int32_t>(ink.bottom));
        entries.push_back({found, dx, dy});
    }
    return entries;
}

}  // namespace kalo_doc
