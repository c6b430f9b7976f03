// SPDX-License-Identifier: BSD-2-Clause
#include "base_substitution.h"

#include <algorithm>

#include "../page/shape_bits.h"
#include "../page/shape_book.h"
#include "kalo_jbig2_host.h"

namespace kalo_doc {

namespace {

// Rows of (width + 7) / 8 bytes, most significant bit leftmost.
std::vector<uint8_t> byte_rows(const Glyph &s) {
    const uint32_t words = (s.width + 31) / 32, bytes = (s.width + 7) / 8;
    std::vector<uint8_t> rows(size_t{bytes} * s.height);
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t k = 0; k < bytes; ++k)
            rows[size_t{y} * bytes + k] =
                static_cast<uint8_t>(s.words[size_t{y} * words + k / 4] >> (24 - 8 * (k % 4)));
    return rows;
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
    for (uint32_t k = 0; k < shapes.size(); ++k) {
        const RefinementPlan::Entry &e = plan.entries[k];
        if (!e.refined) continue;
        const Glyph &base = *plan.bases[e.base], &shape = *shapes[k];
        if (base_rows[e.base].empty()) base_rows[e.base] = byte_rows(base);
        const std::vector<uint8_t> rows = byte_rows(shape);
        std::vector<uint8_t> crowded(rows.size(), 0xFF);
        if (!shape.crowded.empty()) {
            std::fill(crowded.begin(), crowded.end(), 0);
            const uint32_t bytes = (shape.width + 7) / 8;
            for (uint32_t y = 0; y < shape.height; ++y)
                for (uint32_t x = 0; x < shape.width; ++x)
                    if (shape.crowded[size_t{y} * shape.width + x])
                        crowded[size_t{y} * bytes + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
        }
        std::vector<uint8_t> clean(rows.size());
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
