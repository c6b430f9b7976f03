// SPDX-License-Identifier: BSD-2-Clause
#include "letter_parts.h"

#include <algorithm>
#include <cstddef>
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

// The occurrences of one ink top: [from, to) of those sorted by top.
struct TopRow {
    int32_t top;
    std::ptrdiff_t from, to;
    int32_t widest;  // ink width
};

// An occurrence's ink left and its place among those sorted by top.
struct Placed {
    int32_t left;
    uint32_t at;
};

std::vector<TopRow> rows_of(const std::vector<Box> &ink, const std::vector<uint32_t> &by_top) {
    std::vector<TopRow> rows;
    for (size_t i = 0; i < by_top.size(); ++i) {
        const Box &b = ink[by_top[i]];
        const auto at = static_cast<std::ptrdiff_t>(i);
        if (rows.empty() || rows.back().top != b.top) rows.push_back({b.top, at, at, 0});
        rows.back().to = at + 1;
        rows.back().widest = std::max(rows.back().widest, b.right - b.left);
    }
    return rows;
}

}  // namespace

std::vector<uint32_t> letters_of_parts(const std::vector<Glyph> &shapes, const std::vector<Occurrence> &occ,
                                       uint32_t resolution) {
    const size_t n = occ.size();
    std::vector<Box> ink(n);
    for (size_t k = 0; k < n; ++k) ink[k] = ink_box(shapes[occ[k].shape], occ[k]);
    // Occurrences by their ink's top, to find what stands below a part.
    std::vector<uint32_t> by_top(n);
    for (size_t k = 0; k < n; ++k) by_top[k] = static_cast<uint32_t>(k);
    std::sort(by_top.begin(), by_top.end(), [&](uint32_t l, uint32_t r) { return ink[l].top < ink[r].top; });
    // Each top row's occurrences by their ink's left, and the widest of
    // them: a part's letter has a column of it, so only those whose left
    // lies within that width of the part are looked at, not the row.
    const std::vector<TopRow> rows = rows_of(ink, by_top);
    std::vector<Placed> by_left(n);
    for (size_t i = 0; i < n; ++i) by_left[i] = {ink[by_top[i]].left, static_cast<uint32_t>(i)};
    for (const TopRow &row : rows)
        std::sort(by_left.begin() + row.from, by_left.begin() + row.to,
                  [](const Placed &l, const Placed &r) { return l.left != r.left ? l.left < r.left : l.at < r.at; });
    const int32_t least = least_part(resolution);
    // A letter is no part, a part no letter.
    std::vector<uint32_t> letter_of(n, kNone);
    std::vector<bool> has_parts(n, false);
    for (size_t k = 0; k < n; ++k) {
        const Box &p = ink[k];
        if (has_parts[k] || p.right - p.left < least || p.bottom - p.top < least) continue;
        // The closest letter below, its ink starting under the part's end;
        // of the closest, the last by top.
        uint32_t letter = kNone, letter_at = 0;
        int32_t closest = INT32_MAX;
        auto row = std::lower_bound(rows.begin(), rows.end(), p.bottom,
                                    [](const TopRow &r, int32_t top) { return r.top < top; });
        for (; row != rows.end(); ++row) {
            const int32_t gap = row->top - p.bottom;
            if (gap > closest || gap > 4 * (p.bottom - p.top)) break;
            const auto begin = by_left.begin() + row->from, end = by_left.begin() + row->to;
            auto it = std::lower_bound(begin, end, p.left - row->widest,
                                       [](const Placed &o, int32_t left) { return o.left < left; });
            for (; it != end && it->left < p.right; ++it) {
                const uint32_t m = by_top[it->at];
                if (letter_of[m] == kNone && m != k && fits(p, ink[m], gap) &&
                    (letter == kNone || it->at > letter_at))
                    letter = m, letter_at = it->at, closest = gap;
            }
        }
        if (letter == kNone) continue;
        letter_of[k] = letter;
        has_parts[letter] = true;
    }
    return letter_of;
}

void join_letter_parts(std::vector<Glyph> *shapes, std::vector<Occurrence> *occurrences, uint32_t resolution) {
    const std::vector<Occurrence> &occ = *occurrences;
    const size_t n = occ.size();
    const std::vector<uint32_t> letter_of = letters_of_parts(*shapes, occ, resolution);
    std::vector<std::vector<uint32_t>> parts(n);  // by letter
    for (size_t k = 0; k < n; ++k)
        if (letter_of[k] != kNone) parts[letter_of[k]].push_back(static_cast<uint32_t>(k));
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
