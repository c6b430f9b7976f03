// SPDX-License-Identifier: BSD-2-Clause
#include "letter_parts.h"

#include <algorithm>
#include <map>

#include "../common/tuning.h"
#include "../page/shape_bits.h"
#include "../page/shape_book.h"

namespace kalo_doc {

namespace {

// A part is no wider than its letter's ink, at most kPartHeight of it
// high, and stands at most kPartGap of its height above it, over its
// columns (and no more than half the letter's width beside them): an i's or
// a j's dot, an accent, an umlaut's dots; not the next line's letters.

// A part is at least 1 / kPartsPerInch of an inch each way: smaller ones, a
// scan's specks, join their letter to no end and set it apart from its
// family.
int32_t least_part(uint32_t resolution) {
    return std::max<int32_t>(kLeastPartPixels, static_cast<int32_t>(resolution / kPartsPerInch));
}

// An occurrence's box or ink on the page: [left, right) x [top, bottom).
struct Box {
    int32_t left, top, right, bottom;
};

Box frame_of(const Glyph &s, const Occurrence &o) {
    const int32_t top = o.bottom + 1 - static_cast<int32_t>(s.height);
    return {o.x, top, o.x + static_cast<int32_t>(s.width), o.bottom + 1};
}

Box ink_box(const Glyph &s, const Occurrence &o) {
    const Box f = frame_of(s, o);
    return {f.left + static_cast<int32_t>(s.ink.left), f.top + static_cast<int32_t>(s.ink.top),
            f.left + static_cast<int32_t>(s.ink.right), f.top + static_cast<int32_t>(s.ink.bottom)};
}

// Whether `part` may be a part of `letter`, `gap` rows above it.
bool fits(const Box &part, const Box &letter, int32_t gap) {
    const int32_t pw = part.right - part.left, ph = part.bottom - part.top;
    const int32_t lw = letter.right - letter.left, lh = letter.bottom - letter.top;
    if (letter.right <= part.left || part.right <= letter.left) return false;  // no column in common
    if (part.left < letter.left - lw / 2 || part.right > letter.right + lw / 2) return false;
    return pw <= lw && ph <= kPartHeight * lh && gap <= kPartGap * lh;
}

// The occurrences `members` drawn as one shape over all their boxes; `*at`
// gets its occurrence.
Glyph joined(const std::vector<Glyph> &shapes, const std::vector<Occurrence> &occurrences,
             const std::vector<uint32_t> &members, Occurrence *at) {
    Box f = frame_of(shapes[occurrences[members[0]].shape], occurrences[members[0]]);
    for (const uint32_t m : members) {
        const Box b = frame_of(shapes[occurrences[m].shape], occurrences[m]);
        f = {std::min(f.left, b.left), std::min(f.top, b.top), std::max(f.right, b.right),
             std::max(f.bottom, b.bottom)};
    }
    // Each member over the whole box, its pixels added in.
    Glyph out;
    for (const uint32_t m : members) {
        const Glyph &s = shapes[occurrences[m].shape];
        const Box b = frame_of(s, occurrences[m]);
        Glyph piece = in_box(s, f.left - b.left, f.top - b.top, f.right - b.left, f.bottom - b.top);
        if (out.words.empty()) {
            out = std::move(piece);
            continue;
        }
        for (size_t w = 0; w < out.words.size(); ++w) out.words[w] |= piece.words[w];
    }
    find_ink(out);
    *at = {0, f.left, f.bottom - 1};
    return out;
}

}  // namespace

void join_letter_parts(std::vector<Glyph> *shapes, std::vector<Occurrence> *occurrences, uint32_t resolution) {
    const std::vector<Occurrence> &occ = *occurrences;
    const size_t n = occ.size();
    std::vector<Box> ink(n);
    for (size_t k = 0; k < n; ++k) ink[k] = ink_box((*shapes)[occ[k].shape], occ[k]);
    // Occurrences by their ink's top, to find what stands below a part.
    std::vector<uint32_t> by_top(n);
    for (size_t k = 0; k < n; ++k) by_top[k] = static_cast<uint32_t>(k);
    std::sort(by_top.begin(), by_top.end(), [&](uint32_t l, uint32_t r) { return ink[l].top < ink[r].top; });
    const int32_t least = least_part(resolution);
    // By occurrence: the letter it is a part of; the parts a letter has. A
    // letter is no part, a part no letter.
    std::vector<uint32_t> letter_of(n, kNone);
    std::vector<std::vector<uint32_t>> parts(n);
    for (size_t k = 0; k < n; ++k) {
        const Box &p = ink[k];
        if (!parts[k].empty() || p.right - p.left < least || p.bottom - p.top < least) continue;
        // The closest letter below, its ink starting under the part's end.
        uint32_t letter = kNone;
        int32_t closest = INT32_MAX;
        auto it = std::lower_bound(by_top.begin(), by_top.end(), p.bottom,
                                   [&](uint32_t o, int32_t row) { return ink[o].top < row; });
        for (; it != by_top.end(); ++it) {
            const uint32_t m = *it;
            const int32_t gap = ink[m].top - p.bottom;
            if (gap > closest || gap > 4 * (p.bottom - p.top)) break;
            if (letter_of[m] == kNone && m != k && fits(p, ink[m], gap)) letter = m, closest = gap;
        }
        if (letter == kNone) continue;
        letter_of[k] = letter;
        parts[letter].push_back(static_cast<uint32_t>(k));
    }
    // Each distinct joined bitmap one shape.
    std::map<std::vector<uint32_t>, uint32_t> known;
    std::vector<Occurrence> kept;
    for (size_t m = 0; m < n; ++m) {
        if (letter_of[m] != kNone) continue;  // drawn with its letter
        if (parts[m].empty()) {
            kept.push_back(occ[m]);
            continue;
        }
        std::vector<uint32_t> members{static_cast<uint32_t>(m)};
        members.insert(members.end(), parts[m].begin(), parts[m].end());
        Occurrence at{};
        Glyph s = joined(*shapes, occ, members, &at);
        std::vector<uint32_t> key = s.words;
        key.push_back(s.width);
        key.push_back(s.height);
        const auto [found, added] = known.try_emplace(std::move(key), static_cast<uint32_t>(shapes->size()));
        if (added) shapes->push_back(std::move(s));
        at.shape = found->second;
        kept.push_back(at);
    }
    // Shapes that no occurrence takes go; the rest keep their order.
    std::vector<uint32_t> number(shapes->size(), kNone);
    for (const Occurrence &o : kept) number[o.shape] = 0;
    std::vector<Glyph> used;
    for (size_t s = 0; s < shapes->size(); ++s) {
        if (number[s] == kNone) continue;
        number[s] = static_cast<uint32_t>(used.size());
        used.push_back(std::move((*shapes)[s]));
    }
    for (Occurrence &o : kept) o.shape = number[o.shape];
    *shapes = std::move(used);
    *occurrences = std::move(kept);
}

}  // namespace kalo_doc
