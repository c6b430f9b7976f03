// SPDX-License-Identifier: BSD-2-Clause
// 8-connected components of black pixels, found from runs in one pass over
// the page (run-based labelling with union-find over the runs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kalo_host {

struct Run {
    int32_t y;
    int32_t x0;  // first column
    int32_t x1;  // one past the last column
};

struct Component {
    int32_t x0, y0, x1, y1;  // bounding box, x1 and y1 exclusive
    uint32_t pixels;
    uint32_t first_run;  // into Components::runs
    uint32_t run_count;
    int32_t width() const { return x1 - x0; }
    int32_t height() const { return y1 - y0; }
};

// The runs stay in raster order, each linked to the next of its component:
// a component's runs lie in the rows it spans, close together, and linking
// them costs one number a run where grouping them moved every run.
struct Components {
    std::vector<Run> runs;           // in raster order
    std::vector<uint32_t> next_run;  // per run: the next run of its component
    std::vector<Component> list;     // in the raster order of their first pixel
};

// Calls f(run) for the runs of `c`, in raster order.
template <typename F>
void each_run(const Components &components, const Component &c, F f) {
    uint32_t r = c.first_run;
    for (uint32_t k = 0; k < c.run_count; ++k, r = components.next_run[r]) f(components.runs[r]);
}

// Sets (black) or clears the columns [x0, x1) of a row of packed pixels,
// most significant bit leftmost: whole bytes at once, masks at the two ends.
// Inline: it runs once for every run of a page, most of them a byte or two.
inline void fill_run(uint8_t *row, int32_t x0, int32_t x1, bool black) {
    const int32_t first = x0 / 8, last = (x1 - 1) / 8;
    const uint8_t head = static_cast<uint8_t>(0xFF >> (x0 % 8));
    const uint8_t tail = static_cast<uint8_t>(0xFF << (7 - (x1 - 1) % 8));
    auto apply = [black](uint8_t &byte, uint8_t mask) {
        byte = black ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
    };
    if (first == last) {
        apply(row[first], static_cast<uint8_t>(head & tail));
        return;
    }
    apply(row[first], head);
    if (last > first + 1) std::memset(row + first + 1, black ? 0xFF : 0x00, static_cast<size_t>(last - first - 1));
    apply(row[last], tail);
}

// The finder's arrays and its result, kept from one page to the next so
// that a page after the first finds its memory already there.
struct ComponentBuffers {
    std::vector<uint32_t> parent;  // per run: an earlier run of its component, then its number
    std::vector<uint32_t> last;    // per component: its last run so far
    Components found;
};

// Reads `height` rows `stride` bytes apart, most significant bit leftmost,
// 1 = black; only the first `width` pixels of a row count. The result is
// buffers.found, valid until the buffers are used again.
const Components &find_components(const uint8_t *bits, uint32_t height, uint32_t width, uint32_t stride,
                                  ComponentBuffers &buffers);
Components find_components(const uint8_t *bits, uint32_t height, uint32_t width, uint32_t stride);

}  // namespace kalo_host
