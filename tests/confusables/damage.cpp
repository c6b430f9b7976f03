// SPDX-License-Identifier: BSD-2-Clause
#include "damage.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace kalo_test::confusables {

namespace {

// Damages a bilevel page as printing and scanning do: blur with a threshold, strokes a pixel
// heavier or lighter, stray flips, ragged edges, and cuts through glyph tops. The transforms read
// a const page and write a separate result, so one pixel's change does not affect the decision on
// the next; open_strokes alone edits its page in place. Both blurs share one routine, which
// spreads ink along the rows and then gathers it down the columns. Random damage draws from a
// generator seeded by the caller, in a fixed order, so equal arguments repeat the same damage.
Bitmap smoothed(const Bitmap &page, double sigma, double noise, double threshold, uint32_t seed) {
    // The kernel reaches two sigmas each way: sigma 0.6 gives a radius of 2 and five weights.
    // Sigma must be above zero, or the middle weight becomes 0/0.
    const int32_t radius = std::max(1, static_cast<int32_t>(std::ceil(2.0 * sigma)));
    std::vector<double> kernel(static_cast<size_t>(2 * radius + 1));
    double sum = 0;
    for (int32_t k = -radius; k <= radius; ++k)
        sum += kernel[static_cast<size_t>(k + radius)] = std::exp(-k * k / (2 * sigma * sigma));
    // With weights summing to 1, the inside of a solid black area comes to 1.0, so threshold and
    // noise are shares of full black.
    for (double &v : kernel) v /= sum;
    const int32_t w = static_cast<int32_t>(page.width), h = static_cast<int32_t>(page.height);
    std::vector<double> across(static_cast<size_t>(w) * static_cast<size_t>(h), 0.0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (!page.get(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) continue;
            for (int32_t k = -radius; k <= radius; ++k)
                if (x + k >= 0 && x + k < w)
                    across[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x + k)] +=
                        kernel[static_cast<size_t>(k + radius)];
        }
    Bitmap out(page.width, page.height);
    std::mt19937 random(seed);
    // A normal distribution needs a positive deviation, so 1.0 stands in when there is no noise;
    // it is then never drawn from.
    std::normal_distribution<double> sensor(0.0, noise > 0 ? noise : 1.0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            double v = noise > 0 ? sensor(random) : 0.0;
            for (int32_t k = -radius; k <= radius; ++k)
                if (y + k >= 0 && y + k < h)
                    v += kernel[static_cast<size_t>(k + radius)] *
                         across[static_cast<size_t>(y + k) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            if (v >= threshold) out.set(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        }
    return out;
}

// Whether a 4-neighbour of (x, y) is `colour`; outside the page is white.
bool beside(const Bitmap &page, uint32_t x, uint32_t y, bool colour) {
    const bool e = x + 1 < page.width && page.get(x + 1, y), w = x > 0 && page.get(x - 1, y),
               s = y + 1 < page.height && page.get(x, y + 1), n = y > 0 && page.get(x, y - 1);
    // Pixels off the page read as false, so they never darken a neighbour, but a black pixel on
    // the border does count as having a white one.
    return colour ? e || w || s || n : !(e && w && s && n);
}

// Tests neighbours in `page` and writes to `out`; testing `out` would let one black pixel flood
// right and down within a single pass. A lone pixel grows to a plus of five, and a stroke three
// pixels wide thins to one.
Bitmap morphed(const Bitmap &page, bool heavier) {
    Bitmap out = page;
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x)
            if (page.get(x, y) != heavier && beside(page, x, y, heavier)) out.set(x, y, heavier);
    return out;
}

}  // namespace

// At half, a long straight edge stays put while small marks go: with sigma 0.6 the middle weight
// is about 0.66, so a line one pixel wide survives, but a lone pixel reaches only 0.66 * 0.66 =
// 0.44 and vanishes.
Bitmap blurred(const Bitmap &page, double sigma) { return smoothed(page, sigma, 0.0, 0.5, 0); }

Bitmap bled(const Bitmap &page, double sigma, double noise, double threshold, uint32_t seed) {
    return smoothed(page, sigma, noise, threshold, seed);
}

Bitmap dilated(const Bitmap &page) { return morphed(page, true); }
Bitmap eroded(const Bitmap &page) { return morphed(page, false); }

Bitmap salt_and_pepper(const Bitmap &page, double share, uint32_t seed) {
    Bitmap out = page;
    std::mt19937 random(seed);
    std::bernoulli_distribution flip(share);
    // One draw per pixel whatever its colour, so the flipped positions depend on the seed, share
    // and page size, not on the ink.
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x)
            if (flip(random)) out.set(x, y, !page.get(x, y));
    return out;
}

namespace {

// Pixels on both sides of an outline qualify, so a flip can add ink as well as remove it.
bool on_edge(const Bitmap &page, int32_t x, int32_t y) {
    const bool v = page.get(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const int32_t nx = x + dx, ny = y + dy;
        const bool n = nx >= 0 && ny >= 0 && nx < static_cast<int32_t>(page.width) &&
                       ny < static_cast<int32_t>(page.height) &&
                       page.get(static_cast<uint32_t>(nx), static_cast<uint32_t>(ny));
        if (n != v) return true;
    }
    return false;
}

}  // namespace

Bitmap edge_jitter(const Bitmap &page, uint32_t seed, double share, int32_t spacing) {
    // Interpolation reads the grid point after the pixel's own, hence the two extra: at width 7
    // and spacing 3, x = 6 has gx = 2 and reads column 3, the last of four.
    const int32_t gw = static_cast<int32_t>(page.width) / spacing + 2,
                  gh = static_cast<int32_t>(page.height) / spacing + 2;
    std::vector<double> grid(static_cast<size_t>(gw) * static_cast<size_t>(gh));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (double &v : grid) v = uniform(random);
    auto at = [&](int32_t gx, int32_t gy) {
        return grid[static_cast<size_t>(gy) * static_cast<size_t>(gw) + static_cast<size_t>(gx)];
    };
    Bitmap out = page;
    for (int32_t y = 0; y < static_cast<int32_t>(page.height); ++y)
        for (int32_t x = 0; x < static_cast<int32_t>(page.width); ++x) {
            if (!on_edge(page, x, y)) continue;
            const int32_t gx = x / spacing, gy = y / spacing;
            // Blending the four surrounding grid values makes neighbouring pixels score alike,
            // which is what turns flips into runs. At spacing 3, x = 4 takes two thirds of column
            // 1 and one third of column 2.
            const double fx = static_cast<double>(x % spacing) / spacing,
                         fy = static_cast<double>(y % spacing) / spacing;
            const double v = (at(gx, gy) * (1 - fx) + at(gx + 1, gy) * fx) * (1 - fy) +
                             (at(gx, gy + 1) * (1 - fx) + at(gx + 1, gy + 1) * fx) * fy;
            // The smoothed field is near 0.5; its top `share` of values.
            if (v > 1.0 - share)
                out.set(static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                        !page.get(static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
        }
    return out;
}

void open_strokes(Bitmap &page, const std::vector<Box> &boxes, uint32_t seed, double share, int32_t width) {
    std::mt19937 random(seed);
    std::bernoulli_distribution pick(share);
    for (const Box &b : boxes) {
        if (b.empty() || !pick(random)) continue;
        const int32_t w = b.x1 - b.x0 + 1, h = b.y1 - b.y0 + 1;
        // Too narrow to cut. This also keeps the column range valid: a box and a cut both one
        // pixel wide would give offsets 0 to -1.
        if (w < 3 * width) continue;
        std::uniform_int_distribution<int32_t> column(b.x0 + w / 4, b.x0 + (3 * w) / 4 - width);
        const int32_t x0 = column(random);
        for (int32_t y = b.y0; y < b.y0 + std::max(1, h / 4); ++y)
            for (int32_t x = x0; x < x0 + width; ++x)
                if (x >= 0 && y >= 0 && x < static_cast<int32_t>(page.width) && y < static_cast<int32_t>(page.height))
                    page.set(static_cast<uint32_t>(x), static_cast<uint32_t>(y), false);
    }
}

}  // namespace kalo_test::confusables
