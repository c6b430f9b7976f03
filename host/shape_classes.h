// Groups components into classes of shapes: identical ones at quality 255,
// near-identical ones below it, never two shapes whose difference holds more
// than edge noise.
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
    int32_t map_stride() const { return width + 2 * kBorder; }
    uint8_t at(int32_t x, int32_t y) const {
        return map[static_cast<size_t>(y + kBorder) * static_cast<size_t>(map_stride()) + static_cast<size_t>(x + kBorder)];
    }
    uint32_t stride() const { return (static_cast<uint32_t>(width) + 7) / 8; }
    bool get(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        return (rows[static_cast<size_t>(y) * stride() + static_cast<size_t>(x) / 8] >> (7 - x % 8)) & 1;
    }
};

Shape shape_of(const Components &components, const Component &c, bool with_map);

// Makes the comparison map from the rows.
void build_map(Shape &s);

// What a quality value allows. Tolerances grow as the quality falls.
struct Tolerance {
    bool exact;             // quality 255: identical pixels only
    int32_t size_slack;     // widths and heights may differ by this much
    int32_t solid_block;    // a differing square of this side is never allowed
    int32_t reach;          // how far from an outline a differing pixel may lie
    double pixel_share;     // differing pixels, as a share of the black ones
};

// `dpi` is the page's resolution (twice the matcher's resolution value).
Tolerance tolerance_for(uint32_t quality, int32_t dpi);

// Where a member sits in its class's frame, and whether it may join.
struct Fit {
    bool ok;
    int32_t dx, dy;  // member's top-left in the class bitmap's frame
};

// Compares a component's shape with a class representative.
Fit fit_shape(const Shape &representative, const Shape &member, const Tolerance &tolerance);

// The decision on a difference map: every differing pixel on both outlines
// (`inner` counts those that are not), no solid block, few pixels.
bool edge_noise_only(const std::vector<uint8_t> &difference, int32_t width, int32_t height, uint32_t black,
                     uint32_t inner, const Tolerance &tolerance);

}  // namespace kalo_host
