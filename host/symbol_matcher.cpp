#include "symbol_matcher.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

namespace kalo_host {

namespace {

uint64_t hash_shape(const Shape &s) {
    uint64_t h = 1469598103934665603ull ^ (uint64_t(uint32_t(s.width)) << 32 | uint32_t(s.height));
    for (uint8_t byte : s.rows) h = (h ^ byte) * 1099511628211ull;
    return h;
}

uint64_t size_key(int32_t width, int32_t height) { return uint64_t(uint32_t(width)) << 32 | uint32_t(height); }

// Clears the columns [x0, x1) of a row of bits: whole bytes at once, masks
// at the two ends.
void clear_run(uint8_t *row, int32_t x0, int32_t x1) {
    const int32_t first = x0 / 8, last = (x1 - 1) / 8;
    const uint8_t head = static_cast<uint8_t>(0xFF >> (x0 % 8));
    const uint8_t tail = static_cast<uint8_t>(0xFF << (7 - (x1 - 1) % 8));
    if (first == last) {
        row[first] &= static_cast<uint8_t>(~(head & tail));
        return;
    }
    row[first] &= static_cast<uint8_t>(~head);
    if (last > first + 1) std::memset(row + first + 1, 0, size_t(last - first - 1));
    row[last] &= static_cast<uint8_t>(~tail);
}

void clear_component(uint8_t *bits, uint32_t stride, const Components &components, const Component &c) {
    for (uint32_t k = 0; k < c.run_count; ++k) {
        const Run &run = components.runs[c.first_run + k];
        clear_run(bits + static_cast<size_t>(run.y) * stride, run.x0, run.x1);
    }
}

struct Member {
    uint32_t component;
    uint32_t shape;  // index into the shapes being grouped
    int32_t dx, dy;  // the component's top-left in its class's frame
};

struct Grouping {
    std::vector<Shape> representatives;
    std::vector<std::vector<Member>> members;
};

// Identical shapes by hash; near-identical ones by trying the classes of
// neighbouring sizes whose black-pixel count is close enough.
Grouping group_shapes(const std::vector<Shape> &shapes, const std::vector<uint32_t> &candidates,
                      const Components &components, const Tolerance &tolerance) {
    Grouping g;
    std::unordered_map<uint64_t, std::vector<uint32_t>> buckets;
    std::vector<uint32_t> black;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const Shape &s = shapes[i];
        const Component &c = components.list[candidates[i]];
        int32_t joined = -1;
        Member member{candidates[i], uint32_t(i), 0, 0};
        if (tolerance.exact) {
            for (uint32_t k : buckets[hash_shape(s)]) {
                if (fit_shape(g.representatives[k], s, tolerance).ok) {
                    joined = static_cast<int32_t>(k);
                    break;
                }
            }
        } else {
            const double share = tolerance.pixel_share;
            for (int32_t dh = -tolerance.size_slack; dh <= tolerance.size_slack && joined < 0; ++dh)
                for (int32_t dw = -tolerance.size_slack; dw <= tolerance.size_slack && joined < 0; ++dw) {
                    auto it = buckets.find(size_key(s.width + dw, s.height + dh));
                    if (it == buckets.end()) continue;
                    for (uint32_t k : it->second) {
                        const double diff = std::abs(double(black[k]) - double(c.pixels));
                        if (diff > share * double(c.pixels) + 1) continue;
                        const Fit fit = fit_shape(g.representatives[k], s, tolerance);
                        // The class bitmap must not start left of or above the page.
                        if (!fit.ok || c.x0 - fit.dx < 0 || c.y0 - fit.dy < 0) continue;
                        joined = static_cast<int32_t>(k);
                        member.dx = fit.dx;
                        member.dy = fit.dy;
                        break;
                    }
                }
        }
        if (joined < 0) {
            joined = static_cast<int32_t>(g.representatives.size());
            g.representatives.push_back(s);
            g.members.emplace_back();
            black.push_back(c.pixels);
            buckets[tolerance.exact ? hash_shape(s) : size_key(s.width, s.height)].push_back(uint32_t(joined));
        }
        g.members[size_t(joined)].push_back(member);
    }
    return g;
}

// A class of noisy members is better drawn by their pixel majority than by
// its first member: cleaner edges code smaller. The vote is kept only when
// every member still fits it as edge noise where it stands, so that no
// occurrence moves (nor off the page).
void vote_representative(Shape &rep, std::vector<Member> &members, const std::vector<Shape> &shapes,
                         const Tolerance &tolerance) {
    if (tolerance.exact || members.size() < 3) return;
    Shape vote = rep;
    std::vector<uint32_t> counts(size_t(rep.width) * size_t(rep.height), 0);
    for (const Member &m : members) {
        const Shape &s = shapes[m.shape];
        for (int32_t y = 0; y < rep.height; ++y)
            for (int32_t x = 0; x < rep.width; ++x)
                counts[size_t(y) * size_t(rep.width) + size_t(x)] += s.at(x - m.dx, y - m.dy);
    }
    std::fill(vote.rows.begin(), vote.rows.end(), 0);
    std::fill(vote.map.begin(), vote.map.end(), 0);
    vote.black = 0;
    for (int32_t y = 0; y < rep.height; ++y)
        for (int32_t x = 0; x < rep.width; ++x) {
            if (2 * counts[size_t(y) * size_t(rep.width) + size_t(x)] <= members.size()) continue;
            vote.rows[size_t(y) * vote.stride() + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
            vote.map[size_t(y + Shape::kBorder) * size_t(vote.map_stride()) + size_t(x + Shape::kBorder)] = 1;
            ++vote.black;
        }
    if (vote.black == 0) return;
    for (const Member &m : members) {
        const Fit fit = fit_shape(vote, shapes[m.shape], tolerance);
        if (!fit.ok || fit.dx != m.dx || fit.dy != m.dy) return;
    }
    rep = std::move(vote);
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
    std::vector<uint32_t> order(n);
    for (size_t k = 0; k < n; ++k) order[k] = uint32_t(k);
    auto left = [&](uint32_t i) { return instances[i].x; };
    auto right = [&](uint32_t i) { return instances[i].x + classes[size_t(instances[i].class_id)].bitmap.width; };
    auto top = [&](uint32_t i) { return instances[i].y; };
    auto height = [&](uint32_t i) { return classes[size_t(instances[i].class_id)].bitmap.height; };
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return left(a) < left(b); });
    std::vector<uint32_t> active;
    for (uint32_t i : order) {
        size_t kept = 0;
        for (uint32_t j : active) {
            const int32_t gap = std::max(height(i), height(j));
            if (right(j) + gap < left(i)) continue;  // too far left for anything to come
            active[kept++] = j;
            const int32_t overlap = std::min(top(i) + height(i), top(j) + height(j)) - std::max(top(i), top(j));
            if (overlap > 0 && 4 * overlap >= std::min(height(i), height(j))) {
                const uint32_t a = root(i), b = root(j);
                if (a != b) parent[std::max(a, b)] = std::min(a, b);
            }
        }
        active.resize(kept);
        active.push_back(i);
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
    auto bottom = [&](size_t i) { return instances[i].y + classes[size_t(instances[i].class_id)].bitmap.height - 1; };
    // A line's target row starts as its lowest; then, in turn, each class
    // takes the padding most of its occurrences want and each line the row
    // most of its padded occurrences end on, so that a lone deep shape (a
    // parenthesis) does not pull a whole line after it.
    std::unordered_map<uint32_t, int32_t> target;
    for (size_t i = 0; i < instances.size(); ++i) {
        auto [it, fresh] = target.try_emplace(line[i], bottom(i));
        if (!fresh) it->second = std::max(it->second, bottom(i));
    }
    std::vector<int32_t> pad(classes.size(), 0);
    for (int round = 0; round < 3; ++round) {
        for (size_t c = 0; c < classes.size(); ++c) {
            std::unordered_map<int32_t, uint32_t> votes;
            int32_t best = 0;
            uint32_t best_votes = 0;
            for (int32_t id : classes[c].members) {
                const int32_t want = target[line[size_t(id)]] - bottom(size_t(id));
                const uint32_t v = ++votes[want];
                if (v > best_votes || (v == best_votes && want < best)) best = want, best_votes = v;
            }
            // A mark far above its line (an apostrophe, a superscript) keeps
            // its own strip rather than a tall white column.
            pad[c] = best <= 0 || best > 8 * classes[c].bitmap.height + 16 ? 0 : best;
        }
        std::unordered_map<uint32_t, std::unordered_map<int32_t, uint32_t>> ends;
        for (size_t i = 0; i < instances.size(); ++i)
            ++ends[line[i]][bottom(i) + pad[size_t(instances[i].class_id)]];
        for (auto &[l, rows] : ends) {
            int32_t best = target[l];
            uint32_t best_votes = 0;
            for (const auto &[row, v] : rows)
                if (v > best_votes || (v == best_votes && row > best)) best = row, best_votes = v;
            target[l] = best;
        }
    }
    for (size_t c = 0; c < classes.size(); ++c) {
        if (pad[c] == 0) continue;
        ShapeClass &cls = classes[c];
        cls.bitmap.rows.resize(cls.bitmap.rows.size() + size_t(pad[c]) * cls.bitmap.stride(), 0);
        cls.bitmap.height += pad[c];
    }
}

// Moves a shape right by `left` columns and widens it by `left + right`.
void widen(Shape &s, int32_t left, int32_t right) {
    Shape wide;
    wide.width = s.width + left + right;
    wide.height = s.height;
    wide.rows.assign(size_t(wide.stride()) * size_t(wide.height), 0);
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
            if (s.get(x, y)) {
                const int32_t nx = x + left;
                wide.rows[size_t(y) * wide.stride() + size_t(nx) / 8] |= uint8_t(0x80 >> (nx % 8));
            }
    s = std::move(wide);
}

int32_t median(std::vector<int32_t> &values) {
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    return values[values.size() / 2];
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
    struct Pair { uint32_t left_class, right_class; int32_t gap; };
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
        for (size_t c = 0; c < n; ++c)
            right[c] = samples[c].empty() ? 0 : std::max(0, median(samples[c]));
        for (auto &v : samples) v.clear();
        for (const Pair &p : pairs) samples[p.right_class].push_back(p.gap - right[p.left_class]);
        for (size_t c = 0; c < n; ++c)
            left[c] = samples[c].empty() ? 0 : std::clamp(median(samples[c]), 0, leftmost[c]);
    }
    for (size_t c = 0; c < n; ++c) {
        if (left[c] == 0 && right[c] == 0) continue;
        widen(classes[c].bitmap, left[c], right[c]);
        for (int32_t id : classes[c].members) instances[size_t(id)].x -= left[c];
    }
}

}  // namespace

int32_t SymbolMatcher::process_page(uint8_t *bits, uint32_t height, uint32_t width, uint32_t stride) {
    classes.clear();
    instances.clear();
    if (height > INT32_MAX || width > INT32_MAX || (width + 7) / 8 > stride) return -1;
    const Components components = find_components(bits, height, width, stride);

    const int32_t limit = settings.max_symbol_size > 0 ? settings.max_symbol_size
                                                       : std::max<int32_t>(8, settings.resolution);
    std::vector<uint32_t> candidates;
    std::vector<Shape> shapes;
    for (uint32_t k = 0; k < components.list.size(); ++k) {
        const Component &c = components.list[k];
        if (c.width() > limit || c.height() > limit || c.pixels < settings.min_symbol_pixels) continue;
        candidates.push_back(k);
        shapes.push_back(shape_of(components, c));
    }
    const Tolerance tolerance = tolerance_for(settings.quality, std::max<int32_t>(1, 2 * settings.resolution));
    Grouping g = group_shapes(shapes, candidates, components, tolerance);
    for (size_t k = 0; k < g.representatives.size(); ++k)
        vote_representative(g.representatives[k], g.members[k], shapes, tolerance);

    for (size_t k = 0; k < g.representatives.size(); ++k) {
        if (g.members[k].size() < 2 && settings.singletons_in_residue) continue;  // stays in the residue
        const int32_t class_id = static_cast<int32_t>(classes.size());
        ShapeClass cls{std::move(g.representatives[k]), {}};
        cls.bitmap.map = {};  // only grouping compares maps
        for (const Member &m : g.members[k]) {
            const Component &c = components.list[m.component];
            const int32_t id = static_cast<int32_t>(instances.size());
            if (!cls.members.empty()) instances[size_t(cls.members.back())].next = id;
            instances.push_back({class_id, c.x0 - m.dx, c.y0 - m.dy, -1});
            cls.members.push_back(id);
            clear_component(bits, stride, components, c);
        }
        classes.push_back(std::move(cls));
    }
    // Lines are found once, on the shapes as they are: padding changes the
    // boxes, not the lines.
    const std::vector<uint32_t> line = find_lines(instances, classes);
    align_bottoms(classes, instances, line);
    align_sides(classes, instances, line);
    return 0;
}

}  // namespace kalo_host
