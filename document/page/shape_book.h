// SPDX-License-Identifier: BSD-2-Clause
// The shapes of one group of pages, each kept once: a page's shape that is
// already in the book (the same black pixels, whatever white border the
// matcher gave it on its page) takes the book's shape and a shift of its
// occurrences, so that shapes recur across pages however each page lined
// its letters up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "page_record.h"

namespace kalo_doc {

// The box the shape's black pixels fill (all 0 for a white shape).
Ink ink_of(const Glyph &shape);

// Sets the shape's ink and hash: in the worker that analysed its page, so
// that the book, filled in page order, only looks shapes up.
void find_ink(Glyph &shape);

struct BookEntry {
    uint32_t shape;  // the book's shape number
    int32_t dx;      // added to an occurrence's x
    int32_t dy;      // added to its bottom
    bool added;      // the page's own bitmap went into the book
};

class ShapeBook {
public:
    // Takes the page's shapes over; their bitmaps move into the book when
    // new, or where the book's of the same ink, placed as its occurrences
    // (by their own shape numbers), would reach past the page's left or top.
    // One entry per shape of the page, in the page's order.
    std::vector<BookEntry> add_page(std::vector<Glyph> &&shapes, const std::vector<Occurrence> &occurrences);

    size_t size() const { return shapes_.size(); }
    const Glyph &shape(uint32_t n) const { return shapes_[n]; }
    // On how many pages the shape occurs.
    uint32_t pages(uint32_t n) const { return pages_[n]; }
    // A page that holds the shape is coded without it after all.
    void leave(uint32_t n) { --pages_[n]; }

private:
    std::vector<Glyph> shapes_;
    std::vector<uint32_t> pages_;
    std::vector<uint32_t> last_page_;  // the page that counted last
    std::unordered_multimap<uint64_t, uint32_t> by_hash_;
    uint32_t page_number_ = 0;
};

}  // namespace kalo_doc
