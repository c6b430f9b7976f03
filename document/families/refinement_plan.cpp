// SPDX-License-Identifier: BSD-2-Clause
#include "refinement_plan.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <utility>

#include "../common/tuning.h"
#include "../page/pixel_counts.h"
#include "../page/projections.h"
#include "../page/shape_bits.h"
#include "../page/shape_book.h"
#include "../page/shape_difference.h"

namespace kalo_doc {

namespace {

constexpr uint32_t kFresh = UINT32_MAX;

// A shape refines another only when they differ (after the best shift) in
// at most kMostDifferentPerOutline pixels for each pixel of its outline:
// beyond it, coding it afresh is smaller. A noisier shape has a longer
// outline and costs more afresh, so it may differ more.

// A family splits in two where the pixels its shapes differ from their
// majority by fall by more than kPixelsOfABase: what a base costs to code,
// in refined pixels. Halves split again (kSplits times), to parts of
// kSmallestPart shapes or more, each settled in kSettlingRounds rounds.

// A part's majority is refined from its family's largest part's where they
// differ as little as a shape must from its reference, and only where a
// page has kLeastRefinedParts such parts: the dictionary of refined symbols
// starts its refinement contexts afresh, and from fewer they learn too
// little to beat the bases' dictionary, whose generic contexts every base
// trains.

// Ink sizes by height, then width: a height's five widths about a shape's
// lie together.
uint64_t ink_key(uint64_t w, uint64_t h) { return h << 32 | w; }

// The shifts tried around the inks' centres, the centred one first (0.02%
// smaller than in row order).
constexpr std::pair<int32_t, int32_t> kShifts[9] = {{0, 0}, {-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                                    {1, 0}, {-1, 1},  {0, 1},  {1, 1}};

struct Refinement {
    uint32_t reference = kFresh;  // index of the shape it refines, or kFresh
    int32_t dx = 0, dy = 0;
};

// A box over a family's first shape.
struct Frame {
    int32_t left, top, right, bottom;
};

// The pixel majority of `group` (offsets of the frame over each in `plan`),
// a width x height frame; a tie keeps the first one's pixel.
Glyph majority_of(const std::vector<const Glyph *> &shapes, const std::vector<NarrowRows> &narrow,
                  const std::vector<uint32_t> &group, const std::vector<Refinement> &plan, uint32_t width,
                  uint32_t height) {
    PixelCounts counts(width, height, group.size());
    for (const uint32_t m : group) counts.add(*shapes[m], narrow[m], plan[m].dx, plan[m].dy);
    const uint32_t f = group[0];
    return counts.majority(group.size(), *shapes[f], narrow[f], plan[f].dx, plan[f].dy);
}

// Shapes that refine one majority, the center.
struct Part {
    Glyph center;
    std::vector<uint32_t> group;
};

// Scanned letters of one family differ by more than noise (the grid falls
// on each at its own phase, a key strikes harder): parts of one kind refine
// a majority of their own at fewer pixels. The family splits two-means
// style, seeded by its shape farthest from the center; `out` gets the parts.
void split_family(const std::vector<const Glyph *> &shapes, const std::vector<NarrowRows> &narrow,
                  std::vector<uint32_t> group, const std::vector<Refinement> &plan, Glyph center, int splits,
                  std::vector<Part> *out) {
    auto apart = [&](uint32_t m, const Glyph &c, const NarrowRows &cn, uint32_t give_up) {
        return difference_of(*shapes[m], narrow[m], c, cn, plan[m].dx, plan[m].dy, give_up);
    };
    if (splits == 0 || group.size() < 2 * kSmallestPart) {
        out->push_back({std::move(center), std::move(group)});
        return;
    }
    uint64_t before = 0;
    uint32_t seed = group[0], farthest = 0;
    std::vector<uint32_t> to_center(group.size());
    const NarrowRows center_rows = narrow_rows(center);
    for (size_t i = 0; i < group.size(); ++i) {
        const uint32_t d = to_center[i] = apart(group[i], center, center_rows, UINT32_MAX);
        before += d;
        if (d > farthest) farthest = d, seed = group[i];
    }
    Glyph a, b = majority_of(shapes, narrow, {seed}, plan, center.width, center.height);
    NarrowRows a_rows, b_rows = narrow_rows(b);
    const Glyph *first = &center;
    const NarrowRows *first_rows = &center_rows;
    std::vector<uint32_t> in_a, in_b;
    // Each part's pixel counts, kept from round to round: only the shapes
    // that change parts are counted again. By member: its part in them
    // (0 for a, 1 for b, 2 for none yet).
    PixelCounts counts[2] = {{center.width, center.height, group.size()},
                             {center.width, center.height, group.size()}};
    std::vector<uint8_t> counted(group.size(), 2);
    uint64_t after = 0;
    for (int round = 0; round < kSettlingRounds; ++round) {
        in_a.clear(), in_b.clear();
        after = 0;
        std::vector<uint8_t> side(group.size());
        for (size_t i = 0; i < group.size(); ++i) {
            const uint32_t m = group[i];
            const uint32_t da = round == 0 ? to_center[i] : apart(m, *first, *first_rows, UINT32_MAX);
            const uint32_t db = apart(m, b, b_rows, da);
            side[i] = db < da ? 1 : 0;
            (db < da ? in_b : in_a).push_back(m);
            after += std::min(da, db);
        }
        if (in_a.size() < kSmallestPart || in_b.size() < kSmallestPart) break;
        bool moved = false;
        for (size_t i = 0; i < group.size(); ++i) {
            if (counted[i] == side[i]) continue;
            moved = true;
            const uint32_t m = group[i];
            if (counted[i] != 2) counts[counted[i]].remove(*shapes[m], narrow[m], plan[m].dx, plan[m].dy);
            counts[side[i]].add(*shapes[m], narrow[m], plan[m].dx, plan[m].dy);
            counted[i] = side[i];
        }
        // No shape changed parts: the majorities are the last round's, so
        // every round after would part the shapes as this one did.
        if (!moved) break;
        const uint32_t fa = in_a[0], fb = in_b[0];
        a = counts[0].majority(in_a.size(), *shapes[fa], narrow[fa], plan[fa].dx, plan[fa].dy);
        b = counts[1].majority(in_b.size(), *shapes[fb], narrow[fb], plan[fb].dx, plan[fb].dy);
        a_rows = narrow_rows(a), b_rows = narrow_rows(b);
        first = &a, first_rows = &a_rows;
    }
    if (in_a.size() < kSmallestPart || in_b.size() < kSmallestPart || before < after + kPixelsOfABase) {
        out->push_back({std::move(center), std::move(group)});
        return;
    }
    split_family(shapes, narrow, std::move(in_a), plan, std::move(a), splits - 1, out);
    split_family(shapes, narrow, std::move(in_b), plan, std::move(b), splits - 1, out);
}

int32_t most_common(const std::vector<int32_t> &values) {
    std::unordered_map<int32_t, uint32_t> count;
    int32_t mode = 0;
    uint32_t most = 0;
    for (const int32_t v : values) {
        const uint32_t n = ++count[v];
        if (n > most || (n == most && std::abs(v) < std::abs(mode))) most = n, mode = v;
    }
    return mode;
}

// The majority's frame where most of its family's shapes have theirs
// (white margins set by where the occurrences' line needs them): their
// refinements then code no size or offset difference. It holds the first
// shape's ink.
Frame fitted_frame(const std::vector<const Glyph *> &shapes, uint32_t first, const std::vector<uint32_t> &members,
                   const std::vector<Refinement> &plan) {
    std::vector<int32_t> left, top, right, bottom;
    for (size_t n = 0; n <= members.size(); ++n) {
        const uint32_t k = n == 0 ? first : members[n - 1];
        const int32_t dx = n == 0 ? 0 : plan[k].dx, dy = n == 0 ? 0 : plan[k].dy;
        left.push_back(-dx);
        top.push_back(-dy);
        right.push_back(static_cast<int32_t>(shapes[k]->width) - dx);
        bottom.push_back(static_cast<int32_t>(shapes[k]->height) - dy);
    }
    const Glyph &s = *shapes[first];
    const Ink &ink = s.ink;
    if (ink.right == 0) return {0, 0, static_cast<int32_t>(s.width), static_cast<int32_t>(s.height)};
    return {std::min(most_common(left), static_cast<int32_t>(ink.left)),
            std::min(most_common(top), static_cast<int32_t>(ink.top)),
            std::max(most_common(right), static_cast<int32_t>(ink.right)),
            std::max(most_common(bottom), static_cast<int32_t>(ink.bottom))};
}

// `s` without the white columns at its right and the white rows at its
// bottom. The frame a family's majority takes from its shapes ends where
// their lines needed it to, and its refined occurrences, framed as it,
// would carry that white along: cut to its ink there, they code smaller
// (0.4% over scans; cutting the left and top too measured larger). Where
// the majority is drawn in place of its shapes (lossy), its frame keeps
// their occurrences on their line: cut, it measured 0.6% larger.
Glyph without_white_end(const Glyph &s) {
    const Ink ink = ink_of(s);
    if (ink.right == 0) return s;  // blank: nothing to cut to
    return in_box(s, 0, 0, static_cast<int32_t>(ink.right), static_cast<int32_t>(ink.bottom));
}

std::vector<Refinement> find_references(const std::vector<const Glyph *> &shapes,
                                        const std::vector<NarrowRows> &narrow) {
    std::vector<Refinement> plan(shapes.size());
    std::vector<uint32_t> black(shapes.size());
    // By shape: its rows' counts at 2k, its columns' at 2k + 1.
    ProjectionBook book;
    for (size_t k = 0; k < shapes.size(); ++k) {
        const std::vector<uint32_t> row_counts = row_blacks(*shapes[k]);
        book.add(row_counts);
        book.add(column_blacks(*shapes[k]));
        black[k] = 0;
        for (const uint32_t n : row_counts) black[k] += n;
    }
    std::map<uint64_t, std::vector<uint32_t>> fresh;  // by ink size
    for (size_t k = 0; k < shapes.size(); ++k) {
        const Glyph &s = *shapes[k];
        const uint32_t w = s.ink.right - s.ink.left, h = s.ink.bottom - s.ink.top;
        const auto most = static_cast<uint32_t>(kMostDifferentPerOutline * outline_pixels(s, narrow[k]));
        uint32_t best = most + 1;
        Refinement choice;
        if (black[k] >= 8) {
            // Ink sizes up to two pixels apart either way, by height, then width.
            for (int32_t dh = -2; dh <= 2; ++dh) {
                if (dh < 0 && h < static_cast<uint32_t>(-dh)) continue;
                const uint64_t height = h + static_cast<uint32_t>(dh);
                const auto to = fresh.upper_bound(ink_key(uint64_t{w} + 2, height));
                for (auto it = fresh.lower_bound(ink_key(w < 2 ? 0 : w - 2, height)); it != to; ++it) {
                    const std::vector<uint32_t> &list = it->second;
                    for (size_t c = 0; c < std::min(list.size(), kMaxCandidates); ++c) {
                        const uint32_t r = list[list.size() - 1 - c];
                        const Glyph &ref = *shapes[r];
                        // The black counts differ by no more than the pixels do.
                        const uint32_t apart = black[r] > black[k] ? black[r] - black[k] : black[k] - black[r];
                        if (apart >= best) continue;
                        // Inks centred on each other, then one pixel either way.
                        const int32_t cx = static_cast<int32_t>(s.ink.left + s.ink.right) -
                                           static_cast<int32_t>(ref.ink.left + ref.ink.right);
                        const int32_t cy = static_cast<int32_t>(s.ink.top + s.ink.bottom) -
                                           static_cast<int32_t>(ref.ink.top + ref.ink.bottom);
                        // By row shift and by column shift (-1, 0, 1): the rows'
                        // and the columns' bounds, each pass counting three.
                        uint32_t by_row[3], by_column[3];
                        projections_apart(book[2 * k], book[2 * r], cy >> 1, by_row);
                        if (std::min({by_row[0], by_row[1], by_row[2]}) >= best) continue;
                        projections_apart(book[2 * k + 1], book[2 * r + 1], cx >> 1, by_column);
                        // Centred first: where shifts tie, the centred one is kept.
                        for (const auto &[sx, sy] : kShifts) {
                            // Its pixels differ in no fewer than either bound.
                            if (by_row[sy + 1] >= best || by_column[sx + 1] >= best) continue;
                            const int32_t dx = (cx >> 1) + sx, dy = (cy >> 1) + sy;
                            const uint32_t d = difference_of(s, narrow[k], ref, narrow[r], dx, dy, best);
                            if (d < best) best = d, choice = {r, dx, dy};
                        }
                    }
                }
            }
        }
        if (choice.reference != kFresh) {
            plan[k] = choice;
        } else {
            fresh[ink_key(w, h)].push_back(static_cast<uint32_t>(k));
        }
    }
    return plan;
}

}  // namespace

RefinementPlan fresh_plan(const std::vector<const Glyph *> &shapes) {
    RefinementPlan plan;
    plan.bases = shapes;
    plan.refined_from.assign(shapes.size(), kNotRefined);
    plan.entries.resize(shapes.size());
    for (uint32_t k = 0; k < shapes.size(); ++k) plan.entries[k].base = k;
    return plan;
}

RefinementPlan plan_refinements(const std::vector<const Glyph *> &shapes, bool cut_majorities) {
    std::vector<NarrowRows> narrow(shapes.size());
    for (size_t k = 0; k < shapes.size(); ++k) narrow[k] = narrow_rows(*shapes[k]);
    std::vector<Refinement> found = find_references(shapes, narrow);
    std::vector<std::vector<uint32_t>> family(shapes.size());
    for (uint32_t k = 0; k < shapes.size(); ++k)
        if (found[k].reference != kFresh) family[found[k].reference].push_back(k);
    RefinementPlan plan;
    plan.entries.resize(shapes.size());
    size_t refined_parts = 0;
    for (uint32_t k = 0; k < shapes.size(); ++k) {
        if (found[k].reference != kFresh) continue;
        if (family[k].size() < 2) {
            const auto base = static_cast<uint32_t>(plan.bases.size());
            plan.bases.push_back(shapes[k]);
            plan.refined_from.push_back(kNotRefined);
            plan.entries[k] = {base, false, 0, 0};
            for (const uint32_t m : family[k]) plan.entries[m] = {base, true, found[m].dx, found[m].dy};
            continue;
        }
        // Offsets over the first shape become offsets over the frame.
        const Frame frame = fitted_frame(shapes, k, family[k], found);
        found[k].dx = frame.left, found[k].dy = frame.top;
        for (const uint32_t m : family[k]) found[m].dx += frame.left, found[m].dy += frame.top;
        std::vector<uint32_t> group{k};
        group.insert(group.end(), family[k].begin(), family[k].end());
        const auto width = static_cast<uint32_t>(frame.right - frame.left);
        const auto height = static_cast<uint32_t>(frame.bottom - frame.top);
        Glyph center = majority_of(shapes, narrow, group, found, width, height);
        std::vector<Part> parts;
        split_family(shapes, narrow, std::move(group), found, std::move(center), kSplits, &parts);
        // All parts share the family's frame: their majorities lie over one
        // another at offset (0, 0).
        size_t largest = 0;
        for (size_t n = 1; n < parts.size(); ++n)
            if (parts[n].group.size() > parts[largest].group.size()) largest = n;
        const auto first_base = static_cast<uint32_t>(plan.bases.size());
        for (size_t n = 0; n < parts.size(); ++n) {
            const Glyph &majority = parts[n].center;
            const auto most =
                static_cast<uint32_t>(kMostDifferentPerOutline * outline_pixels(majority, narrow_rows(majority)));
            const bool refined = n != largest && difference(majority, parts[largest].center, 0, 0, most) <= most;
            plan.refined_from.push_back(refined ? first_base + static_cast<uint32_t>(largest) : kNotRefined);
            if (refined) ++refined_parts;
        }
        for (Part &part : parts) {
            const auto base = static_cast<uint32_t>(plan.bases.size());
            plan.majorities.push_back(cut_majorities ? without_white_end(part.center) : std::move(part.center));
            plan.bases.push_back(&plan.majorities.back());
            for (const uint32_t m : part.group) plan.entries[m] = {base, true, found[m].dx, found[m].dy};
        }
    }
    if (refined_parts < kLeastRefinedParts) plan.refined_from.assign(plan.bases.size(), kNotRefined);
    return plan;
}

}  // namespace kalo_doc
