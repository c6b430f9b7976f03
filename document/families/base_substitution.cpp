// SPDX-License-Identifier: BSD-2-Clause
#include "base_substitution.h"

#include <algorithm>
#include <cstring>

#include "../page/shape_bits.h"
#include "../page/shape_book.h"
#include "kalo_jbig2_host.h"

namespace kalo_doc {

namespace {

// Rows of (width + 7) / 8 bytes, most significant bit leftmost, into `rows`
// (its room kept from shape to shape).
void byte_rows(const Glyph &s, std::vector<uint8_t> *rows) {
    const uint32_t words = (s.width + 31) / 32, bytes = (s.width + 7) / 8;
    rows->resize(size_t{bytes} * s.height);
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t k = 0; k < bytes; ++k)
            (*rows)[size_t{y} * bytes + k] =
                static_cast<uint8_t>(s.words[size_t{y} * words + k / 4] >> (24 - 8 * (k % 4)));
}

// The crowded pixels of `s` (a byte each) as rows of bits like byte_rows';
// all crowded where it keeps none.
void crowded_rows(const Glyph &s, std::vector<uint8_t> *rows) {
    const uint32_t bytes = (s.width + 7) / 8;
    rows->assign(size_t{bytes} * s.height, s.crowded.empty() ? 0xFF : 0);
    if (s.crowded.empty()) return;
    for (uint32_t y = 0; y < s.height; ++y) {
        const uint8_t *from = s.crowded.data() + size_t{y} * s.width;
        uint8_t *to = rows->data() + size_t{y} * bytes;
        for (uint32_t b = 0; b < bytes; ++b) {
            const uint32_t x0 = b * 8, n = std::min(8u, s.width - x0);
            // Most of a shape is crowded nowhere: eight pixels looked at once.
            uint64_t eight = 0;
            if (n == 8) std::memcpy(&eight, from + x0, 8);
            if (n == 8 && eight == 0) continue;
            uint32_t bits = 0;
            for (uint32_t i = 0; i < n; ++i) bits |= (from[x0 + i] != 0 ? 0x80u : 0u) >> i;
            to[b] = static_cast<uint8_t>(bits);
        }
    }
}

// The shape of `like`'s size drawn by byte rows.
Glyph from_byte_rows(const Glyph &like, const std::vector<uint8_t> &rows) {
    Glyph s;
    s.width = like.width;
    s.height = like.height;
    const uint32_t words = (s.width + 31) / 32, bytes = (s.width + 7) / 8;
    s.words.assign(size_t{words} * s.height, 0);
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t k = 0; k < bytes; ++k)
            s.words[size_t{y} * words + k / 4] |= uint32_t{rows[size_t{y} * bytes + k]} << (24 - 8 * (k % 4));
    find_ink(s);
    return s;
}

}  // namespace

std::vector<Substitution> substitute_bases(const std::vector<const Glyph *> &shapes, const std::vector<Room> &room,
                                           RefinementPlan *plan) {
    std::vector<Substitution> out(shapes.size());
    for (uint32_t k = 0; k < shapes.size(); ++k) {
        RefinementPlan::Entry &e = plan->entries[k];
        if (!e.refined) continue;
        const Glyph &base = *plan->bases[e.base], &shape = *shapes[k];
        const int32_t dx = e.dx, dy = e.dy;  // the base's top-left over the shape's
        if (difference(shape, base, dx, dy, 0) != 0) continue;
        if (-dx > room[k].left || -dy > room[k].top) continue;
        e.refined = false;
        out[k] = {true, dx, dy + static_cast<int32_t>(base.height) - static_cast<int32_t>(shape.height)};
    }
    return out;
}

std::vector<const Glyph *> remove_noise(const std::vector<const Glyph *> &shapes, const RefinementPlan &plan,
                                        uint32_t quality, std::deque<Glyph> *cleaned) {
    std::vector<const Glyph *> out(shapes);
    bool changed = false;
    std::vector<std::vector<uint8_t>> base_rows(plan.bases.size());
    std::vector<uint8_t> rows, crowded, clean;  // the shape's, reused from shape to shape
    for (uint32_t k = 0; k < shapes.size(); ++k) {
        const RefinementPlan::Entry &e = plan.entries[k];
        if (!e.refined) continue;
        const Glyph &base = *plan.bases[e.base], &shape = *shapes[k];
        if (base_rows[e.base].empty()) byte_rows(base, &base_rows[e.base]);
        byte_rows(shape, &rows);
        crowded_rows(shape, &crowded);
        clean.resize(rows.size());
        const uint32_t left =
            kalo_jbig2_host_remove_noise(rows.data(), shape.width, shape.height, base_rows[e.base].data(), base.width,
                                         base.height, e.dx, e.dy, crowded.data(), quality, clean.data());
        // UINT32_MAX: the host could not; the shape stays as it is.
        if (left == UINT32_MAX || clean == rows) continue;
        cleaned->push_back(from_byte_rows(shape, clean));
        out[k] = &cleaned->back();
        changed = true;
    }
    if (!changed) out.clear();
    return out;
}

}  // namespace kalo_doc
