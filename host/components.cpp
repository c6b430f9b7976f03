// SPDX-License-Identifier: BSD-2-Clause
#include "components.h"

#include <cstring>
#include <utility>

namespace kalo_host {

namespace {

// 64 pixels of a row from pixel 8 x `byte` on, leftmost in the top bit;
// pixels past the width are white and only the row's bytes are read.
uint64_t row_word(const uint8_t *row, uint32_t byte, uint32_t width) {
    const uint32_t bytes = (width + 7) / 8;
    uint64_t v = 0;
    if (bytes - byte >= 8) {
        std::memcpy(&v, row + byte, 8);
        v = __builtin_bswap64(v);
    } else {
        for (uint32_t k = 0; byte + k < bytes; ++k) v |= uint64_t{row[byte + k]} << (56 - 8 * k);
    }
    const uint32_t valid = width - byte * 8;
    return valid < 64 ? v & ~(~uint64_t{0} >> valid) : v;
}

// How many runs a row holds: its run starts, a black pixel with white (or
// the row's start) on its left.
uint32_t count_runs(const uint8_t *row, uint32_t width) {
    uint32_t n = 0;
    uint64_t carry = 0;  // the last pixel of the previous word, at the top
    for (uint32_t byte = 0; byte < (width + 7) / 8; byte += 8) {
        const uint64_t v = row_word(row, byte, width);
        if (v == 0) {  // most words of a page: no count needed
            carry = 0;
            continue;
        }
        n += static_cast<uint32_t>(__builtin_popcountll(v & ~(v >> 1 | carry)));
        carry = v << 63;
    }
    return n;
}

// Appends the runs of one row, 64 pixels at a time: white words are skipped
// whole, and inside a word the run edges (a pixel unlike the one on its
// left) are taken one count of zeros each, starts and ends in turn.
void row_runs(const uint8_t *row, uint32_t width, int32_t y, std::vector<Run> &runs) {
    const uint32_t bytes = (width + 7) / 8;
    int32_t open = -1;   // first column of the run still open, or -1
    uint64_t carry = 0;  // the last pixel of the previous word, at the top
    for (uint32_t byte = 0; byte < bytes; byte += 8) {
        const uint64_t v = row_word(row, byte, width);
        uint64_t edges = v ^ (v >> 1 | carry);
        carry = v << 63;
        int32_t at = static_cast<int32_t>(byte * 8);
        while (edges != 0) {
            const int32_t zeros = __builtin_clzll(edges);
            at += zeros;
            edges = edges << zeros << 1;  // this edge gone, the next at the top
            if (open < 0) {
                open = at;
            } else {
                runs.push_back({y, open, at});
                open = -1;
            }
            ++at;
        }
    }
    if (open >= 0) runs.push_back({y, open, static_cast<int32_t>(width)});
}

uint32_t find_root(std::vector<uint32_t> &parent, uint32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];  // halve the path as we go
        i = parent[i];
    }
    return i;
}

}  // namespace

const Components &find_components(const uint8_t *bits, uint32_t height, uint32_t width, uint32_t stride,
                                  ComponentBuffers &buffers) {
    // Runs in raster order, each linked to an earlier run of its component:
    // the root of a component is its first run, so parent[r] <= r always.
    Components &out = buffers.found;
    std::vector<Run> &raster = out.runs;
    std::vector<uint32_t> &parent = buffers.parent;
    raster.clear();
    parent.clear();
    out.next_run.clear();
    out.list.clear();
    buffers.last.clear();
    // Fresh arrays are made once at their size, from a count of the runs;
    // reused ones have room for the pages before and grow, rarely, by themselves.
    if (raster.capacity() == 0) {
        size_t total = 0;
        for (uint32_t y = 0; y < height; ++y) total += count_runs(bits + static_cast<size_t>(y) * stride, width);
        raster.reserve(total);
        parent.reserve(total);
        out.next_run.reserve(total);
    }
    uint32_t previous_begin = 0, previous_end = 0;
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t begin = static_cast<uint32_t>(raster.size());
        row_runs(bits + static_cast<size_t>(y) * stride, width, static_cast<int32_t>(y), raster);
        const uint32_t end = static_cast<uint32_t>(raster.size());
        // Runs of adjacent rows touch when their columns overlap or meet at
        // a corner: [a, b) and [c, d) with c <= b and d >= a.
        uint32_t j = previous_begin;
        for (uint32_t r = begin; r < end; ++r) {
            while (j < previous_end && raster[j].x1 < raster[r].x0) ++j;
            uint32_t root = r;
            for (uint32_t k = j; k < previous_end && raster[k].x0 <= raster[r].x1; ++k) {
                const uint32_t other = find_root(parent, k);
                if (root == r) root = other;
                else if (other < root) parent[root] = other, root = other;
                else if (other > root) parent[other] = root;
            }
            parent.push_back(root);
        }
        previous_begin = begin;
        previous_end = end;
    }

    // One forward pass turns links into component numbers (an earlier run's
    // entry already holds its component's number, marked by the top bit)
    // and links each run to the one before it in its component.
    constexpr uint32_t kNumbered = 0x80000000u;
    std::vector<uint32_t> &last = buffers.last;
    out.next_run.resize(raster.size());
    for (uint32_t r = 0; r < raster.size(); ++r) {
        const uint32_t p = parent[r];
        const Run &run = raster[r];
        uint32_t number;
        if (p == r) {
            number = static_cast<uint32_t>(out.list.size());
            out.list.push_back({run.x0, run.y, run.x1, run.y + 1, 0, r, 0});
            last.push_back(r);
        } else {
            number = parent[p] & ~kNumbered;
            out.next_run[last[number]] = r;
            last[number] = r;
        }
        parent[r] = kNumbered | number;
        Component &c = out.list[number];
        if (run.x0 < c.x0) c.x0 = run.x0;
        if (run.x1 > c.x1) c.x1 = run.x1;
        c.y1 = run.y + 1;
        c.pixels += static_cast<uint32_t>(run.x1 - run.x0);
        ++c.run_count;
    }
    return out;
}

Components find_components(const uint8_t *bits, uint32_t height, uint32_t width, uint32_t stride) {
    ComponentBuffers buffers;
    find_components(bits, height, width, stride, buffers);
    return std::move(buffers.found);
}

}  // namespace kalo_host
