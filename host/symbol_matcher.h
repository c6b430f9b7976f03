// SPDX-License-Identifier: BSD-2-Clause
// One page's matcher instance: components, classes, and the walks the
// encoder makes over them.
#pragma once

#include <cstdint>
#include <vector>

#include "kalo_jbig2_host.h"
#include "shape_classes.h"

namespace kalo_host {

struct MatcherSettings {
    int32_t resolution = 150;  // half the page's dpi
    uint32_t quality = 75;
    int32_t option_a = 5, option_b = 1, option_c = 1;
    int32_t max_symbol_size = 0;  // 0: the resolution value
    uint32_t min_symbol_pixels = 1;
    bool singletons_in_residue = false;
};

struct ShapeClass {
    // The representative: the first member's shape, or the pixel majority of
    // a noisy class's members; white rows below and columns at the sides
    // may line it up with its text line.
    Shape bitmap;
    std::vector<int32_t> members;  // instance ids
};

struct Placement {
    int32_t class_id;
    int32_t x, y;  // top-left of the class bitmap on the page
    int32_t next;  // next instance of the class, or -1
};

// A page's working arrays, which a workspace keeps between pages.
struct PageBuffers {
    ComponentBuffers components;
    std::vector<uint32_t> candidates;  // components that may become instances
    std::vector<Shape> shapes;         // their shapes
    std::vector<uint8_t> taken;        // per component: it became an instance
};

struct SymbolMatcher {
    MatcherSettings settings;
    std::vector<ShapeClass> classes;
    std::vector<Placement> instances;
    PageBuffers *workspace = nullptr;  // borrowed for process_page; null: arrays of its own

    // Finds and classifies the components, and clears from `bits` the pixels
    // of every component that became an instance.
    int32_t process_page(uint8_t *bits, uint32_t height, uint32_t width, uint32_t stride);
};

}  // namespace kalo_host

struct kalo_jbig2_host_workspace {
    kalo_host::PageBuffers buffers;
};
