// SPDX-License-Identifier: BSD-2-Clause
#include "shape_classes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "isolated_noise.h"

namespace kalo_host {

void make_map(Shape &s) {
    s.map.assign(static_cast<size_t>(s.map_stride()) * static_cast<size_t>(s.height + 2 * Shape::kBorder), 0);
    for (int32_t y = 0; y < s.height; ++y) {
        uint8_t *row = s.map.data() + static_cast<size_t>(y + Shape::kBorder) * static_cast<size_t>(s.map_stride());
        for (int32_t x = 0; x < s.width; ++x) row[x + Shape::kBorder] = s.get(x, y) ? 1 : 0;
    }
}

void build_map(Shape &s) {
    make_map(s);
    count_topology(s);
}

namespace {

// Calls on_region(first cell, cell count) for every region of cells equal
// to `value` in a w x h byte map, joined through 4 or 8 neighbours.
template <typename OnRegion>
void each_region(const uint8_t *cells, int32_t w, int32_t h, uint8_t value, bool eight, OnRegion on_region) {
    std::vector<uint8_t> seen(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    std::vector<int32_t> stack;
    for (int32_t start = 0; start < w * h; ++start) {
        if (seen[size_t(start)] || cells[start] != value) continue;
        uint32_t size = 0;
        stack.push_back(start);
        seen[size_t(start)] = 1;
        while (!stack.empty()) {
            const int32_t at = stack.back();
            stack.pop_back();
            ++size;
            const int32_t x = at % w, y = at / w;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    if ((dx == 0 && dy == 0) || (!eight && dx != 0 && dy != 0)) continue;
                    const int32_t nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const int32_t n = ny * w + nx;
                    if (seen[size_t(n)] || cells[n] != value) continue;
                    seen[size_t(n)] = 1;
                    stack.push_back(n);
                }
        }
        on_region(start, size);
    }
}

}  // namespace

void count_topology(Shape &s) {
    // With black joined through 8 neighbours, white joins through 4; both
    // are counted here joined through 4 (pieces4 splits black that way).
    // The map is copied inside a ring of cells that are neither white nor
    // black, so the fills need no bounds: a filled cell becomes 2, the ring
    // is 3.
    const int32_t w = s.map_stride(), h = s.height + 2 * Shape::kBorder;
    const int32_t ring_w = w + 2, ring_h = h + 2;
    std::vector<uint8_t> cells(static_cast<size_t>(ring_w) * static_cast<size_t>(ring_h), 3);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(cells.data() + static_cast<size_t>(y + 1) * static_cast<size_t>(ring_w) + 1,
                    s.map.data() + static_cast<size_t>(y) * static_cast<size_t>(w), static_cast<size_t>(w));
    std::vector<int32_t> stack;
    const int32_t steps[4] = {-1, 1, -ring_w, ring_w};
    uint32_t regions[2] = {0, 0};  // white, black
    for (int32_t start = ring_w + 1; start < ring_w * (ring_h - 1); ++start) {
        const uint8_t value = cells[size_t(start)];
        if (value > 1) continue;
        ++regions[value];
        cells[size_t(start)] = 2;
        stack.push_back(start);
        while (!stack.empty()) {
            const int32_t at = stack.back();
            stack.pop_back();
            for (const int32_t step : steps) {
                const int32_t n = at + step;
                if (cells[size_t(n)] != value) continue;
                cells[size_t(n)] = 2;
                stack.push_back(n);
            }
        }
    }
    // The first white region met is the white around the shape, not a hole.
    s.holes = regions[0] - 1;
    s.pieces4 = regions[1];
    uint32_t outline = 0;
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x)
            outline += s.at(x, y) && (!s.at(x - 1, y) || !s.at(x + 1, y) || !s.at(x, y - 1) || !s.at(x, y + 1));
    s.stroke = outline != 0 ? 2.0 * s.black / outline : 1.0;
}

Shape shape_of(const Components &components, const Component &c, bool with_map) {
    Shape s;
    s.width = c.width();
    s.height = c.height();
    s.rows.assign(static_cast<size_t>(s.stride()) * static_cast<size_t>(s.height), 0);
    each_run(components, c, [&](const Run &run) {
        uint8_t *row = s.rows.data() + static_cast<size_t>(run.y - c.y0) * s.stride();
        fill_run(row, run.x0 - c.x0, run.x1 - c.x0, /*black=*/true);
    });
    s.black = c.pixels;
    if (with_map) build_map(s);
    return s;
}

Tolerance tolerance_for(uint32_t quality) {
    Tolerance t{};
    t.exact = quality >= 255;
    // Tolerance rises linearly from quality 254 (almost none) to 0.
    const double looseness = quality >= 255 ? 0.0 : (254.0 - quality) / 254.0;
    // What a character is lies in single pixels at small sizes (a comma's
    // tail, the bar of an e, an r's arm): the rule is about single pixels,
    // the same at every resolution and scaled by the shapes' own stroke
    // width where it scales at all; quality only scales how many of them.
    t.size_slack = t.exact ? 0 : 1;
    t.solid_block = 2;
    t.reach = 1;
    t.pixel_share = 0.03 + 0.37 * looseness;
    t.smallest = 5;
    t.fewest_black = 24;
    t.cluster = 3;
    t.cluster_per_stroke = 1.5;
    t.slack_from = 12;
    return t;
}

namespace {

bool has_solid_block(const std::vector<uint8_t> &map, int32_t width, int32_t height, int32_t side) {
    // Column runs of set cells, then `side` consecutive columns whose runs
    // all reach `side` at the same row.
    std::vector<int32_t> down(static_cast<size_t>(width), 0);
    for (int32_t y = 0; y < height; ++y) {
        int32_t across = 0;
        for (int32_t x = 0; x < width; ++x) {
            int32_t &d = down[static_cast<size_t>(x)];
            d = map[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] ? d + 1 : 0;
            across = d >= side ? across + 1 : 0;
            if (across >= side) return true;
        }
    }
    return false;
}

// The most differing pixels that touch one another (8-connected): noise
// flips pixels here and there, a serif or a flag that one shape has and the
// other lacks differs in a patch.
uint32_t largest_cluster(const std::vector<uint8_t> &difference, int32_t width, int32_t height) {
    uint32_t largest = 0;
    each_region(difference.data(), width, height, 1, /*eight=*/true,
                [&](int32_t, uint32_t size) { largest = std::max(largest, size); });
    return largest;
}

}  // namespace

// A differing pixel is edge noise when it lies on the outline of both
// shapes: black with a white pixel among the eight around it in the one,
// white with a black one in the other (within `reach`, which grows with the
// resolution). A stroke that one shape has and the
// other lacks (the bar of an e, the flag of a 1) has pixels inside the white
// of the other shape, and those are not.
bool on_both_outlines(const Shape &a, int32_t ax, int32_t ay, const Shape &b, int32_t bx, int32_t by, int32_t reach) {
    const uint8_t va = a.at(ax, ay);
    auto differs_near = [reach](const Shape &s, int32_t x, int32_t y, uint8_t v) {
        for (int32_t dy = -reach; dy <= reach; ++dy)
            for (int32_t dx = -reach; dx <= reach; ++dx)
                if (s.at(x + dx, y + dy) != v) return true;
        return false;
    };
    return differs_near(a, ax, ay, va) && differs_near(b, bx, by, uint8_t(va ^ 1));
}

// Whether turning the pixel at (x, y) black in `s` (or keeping it black)
// leaves the shape's topology alone and adds no stroke end: its black
// neighbours form exactly one 8-connected arc (the 8-connectivity number
// is 1, so no piece is joined or split and no hole made or filled), and
// there are at least two of them (a pixel with one is the tip of a stroke:
// an r's arm, a comma's tail, a point touching its digit).
bool quiet_flip(const Shape &s, int32_t x, int32_t y) {
    // Neighbours in ring order from the east, counter-clockwise.
    static constexpr int32_t kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, kDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    uint8_t n[8];
    int black = 0;
    for (int k = 0; k < 8; ++k) black += n[k] = s.at(x + kDx[k], y + kDy[k]);
    if (black < 2) return false;
    int connectivity = 0;  // Yokoi's 8-connectivity number over the complement
    for (int k = 0; k < 8; k += 2) {
        const int a = 1 - n[k], b = 1 - n[(k + 1) % 8], c = 1 - n[(k + 2) % 8];
        connectivity += a - a * b * c;
    }
    return connectivity == 1;
}

bool edge_noise_only(const std::vector<uint8_t> &difference, int32_t width, int32_t height, uint32_t black,
                     uint32_t inner, const Tolerance &tolerance, double stroke) {
    uint32_t differing = 0;
    for (uint8_t cell : difference) differing += cell;
    if (differing == 0) return true;
    if (tolerance.exact || inner > 0) return false;
    // No floor of one pixel: on a small shape one pixel can be the character.
    if (differing > static_cast<uint32_t>(tolerance.pixel_share * black)) return false;
    if (has_solid_block(difference, width, height, tolerance.solid_block)) return false;
    // Noise on a wide stroke moves longer stretches of its edge than on a
    // thin one; a feature of a thin glyph differs in a patch of few pixels.
    const uint32_t cluster =
        std::max(tolerance.cluster, static_cast<uint32_t>(tolerance.cluster_per_stroke * stroke));
    return largest_cluster(difference, width, height) <= cluster;
}

Fit fit_shape(const Shape &rep, const Shape &member, const Tolerance &tolerance) {
    const int32_t dw = rep.width - member.width, dh = rep.height - member.height;
    // Below a size noise and meaning cannot be told apart: such shapes, like
    // all at quality 255, share a class only when identical.
    const int32_t narrowest = std::min({rep.width, rep.height, member.width, member.height});
    if (tolerance.exact || narrowest < tolerance.smallest ||
        std::min(rep.black, member.black) < tolerance.fewest_black)
        return {dw == 0 && dh == 0 && rep.rows == member.rows, 0, 0};
    if (std::abs(dw) > tolerance.size_slack || std::abs(dh) > tolerance.size_slack) return {false, 0, 0};
    // One pixel more is an I against an l on a small shape: sizes may
    // differ only on large ones. Two shapes of another topology are other
    // characters, however near.
    if ((dw != 0 || dh != 0) && narrowest < tolerance.slack_from) return {false, 0, 0};
    if (rep.holes != member.holes || rep.pieces4 != member.pieces4) return {false, 0, 0};
    // Try the member against each edge of a larger or smaller frame; keep the
    // placement with the fewest differing pixels that passes.
    Fit best{false, 0, 0};
    uint32_t best_count = UINT32_MAX;
    std::vector<uint8_t> difference;
    const uint32_t allowed = static_cast<uint32_t>(tolerance.pixel_share * member.black);
    // Aligned at either edge, or centred when the sizes differ by two.
    const int32_t ys[3] = {0, dh, dh / 2}, xs[3] = {0, dw, dw / 2};
    const int ny = dh == 0 ? 1 : (std::abs(dh) == 2 ? 3 : 2), nx = dw == 0 ? 1 : (std::abs(dw) == 2 ? 3 : 2);
    for (int iy = 0; iy < ny; ++iy) {
        const int32_t dy = ys[iy];
        for (int ix = 0; ix < nx; ++ix) {
            const int32_t dx = xs[ix];
            // Frame: the union of the representative at (0, 0) and the member
            // at (dx, dy).
            const int32_t ox = std::min(0, dx), oy = std::min(0, dy);
            const int32_t w = std::max(rep.width, dx + member.width) - ox;
            const int32_t h = std::max(rep.height, dy + member.height) - oy;
            // Count first, byte against byte; the outline test runs only on
            // differing pixels of a placement that may still pass.
            difference.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
            uint32_t count = 0, inner = 0;
            for (int32_t y = 0; y < h && count <= allowed; ++y) {
                const int32_t py = y + oy;
                for (int32_t x = 0; x < w; ++x) {
                    const int32_t px = x + ox;
                    const uint8_t d = rep.at(px, py) ^ member.at(px - dx, py - dy);
                    difference[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = d;
                    count += d;
                }
            }
            if (count > allowed || count >= best_count) continue;
            for (int32_t y = 0; y < h && inner == 0; ++y)
                for (int32_t x = 0; x < w; ++x)
                    if (difference[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] &&
                        (!on_both_outlines(rep, x + ox, y + oy, member, x + ox - dx, y + oy - dy, tolerance.reach) ||
                         !quiet_flip(rep, x + ox, y + oy) || !quiet_flip(member, x + ox - dx, y + oy - dy)))
                        ++inner;
            if (edge_noise_only(difference, w, h, member.black, inner, tolerance,
                                std::min(rep.stroke, member.stroke)) &&
                drawn_as_noise(rep, member, dx, dy, tolerance)) {
                best = {true, dx, dy};
                best_count = count;
            }
        }
    }
    return best;
}

bool drawn_as_noise(const Shape &rep, const Shape &member, int32_t dx, int32_t dy, const Tolerance &tolerance,
                    const PageView *page, int64_t page_x, int64_t page_y) {
    const int32_t ox = std::min(0, dx), oy = std::min(0, dy);
    NoiseFrame frame(std::max(rep.width, dx + member.width) - ox, std::max(rep.height, dy + member.height) - oy);
    for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x) {
            frame.own[frame.index(x, y)] = member.get(x + ox - dx, y + oy - dy) ? 1 : 0;
            frame.drawn[frame.index(x, y)] = rep.get(x + ox, y + oy) ? 1 : 0;
        }
    if (page != nullptr) {
        frame.crowded.assign(frame.own.size(), 0);
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x) {
                if (frame.own[frame.index(x, y)] || !frame.drawn[frame.index(x, y)]) continue;  // no pixel added
                const int32_t mx = x + ox - dx, my = y + oy - dy;  // in the member's frame
                for (int32_t v = my - 2; v <= my + 2; ++v)
                    for (int32_t u = mx - 2; u <= mx + 2; ++u)
                        if (!member.get(u, v) && page->black(page_x + u, page_y + v))
                            frame.crowded[frame.index(x, y)] = 1;
            }
    }
    return isolated_noise_only(frame, noise_budget(member, tolerance));
}

uint32_t noise_budget(const Shape &member, const Tolerance &tolerance) {
    if (tolerance.exact || member.height < kLeastNoisyHeight) return 0;
    return static_cast<uint32_t>(std::min(tolerance.pixel_share, kMostNoiseShare) * member.black);
}

}  // namespace kalo_host
