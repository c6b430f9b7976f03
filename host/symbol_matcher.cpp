// SPDX-License-Identifier: BSD-2-Clause
#include "symbol_matcher.h"

#include "line_alignment.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace kalo_host {

namespace {

// Eight bytes at a time: only identical shapes need the same hash, and
// the rows are compared whole wherever hashes meet.
uint64_t hash_shape(const Shape &s) {
    uint64_t h = 1469598103934665603ull ^ (uint64_t(uint32_t(s.width)) << 32 | uint32_t(s.height));
    const uint8_t *p = s.rows.data();
    size_t left = s.rows.size();
    for (; left >= 8; left -= 8, p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * 1099511628211ull;
        h ^= h >> 29;
    }
    for (; left > 0; --left, ++p) h = (h ^ *p) * 1099511628211ull;
    return h;
}

// Classes of one size compared with a new shape, at most.
constexpr size_t kMaxCandidates = 64;

uint64_t size_key(int32_t width, int32_t height) { return uint64_t(uint32_t(width)) << 32 | uint32_t(height); }

void fill_component(uint8_t *bits, uint32_t stride, const Components &components, const Component &c, bool black) {
    each_run(components, c,
             [&](const Run &run) { fill_run(bits + static_cast<size_t>(run.y) * stride, run.x0, run.x1, black); });
}

// Clears the pixels of the components marked in `taken`. Every black pixel
// within the width belongs to some component, so where the taken ones hold
// most of the runs (text, where nearly everything becomes an instance) the
// rows are cleared whole and the others drawn back: one pass over the page
// instead of a write for every run.
void clear_components(uint8_t *bits, uint32_t height, uint32_t width, uint32_t stride, const Components &components,
                      const std::vector<uint8_t> &taken) {
    size_t taken_runs = 0;
    for (size_t k = 0; k < components.list.size(); ++k) taken_runs += taken[k] ? components.list[k].run_count : 0;
    const bool redraw = 2 * taken_runs > components.runs.size();
    if (redraw && width > 0)
        for (uint32_t y = 0; y < height; ++y)
            fill_run(bits + static_cast<size_t>(y) * stride, 0, static_cast<int32_t>(width), /*black=*/false);
    for (size_t k = 0; k < components.list.size(); ++k)
        if ((taken[k] != 0) != redraw) fill_component(bits, stride, components, components.list[k], /*black=*/redraw);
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
Grouping group_shapes(std::vector<Shape> &shapes, const std::vector<uint32_t> &candidates,
                      const Components &components, const Tolerance &tolerance) {
    Grouping g;
    std::unordered_map<uint64_t, std::vector<uint32_t>> buckets;
    std::vector<uint32_t> black;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (!tolerance.exact) build_map(shapes[i]);  // for this shape's comparisons only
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
                    // The newest classes of a size first, and not every one of
                    // them: on pages of countless small marks the search
                    // stays bounded.
                    const std::vector<uint32_t> &same_size = it->second;
                    const size_t tried = std::min<size_t>(same_size.size(), kMaxCandidates);
                    for (size_t t = 0; t < tried; ++t) {
                        const uint32_t k = same_size[same_size.size() - 1 - t];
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
        // Once placed, a shape is compared again only by the vote, which
        // makes its map afresh: a page of a million specks keeps no million maps.
        shapes[i].map = {};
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
                counts[size_t(y) * size_t(rep.width) + size_t(x)] += s.get(x - m.dx, y - m.dy) ? 1u : 0u;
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
    count_topology(vote);
    for (const Member &m : members) {
        // Its topology was found when it was grouped; only the map went.
        Shape member = shapes[m.shape];
        make_map(member);
        const Fit fit = fit_shape(vote, member, tolerance);
        if (!fit.ok || fit.dx != m.dx || fit.dy != m.dy) return;
    }
    rep = std::move(vote);
}

// The last word on every merge, on the pixels each occurrence is drawn
// with: a member its class bitmap does not draw as itself up to isolated
// noise becomes a class of its own, whatever the search found.
void split_unverified(Grouping &g, const std::vector<Shape> &shapes, const Components &components,
                      const PageView &page, const Tolerance &tolerance) {
    if (tolerance.exact) return;  // members are identical
    const size_t classes = g.representatives.size();
    for (size_t k = 0; k < classes; ++k) {
        std::vector<Member> all = std::move(g.members[k]), kept;
        for (const Member &m : all) {
            const Component &c = components.list[m.component];
            if (drawn_as_noise(g.representatives[k], shapes[m.shape], m.dx, m.dy, tolerance, &page, c.x0, c.y0)) {
                kept.push_back(m);
                continue;
            }
            g.representatives.push_back(shapes[m.shape]);
            g.members.push_back({{m.component, m.shape, 0, 0}});
        }
        g.members[k] = std::move(kept);
    }
}

}  // namespace

int32_t SymbolMatcher::process_page(uint8_t *bits, uint32_t height, uint32_t width, uint32_t stride) {
    classes.clear();
    instances.clear();
    if (height > INT32_MAX || width > INT32_MAX || (width + 7) / 8 > stride) return -1;
    PageBuffers own;
    PageBuffers &buffers = workspace != nullptr ? *workspace : own;
    const Components &components = find_components(bits, height, width, stride, buffers.components);

    const int32_t limit =
        settings.max_symbol_size > 0 ? settings.max_symbol_size : std::max<int32_t>(8, settings.resolution);
    const Tolerance tolerance = tolerance_for(settings.quality);
    std::vector<uint32_t> &candidates = buffers.candidates;
    std::vector<Shape> &shapes = buffers.shapes;
    candidates.clear();
    shapes.clear();
    for (uint32_t k = 0; k < components.list.size(); ++k) {
        const Component &c = components.list[k];
        if (c.width() > limit || c.height() > limit || c.pixels < settings.min_symbol_pixels) continue;
        candidates.push_back(k);
        shapes.push_back(shape_of(components, c, /*with_map=*/false));
    }
    Grouping g = group_shapes(shapes, candidates, components, tolerance);
    for (size_t k = 0; k < g.representatives.size(); ++k)
        vote_representative(g.representatives[k], g.members[k], shapes, tolerance);
    split_unverified(g, shapes, components, PageView{bits, width, height, stride}, tolerance);

    std::vector<uint8_t> &taken = buffers.taken;
    taken.assign(components.list.size(), 0);
    for (size_t k = 0; k < g.representatives.size(); ++k) {
        if (g.members[k].empty()) continue;                                       // every member split off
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
            taken[m.component] = 1;
        }
        classes.push_back(std::move(cls));
    }
    clear_components(bits, height, width, stride, components, taken);
    // Lines are found once, on the shapes as they are: padding changes the
    // boxes, not the lines.
    const std::vector<uint32_t> line = find_lines(instances, classes);
    align_bottoms(classes, instances, line);
    align_sides(classes, instances, line);
    shapes.clear();  // their rows go; the array stays for the next page
    return 0;
}

}  // namespace kalo_host
