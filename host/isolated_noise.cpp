// SPDX-License-Identifier: BSD-2-Clause
#include "isolated_noise.h"

namespace kalo_host {

namespace {

// The 8 neighbours in ring order from the east, counter-clockwise: east,
// north and west, south at 0, 2, 4, 6.
constexpr int32_t kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int32_t kDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

uint8_t cell(const std::vector<uint8_t> &cells, int32_t width, int32_t height, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return cells[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

struct Ring {
    uint8_t n[8];
    int black = 0;
    Ring(const std::vector<uint8_t> &cells, int32_t width, int32_t height, int32_t x, int32_t y) {
        for (int k = 0; k < 8; ++k) black += n[k] = cell(cells, width, height, x + kDx[k], y + kDy[k]);
    }
    // Times the ring turns from white to black.
    int crossings() const {
        int c = 0;
        for (int k = 0; k < 8; ++k) c += n[k] == 0 && n[(k + 1) % 8] == 1;
        return c;
    }
    // Yokoi's 8-connectivity number: 1 where the pixel is simple.
    int connectivity() const {
        int c = 0;
        for (int k = 0; k < 8; k += 2) {
            const int a = 1 - n[k], b = 1 - n[(k + 1) % 8], d = 1 - n[(k + 2) % 8];
            c += a - a * b * d;
        }
        return c;
    }
};

// Stroke ends and junctions among the black pixels of the 3 x 3 around
// (x, y), as one number each in its own half.
uint32_t features(const std::vector<uint8_t> &cells, int32_t width, int32_t height, int32_t x, int32_t y) {
    uint32_t ends = 0, junctions = 0;
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
            if (cell(cells, width, height, x + dx, y + dy) == 0) continue;
            const Ring ring(cells, width, height, x + dx, y + dy);
            ends += ring.black <= 1;
            junctions += ring.crossings() >= 3;
        }
    return ends << 16 | junctions;
}

// Whether flipping (x, y) in `cells` is noise the guarantee admits; if so,
// flipped.
bool flip_if_admitted(std::vector<uint8_t> &cells, const std::vector<uint8_t> &crowded, int32_t width, int32_t height,
                      int32_t x, int32_t y) {
    if (!crowded.empty() &&
        crowded[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] != 0 &&
        cell(cells, width, height, x, y) == 0)
        return false;
    const Ring ring(cells, width, height, x, y);
    // Which pairs of opposite 4-neighbours agree: one pair on a straight
    // stretch of outline, neither at a corner or a diagonal step, both at a
    // pixel inside a stroke or alone.
    const bool across = ring.n[0] == ring.n[4], along = ring.n[2] == ring.n[6];
    if (across && along) return false;
    const uint8_t colour = cell(cells, width, height, x, y);
    if (!across && !along) {
        // A diagonal step may move, a square corner neither come nor go:
        // the corner is square in a colour when the pixels beside its two
        // arms, away from each other, are both of the other colour.
        const auto square = [&](uint8_t c) {
            const int32_t ax = ring.n[0] == c ? 1 : -1, ay = ring.n[6] == c ? 1 : -1;
            return cell(cells, width, height, x + ax, y - ay) != c && cell(cells, width, height, x - ax, y + ay) != c;
        };
        if (square(colour) || square(static_cast<uint8_t>(colour ^ 1))) return false;
    }
    // Across the outline the stroke is two pixels or more, before a pixel is
    // added and after one is taken: a stroke one pixel wide is all meaning.
    if (!across && cell(cells, width, height, x + (ring.n[0] ? 2 : -2), y) == 0) return false;
    if (!along && cell(cells, width, height, x, y + (ring.n[6] ? 2 : -2)) == 0) return false;
    // On a straight stretch the edge runs on past the pixel: the pixels
    // beside its black neighbour are black too. The tip of a bar one pixel
    // thick (a serif, a crossbar's end) is no edge to move.
    if (!across && along) {
        const int32_t bx = x + (ring.n[0] ? 1 : -1);
        if (!cell(cells, width, height, bx, y - 1) || !cell(cells, width, height, bx, y + 1)) return false;
    }
    if (across && !along) {
        const int32_t by = y + (ring.n[6] ? 1 : -1);
        if (!cell(cells, width, height, x - 1, by) || !cell(cells, width, height, x + 1, by)) return false;
    }
    if (ring.black < 2 || ring.connectivity() != 1) return false;
    const uint32_t before = features(cells, width, height, x, y);
    uint8_t &c = cells[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    c ^= 1;
    if (features(cells, width, height, x, y) == before) return true;
    c ^= 1;
    return false;
}

bool differs(const NoiseFrame &f, int32_t x, int32_t y) {
    return cell(f.own, f.width, f.height, x, y) != cell(f.drawn, f.width, f.height, x, y);
}

// No other differing pixel within kNoiseApart of (x, y) either way.
bool alone(const NoiseFrame &f, int32_t x, int32_t y) {
    for (int32_t dy = -kNoiseApart; dy <= kNoiseApart; ++dy)
        for (int32_t dx = -kNoiseApart; dx <= kNoiseApart; ++dx)
            if ((dx != 0 || dy != 0) && differs(f, x + dx, y + dy)) return false;
    return true;
}

}  // namespace

bool isolated_noise_only(const NoiseFrame &frame, uint32_t most) {
    std::vector<uint8_t> cells = frame.own;
    uint32_t flips = 0;
    for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x) {
            if (frame.own[frame.index(x, y)] == frame.drawn[frame.index(x, y)]) continue;
            if (++flips > most || !alone(frame, x, y)) return false;
            if (!flip_if_admitted(cells, frame.crowded, frame.width, frame.height, x, y)) return false;
        }
    return true;
}

uint32_t remove_isolated_noise(NoiseFrame *frame, uint32_t most) {
    // A pixel beside another difference is part of that difference, not
    // noise: whether a pixel stands alone is decided on the input.
    const NoiseFrame input = *frame;
    uint32_t left = 0, flips = 0;
    for (int32_t y = 0; y < frame->height; ++y)
        for (int32_t x = 0; x < frame->width; ++x) {
            if (input.own[input.index(x, y)] == input.drawn[input.index(x, y)]) continue;
            if (flips < most && alone(input, x, y) &&
                flip_if_admitted(frame->own, frame->crowded, frame->width, frame->height, x, y))
                ++flips;
            else ++left;
        }
    return left;
}

}  // namespace kalo_host
