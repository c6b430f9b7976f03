// SPDX-License-Identifier: BSD-2-Clause
#include "base_substitution.h"

#include <algorithm>
#include <optional>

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

namespace {

// A shape with its one-pixel bumps and notches gone: each pixel the
// majority of its 3 x 3, white outside. What a shape coded afresh is
// cleaned toward: its isolated outline noise costs the coder most.
Glyph smoothed(const Glyph &s) {
    Glyph out;
    out.width = s.width;
    out.height = s.height;
    const uint32_t words = (s.width + 31) / 32;
    out.words.assign(s.words.size(), 0);
    const auto black = [&](int64_t x, int64_t y) {
        return x >= 0 && y >= 0 && x < s.width && y < s.height &&
               ((s.words[size_t(y) * words + size_t(x) / 32] >> (31 - x % 32)) & 1);
    };
    for (int64_t y = 0; y < s.height; ++y)
        for (int64_t x = 0; x < s.width; ++x) {
            int n = 0;
            for (int64_t v = y - 1; v <= y + 1; ++v)
                for (int64_t u = x - 1; u <= x + 1; ++u) n += black(u, v);
            if (n >= 5) out.words[size_t(y) * words + size_t(x) / 32] |= 0x80000000u >> (x % 32);
        }
    return out;
}

// The host's bitmap of where no pixel may turn black (all of it when the
// shape says nothing).
std::vector<uint8_t> crowded_rows(const Glyph &shape) {
    const uint32_t bytes = (shape.width + 7) / 8;
    std::vector<uint8_t> crowded(size_t{bytes} * shape.height, 0xFF);
    if (shape.crowded.empty()) return crowded;
    std::fill(crowded.begin(), crowded.end(), 0);
    for (uint32_t y = 0; y < shape.height; ++y)
        for (uint32_t x = 0; x < shape.width; ++x)
            if (shape.crowded[size_t{y} * shape.width + x])
                crowded[size_t{y} * bytes + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    return crowded;
}

// `shape` with its isolated noise toward `target` (at (dx, dy) over it)
// taken out, or nothing where none went.
std::optional<Glyph> cleaned_toward(const Glyph &shape, const std::vector<uint8_t> &target, const Glyph &target_size,
                                    int32_t dx, int32_t dy, uint32_t quality) {
    const std::vector<uint8_t> rows = byte_rows(shape), crowded = crowded_rows(shape);
    std::vector<uint8_t> clean(rows.size());
    const uint32_t left =
        kalo_jbig2_host_remove_noise(rows.data(), shape.width, shape.height, target.data(), target_size.width,
                                     target_size.height, dx, dy, crowded.data(), quality, clean.data());
    // UINT32_MAX: the host could not; the shape stays as it is.
    if (left == UINT32_MAX || clean == rows) return std::nullopt;
    return from_byte_rows(shape, clean);
}

}  // namespace

std::vector<const Glyph *> remove_noise(const std::vector<const Glyph *> &shapes, RefinementPlan *plan,
                                        uint32_t quality, std::deque<Glyph> *cleaned) {
    std::vector<const Glyph *> out(shapes);
    bool changed = false;
    // First the shapes that are their own base, toward their smoothed
    // selves: the base becomes the cleaned shape, and the shapes refined
    // from it are then cleaned toward that.
    for (uint32_t k = 0; k < shapes.size(); ++k) {
        const RefinementPlan::Entry &e = plan->entries[k];
        if (e.refined || plan->bases[e.base] != shapes[k]) continue;
        const Glyph &shape = *shapes[k];
        const Glyph smooth = smoothed(shape);
        std::optional<Glyph> clean = cleaned_toward(shape, byte_rows(smooth), smooth, 0, 0, quality);
        if (!clean.has_value()) continue;
        cleaned->push_back(std::move(*clean));
        out[k] = plan->bases[e.base] = &cleaned->back();
        changed = true;
    }
    std::vector<std::vector<uint8_t>> base_rows(plan->bases.size());
    for (uint32_t k = 0; k < shapes.size(); ++k) {
        const RefinementPlan::Entry &e = plan->entries[k];
        if (!e.refined) continue;
        const Glyph &base = *plan->bases[e.base];
        if (base_rows[e.base].empty()) base_rows[e.base] = byte_rows(base);
        std::optional<Glyph> clean = cleaned_toward(*shapes[k], base_rows[e.base], base, e.dx, e.dy, quality);
        if (!clean.has_value()) continue;
        cleaned->push_back(std::move(*clean));
        out[k] = &cleaned->back();
        changed = true;
    }
    if (!changed) out.clear();
    return out;
}

}  // namespace kalo_doc
