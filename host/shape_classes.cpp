#include "shape_classes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kalo_host {

void build_map(Shape &s) {
    s.map.assign(static_cast<size_t>(s.map_stride()) * static_cast<size_t>(s.height + 2 * Shape::kBorder), 0);
    for (int32_t y = 0; y < s.height; ++y) {
        uint8_t *row = s.map.data() + static_cast<size_t>(y + Shape::kBorder) * static_cast<size_t>(s.map_stride());
        for (int32_t x = 0; x < s.width; ++x) row[x + Shape::kBorder] = s.get(x, y) ? 1 : 0;
    }
}

Shape shape_of(const Components &components, const Component &c, bool with_map) {
    Shape s;
    s.width = c.width();
    s.height = c.height();
    s.rows.assign(static_cast<size_t>(s.stride()) * static_cast<size_t>(s.height), 0);
    for (uint32_t k = 0; k < c.run_count; ++k) {
        const Run &run = components.runs[c.first_run + k];
        uint8_t *row = s.rows.data() + static_cast<size_t>(run.y - c.y0) * s.stride();
        fill_run(row, run.x0 - c.x0, run.x1 - c.x0, /*black=*/true);
    }
    s.black = c.pixels;
    if (with_map) build_map(s);
    return s;
}

Tolerance tolerance_for(uint32_t quality, int32_t dpi) {
    Tolerance t{};
    t.exact = quality >= 255;
    // Tolerance rises linearly from quality 254 (almost none) to 0.
    const double looseness = quality >= 255 ? 0.0 : (254.0 - quality) / 254.0;
    // Sizes, blocks and reach scale with the resolution: what is one pixel
    // of edge noise at 300 dpi is two at 600.
    const int32_t scale = std::clamp(static_cast<int32_t>(std::lround(dpi / 300.0)), 1, 2);
    t.size_slack = t.exact ? 0 : scale;
    t.solid_block = std::max(2, static_cast<int32_t>(std::lround(2.0 * dpi / 300.0)));
    t.reach = scale;
    t.pixel_share = 0.04 + 0.36 * looseness;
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

}  // namespace

// A differing pixel is edge noise when it lies on the outline of both
// shapes: black with a white pixel among the eight around it in the one,
// white with a black one in the other (within `reach`, which grows with the
// resolution). A stroke that one shape has and the
// other lacks (the bar of an e, the flag of a 1) has pixels inside the white
// of the other shape, and those are not.
bool on_both_outlines(const Shape &a, int32_t ax, int32_t ay, const Shape &b, int32_t bx, int32_t by,
                      int32_t reach) {
    const uint8_t va = a.at(ax, ay);
    auto differs_near = [reach](const Shape &s, int32_t x, int32_t y, uint8_t v) {
        for (int32_t dy = -reach; dy <= reach; ++dy)
            for (int32_t dx = -reach; dx <= reach; ++dx)
                if (s.at(x + dx, y + dy) != v) return true;
        return false;
    };
    return differs_near(a, ax, ay, va) && differs_near(b, bx, by, uint8_t(va ^ 1));
}

bool edge_noise_only(const std::vector<uint8_t> &difference, int32_t width, int32_t height, uint32_t black,
                     uint32_t inner, const Tolerance &tolerance) {
    uint32_t differing = 0;
    for (uint8_t cell : difference) differing += cell;
    if (differing == 0) return true;
    if (tolerance.exact || inner > 0) return false;
    if (differing > std::max<uint32_t>(1, static_cast<uint32_t>(tolerance.pixel_share * black))) return false;
    return !has_solid_block(difference, width, height, tolerance.solid_block);
}

Fit fit_shape(const Shape &rep, const Shape &member, const Tolerance &tolerance) {
    const int32_t dw = rep.width - member.width, dh = rep.height - member.height;
    if (tolerance.exact) {
        return {dw == 0 && dh == 0 && rep.rows == member.rows, 0, 0};
    }
    if (std::abs(dw) > tolerance.size_slack || std::abs(dh) > tolerance.size_slack) return {false, 0, 0};
    // Try the member against each edge of a larger or smaller frame; keep the
    // placement with the fewest differing pixels that passes.
    Fit best{false, 0, 0};
    uint32_t best_count = UINT32_MAX;
    std::vector<uint8_t> difference;
    const uint32_t allowed = std::max<uint32_t>(1, static_cast<uint32_t>(tolerance.pixel_share * member.black));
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
                        !on_both_outlines(rep, x + ox, y + oy, member, x + ox - dx, y + oy - dy, tolerance.reach))
                        ++inner;
            if (edge_noise_only(difference, w, h, member.black, inner, tolerance)) {
                best = {true, dx, dy};
                best_count = count;
            }
        }
    }
    return best;
}

}  // namespace kalo_host
