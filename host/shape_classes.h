// SPDX-License-Identifier: BSD-2-Clause
// Groups components into classes of shapes: identical ones at quality 255,
// below it near-identical ones that are the same character up to noise:
// never two shapes of another topology or whose difference holds a stroke,
// a stroke end or a patch rather than scattered edge pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "components.h"

namespace kalo_host {

// A component's pixels on its own: rows of (width + 7) / 8 bytes, most
// significant bit leftmost, neighbours that share its box left out.
struct Shape {
    static constexpr int32_t kBorder = 6;  // room for the size slack and the outline reach
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rows;
    // For comparing near-identical shapes: one byte a pixel with a white
    // border of kBorder (made by shape_of when asked, dropped once the shape
    // has joined a class), and the black pixel count. Rows stay the truth.
    std::vector<uint8_t> map;
    uint32_t black = 0;
    // Topology, made with the map: the holes (white regions that black,
    // 8-connected, encloses) and the pieces a 4-connected split gives.
    uint32_t holes = 0;
    uint32_t pieces4 = 0;
    // Stroke width, from the black pixels and those on the outline (a
    // stroke of width w and length l has about w l of one and 2 l of the
    // other).
    double stroke = 1.0;
    int32_t map_stride() const { return width + 2 * kBorder; }
    uint8_t at(int32_t x, int32_t y) const {
        return map[static_cast<size_t>(y + kBorder) * static_cast<size_t>(map_stride()) +
                   static_cast<size_t>(x + kBorder)];
    }
    uint32_t stride() const { return (static_cast<uint32_t>(width) + 7) / 8; }
    bool get(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        return (rows[static_cast<size_t>(y) * stride() + static_cast<size_t>(x) / 8] >> (7 - x % 8)) & 1;
    }
};

Shape shape_of(const Components &components, const Component &c, bool with_map);

// Makes the comparison map from the rows; build_map also the topology
// from the map.
void make_map(Shape &s);
void build_map(Shape &s);
void count_topology(Shape &s);

// What a quality value allows. Tolerances grow as the quality falls.
struct Tolerance {
    bool exact;                 // quality 255: identical pixels only
    int32_t size_slack;         // widths and heights may differ by this much
    int32_t solid_block;        // a differing square of this side is never allowed
    int32_t reach;              // how far from an outline a differing pixel may lie
    double pixel_share;         // differing pixels, as a share of the black ones
    int32_t smallest;           // shapes narrower or lower than this match only exactly
    uint32_t fewest_black;      // and so do shapes with fewer black pixels
    uint32_t cluster;           // the most differing pixels that may touch,
    double cluster_per_stroke;  // or this many per pixel of stroke width, if more
    int32_t slack_from;         // sizes may differ only for shapes this wide and high
};

Tolerance tolerance_for(uint32_t quality);

// Where a member sits in its class's frame, and whether it may join.
struct Fit {
    bool ok;
    int32_t dx, dy;  // member's top-left in the class bitmap's frame
};

// Compares a component's shape with a class representative.
Fit fit_shape(const Shape &representative, const Shape &member, const Tolerance &tolerance);

// The decision on a difference map: every differing pixel on both outlines
// and a flip that changes neither shape's topology nor its stroke ends
// (`inner` counts those that are not), no solid block, few pixels.
bool edge_noise_only(const std::vector<uint8_t> &difference, int32_t width, int32_t height, uint32_t black,
                     uint32_t inner, const Tolerance &tolerance, double stroke);

// The check on the pixels an occurrence is drawn with (isolated_noise.h):
// whether `member`, its top-left at (dx, dy) in the frame of `rep`, may be
// drawn as `rep`: its pixels up to isolated noise, no more flips than
// `noise_budget` allows at the quality.
// With `page`, the member's top-left at (page_x, page_y) on it, no pixel is
// added within 2 pixels of another component's ink.
struct PageView {
    const uint8_t *bits = nullptr;  // rows of `stride` bytes, most significant bit leftmost, 1 black
    int64_t width = 0, height = 0, stride = 0;
    bool black(int64_t x, int64_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height && ((bits[y * stride + x / 8] >> (7 - x % 8)) & 1);
    }
};
bool drawn_as_noise(const Shape &rep, const Shape &member, int32_t dx, int32_t dy, const Tolerance &tolerance,
                    const PageView *page = nullptr, int64_t page_x = 0, int64_t page_y = 0);
uint32_t noise_budget(const Shape &member, const Tolerance &tolerance);

}  // namespace kalo_host
