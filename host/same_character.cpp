// SPDX-License-Identifier: BSD-2-Clause
// The matcher's rule (shape_classes.h) for two bitmaps a caller has, as
// the matcher applies it to a component and a class representative: both
// cut to their ink.
#include <algorithm>
#include <new>

#include "kalo_jbig2_host.h"
#include "shape_classes.h"

namespace kalo_host {

namespace {

bool black_at(const uint8_t *rows, uint32_t stride, uint32_t x, uint32_t y) {
    return (rows[static_cast<size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1;
}

// The bitmap's ink as a Shape with its map, and the ink's top-left in the
// bitmap; false for a bitmap without ink.
bool ink_shape(const uint8_t *rows, uint32_t width, uint32_t height, Shape *s, int32_t *left, int32_t *top) {
    const uint32_t stride = (width + 7) / 8;
    uint32_t x0 = width, y0 = height, x1 = 0, y1 = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (black_at(rows, stride, x, y))
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
    if (x0 >= x1) return false;
    s->width = static_cast<int32_t>(x1 - x0);
    s->height = static_cast<int32_t>(y1 - y0);
    s->rows.assign(static_cast<size_t>(s->stride()) * static_cast<size_t>(s->height), 0);
    s->black = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            if (black_at(rows, stride, x, y)) {
                s->rows[static_cast<size_t>(y - y0) * s->stride() + (x - x0) / 8] |=
                    static_cast<uint8_t>(0x80u >> ((x - x0) % 8));
                ++s->black;
            }
    build_map(*s);
    *left = static_cast<int32_t>(x0), *top = static_cast<int32_t>(y0);
    return true;
}

}  // namespace

}  // namespace kalo_host

extern "C" int kalo_jbig2_host_same_character(const uint8_t *a, uint32_t a_width, uint32_t a_height, const uint8_t *b,
                                              uint32_t b_width, uint32_t b_height, uint32_t quality, int32_t *dx,
                                              int32_t *dy) {
    using namespace kalo_host;
    if (a == nullptr || b == nullptr || quality > 255) return 0;
    try {
        Shape sa, sb;
        int32_t a_left = 0, a_top = 0, b_left = 0, b_top = 0;
        if (!ink_shape(a, a_width, a_height, &sa, &a_left, &a_top) ||
            !ink_shape(b, b_width, b_height, &sb, &b_left, &b_top)) {
            return 0;
        }
        const Fit fit = fit_shape(sa, sb, tolerance_for(quality));
        if (!fit.ok) return 0;
        // b's ink at (fit.dx, fit.dy) in a's ink frame.
        if (dx != nullptr) *dx = a_left + fit.dx - b_left;
        if (dy != nullptr) *dy = a_top + fit.dy - b_top;
        return 1;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}
