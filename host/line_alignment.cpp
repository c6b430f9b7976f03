// SPDX-License-Identifier: BSD-2-Clause
#include "line_alignment.h"

#include <algorithm>
#include <climits>

namespace kalo_host {

namespace {

// The value that occurs most often; of those that tie, the smallest or the
// largest. Reorders `values`.
int32_t most_common(std::vector<int32_t> &values, bool prefer_larger) {
    std::sort(values.begin(), values.end());
    int32_t best = 0;
    size_t best_count = 0;
    for (size_t first = 0; first < values.size();) {
        size_t end = first;
        while (end < values.size() && values[end] == values[first]) ++end;
        if (end - first > best_count || (end - first == best_count && prefer_larger)) {
            best = values[first];
            best_count = end - first;
        }
        first = end;
    }
    return best;
}

// The indices 0 to n - 1 grouped by key (0 to keys - 1), in index order
// within a key: a counting sort. Key k's indices are order[start[k]] up to
// order[start[k + 1]].
struct Grouped {
    std::vector<uint32_t> start, order;
};

template <typename Key>
Grouped group_by(size_t n, size_t keys, Key key) {
    Grouped g{std::vector<uint32_t>(keys + 1, 0), std::vector<uint32_t>(n)};
    for (size_t i = 0; i < n; ++i) ++g.start[key(i) + 1];
    for (size_t k = 0; k < keys; ++k) g.start[k + 1] += g.start[k];
    std::vector<uint32_t> next(g.start.begin(), g.start.end() - 1);
    for (size_t i = 0; i < n; ++i) g.order[next[key(i)]++] = uint32_t(i);
    return g;
}

int32_t median(std::vector<int32_t> &values) {
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    return values[values.size() / 2];
}

}  // namespace

// A byte at a time: each byte of a row lands on two of the wider row,
// shifted by the columns' remainder.
Shape widened(const Shape &s, int32_t left, int32_t right) {
    Shape wide;
    wide.width = s.width + left + right;
    wide.height = s.height;
    wide.rows.assign(size_t(wide.stride()) * size_t(wide.height), 0);
    const size_t from = s.stride(), to = wide.stride();
    const size_t skip = size_t(left) / 8;
    const auto shift = uint32_t(left % 8);
    // Bits past the width are no pixels.
    const auto last = uint8_t(s.width % 8 == 0 ? 0xFF : 0xFF << (8 - s.width % 8));
    for (int32_t y = 0; y < s.height; ++y) {
        const uint8_t *in = s.rows.data() + size_t(y) * from;
        uint8_t *out = wide.rows.data() + size_t(y) * to + skip;
        for (size_t k = 0; k < from; ++k) {
            const uint32_t byte = k + 1 == from ? in[k] & last : in[k];
            out[k] |= uint8_t(byte >> shift);
            if (shift != 0 && ((byte << (8 - shift)) & 0xFF) != 0) out[k + 1] |= uint8_t(byte << (8 - shift));
        }
    }
    return wide;
}

// Text lines: occurrences that follow one another closely, left to right,
// with vertical ranges overlapping by at least a quarter of the smaller
// height (so that a comma or a period stays with its line).
std::vector<uint32_t> find_lines(const std::vector<Placement> &instances, const std::vector<ShapeClass> &classes) {
    const size_t n = instances.size();
    std::vector<uint32_t> parent(n);
    for (size_t k = 0; k < n; ++k) parent[k] = uint32_t(k);
    auto root = [&](uint32_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    auto left = [&](uint32_t i) { return instances[i].x; };
    auto right = [&](uint32_t i) { return instances[i].x + classes[size_t(instances[i].class_id)].bitmap.width; };
    auto top = [&](uint32_t i) { return instances[i].y; };
    auto height = [&](uint32_t i) { return classes[size_t(instances[i].class_id)].bitmap.height; };
    // Left to right, by a counting sort on the left edge. Which of two that
    // start at one column comes first changes no line: the tests below are
    // symmetric for them.
    int32_t lowest = 0, leftmost = INT32_MAX, rightmost = INT32_MIN;
    for (size_t k = 0; k < n; ++k) {
        lowest = std::max(lowest, top(uint32_t(k)) + height(uint32_t(k)));
        leftmost = std::min(leftmost, left(uint32_t(k)));
        rightmost = std::max(rightmost, left(uint32_t(k)));
    }
    if (n == 0) return {};
    const std::vector<uint32_t> order = group_by(n, size_t(int64_t(rightmost) - leftmost) + 1, [&](size_t k) {
                                            return size_t(int64_t(left(uint32_t(k))) - leftmost);
                                        }).order;
    // A sweep from left to right. Occurrences still in reach (no further
    // right than their own height) wait in bands of rows, so that each one
    // meets only those beside it, not every line of the page: linear on
    // pages of a million specks as on text.
    constexpr int32_t kBand = 32;
    std::vector<std::vector<uint32_t>> bands(size_t(lowest / kBand + 1));
    for (uint32_t i : order) {
        const int32_t t = top(i), b = top(i) + height(i);
        for (int32_t band = t / kBand; band <= (b - 1) / kBand; ++band) {
            std::vector<uint32_t> &waiting = bands[size_t(band)];
            size_t kept = 0;
            for (uint32_t j : waiting) {
                if (right(j) + height(j) < left(i)) continue;  // out of reach for everything to come
                waiting[kept++] = j;
                const int32_t overlap = std::min(b, top(j) + height(j)) - std::max(t, top(j));
                if (overlap > 0 && 4 * overlap >= std::min(height(i), height(j)) &&
                    left(i) - right(j) <= std::max(height(i), height(j))) {
                    const uint32_t ra = root(i), rb = root(j);
                    if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
                }
            }
            waiting.resize(kept);
        }
        for (int32_t band = t / kBand; band <= (b - 1) / kBand; ++band) bands[size_t(band)].push_back(i);
    }
    for (size_t k = 0; k < n; ++k) parent[k] = root(uint32_t(k));
    return parent;
}

// White rows below a class bitmap move the bottom of its occurrences. The
// text region opens a strip for every bottom row, so letters that stand on
// one line but end at different rows (round letters overshoot, descenders
// hang) cost a strip each; padding every class down to its line's lowest row
// puts a line in one strip. Each class takes the padding most of its
// occurrences want.
void align_bottoms(std::vector<ShapeClass> &classes, const std::vector<Placement> &instances,
                   const std::vector<uint32_t> &line) {
    if (instances.empty()) return;
    const size_t n = instances.size();
    auto bottom = [&](size_t i) { return instances[i].y + classes[size_t(instances[i].class_id)].bitmap.height - 1; };
    // A line's target row starts as its lowest; then, in turn, each class
    // takes the padding most of its occurrences want and each line the row
    // most of its padded occurrences end on, so that a lone deep shape (a
    // parenthesis) does not pull a whole line after it. Line labels are
    // instance indices, so plain vectors hold the targets.
    std::vector<int32_t> target(n, INT32_MIN);
    for (size_t i = 0; i < n; ++i) target[line[i]] = std::max(target[line[i]], bottom(i));
    std::vector<int32_t> pad(classes.size(), 0);
    std::vector<int32_t> wants;
    // The occurrences of each line together (labels are below n).
    const Grouped by_line = group_by(n, n, [&](size_t i) { return size_t(line[i]); });
    for (int round = 0; round < 3; ++round) {
        for (size_t c = 0; c < classes.size(); ++c) {
            wants.clear();
            for (int32_t id : classes[c].members) wants.push_back(target[line[size_t(id)]] - bottom(size_t(id)));
            const int32_t best = most_common(wants, /*prefer_larger=*/false);
            // A mark far above its line (an apostrophe, a superscript) keeps
            // its own strip rather than a tall white column.
            pad[c] = best <= 0 || best > 8 * classes[c].bitmap.height + 16 ? 0 : best;
        }
        for (size_t label = 0; label < n; ++label) {
            if (by_line.start[label] == by_line.start[label + 1]) continue;
            wants.clear();
            for (uint32_t k = by_line.start[label]; k < by_line.start[label + 1]; ++k) {
                const uint32_t i = by_line.order[k];
                wants.push_back(bottom(i) + pad[size_t(instances[i].class_id)]);
            }
            target[label] = most_common(wants, /*prefer_larger=*/true);
        }
    }
    for (size_t c = 0; c < classes.size(); ++c) {
        if (pad[c] == 0) continue;
        ShapeClass &cls = classes[c];
        cls.bitmap.rows.resize(cls.bitmap.rows.size() + size_t(pad[c]) * cls.bitmap.stride(), 0);
        cls.bitmap.height += pad[c];
    }
}

// White columns at the sides of a class bitmap shift the S differences of
// the text region: the gap between two letters of a word is the left one's
// side bearing plus the right one's, so padding each class by its bearings
// leaves gaps of about 0 inside words and one value between them, which
// code far smaller than gaps that depend on the letters.
void align_sides(std::vector<ShapeClass> &classes, std::vector<Placement> &instances,
                 const std::vector<uint32_t> &line) {
    if (instances.size() < 2) return;
    std::vector<uint32_t> order(instances.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = uint32_t(k);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return line[a] != line[b] ? line[a] < line[b] : instances[a].x < instances[b].x;
    });
    struct Pair {
        uint32_t left_class, right_class;
        int32_t gap;
    };
    std::vector<Pair> pairs;
    for (size_t k = 1; k < order.size(); ++k) {
        const Placement &a = instances[order[k - 1]], &b = instances[order[k]];
        if (line[order[k]] != line[order[k - 1]]) continue;
        const Shape &sa = classes[size_t(a.class_id)].bitmap, &sb = classes[size_t(b.class_id)].bitmap;
        const int32_t gap = b.x - (a.x + sa.width);
        // Letters of one word: closer than a third of the taller one.
        if (gap < 0 || 3 * gap > std::max(sa.height, sb.height)) continue;
        pairs.push_back({uint32_t(a.class_id), uint32_t(b.class_id), gap});
    }
    const size_t n = classes.size();
    std::vector<int32_t> right(n, 0), left(n, 0), leftmost(n, INT32_MAX);
    for (const Placement &p : instances) leftmost[size_t(p.class_id)] = std::min(leftmost[size_t(p.class_id)], p.x);
    std::vector<std::vector<int32_t>> samples(n);
    for (int round = 0; round < 3; ++round) {
        for (auto &v : samples) v.clear();
        for (const Pair &p : pairs) samples[p.left_class].push_back(p.gap - left[p.right_class]);
        for (size_t c = 0; c < n; ++c) right[c] = samples[c].empty() ? 0 : std::max(0, median(samples[c]));
        for (auto &v : samples) v.clear();
        for (const Pair &p : pairs) samples[p.right_class].push_back(p.gap - right[p.left_class]);
        for (size_t c = 0; c < n; ++c)
            left[c] = samples[c].empty() ? 0 : std::clamp(median(samples[c]), 0, leftmost[c]);
    }
    for (size_t c = 0; c < n; ++c) {
        if (left[c] == 0 && right[c] == 0) continue;
        classes[c].bitmap = widened(classes[c].bitmap, left[c], right[c]);
        for (int32_t id : classes[c].members) instances[size_t(id)].x -= left[c];
    }
}

}  // namespace kalo_host
