// SPDX-License-Identifier: BSD-2-Clause
// The verifier of lossy coding on crafted pairs: an occurrence's pixels
// and what it would be drawn as. Isolated edge noise passes; a run of
// flips, a square corner, a flip that opens a bowl, joins two pieces,
// grows a stub off a thin stroke or lands beside another glyph does not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "isolated_noise.h"

namespace {

using kalo_host::NoiseFrame;

// Rows of '#' (black) and '.', the same size.
void draw(std::vector<uint8_t> &cells, const std::vector<std::string> &rows) {
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) cells[y * rows[y].size() + x] = rows[y][x] == '#';
}

NoiseFrame frame(const std::vector<std::string> &own, const std::vector<std::string> &drawn) {
    NoiseFrame f(static_cast<int32_t>(own[0].size()), static_cast<int32_t>(own.size()));
    draw(f.own, own);
    draw(f.drawn, drawn);
    return f;
}

// A bowl with walls three pixels thick.
const std::vector<std::string> kBowl = {
    "............", "............", "..########..", "..########..", "..########..", "..###..###..",
    "..###..###..", "..########..", "..########..", "..########..", "............", "............",
};

std::vector<std::string> with(std::vector<std::string> rows, const std::vector<std::pair<int, int>> &flips) {
    for (const auto &[x, y] : flips) rows[size_t(y)][size_t(x)] = rows[size_t(y)][size_t(x)] == '#' ? '.' : '#';
    return rows;
}

TEST(HostIsolatedNoise, AdmitsIsolatedEdgeNoiseOnly) {
    struct Case {
        const char *what;
        std::vector<std::pair<int, int>> own, drawn;  // flips on the bowl
        bool admitted;
    };
    const Case cases[] = {
        {"no flip", {}, {}, true},
        {"a bump taken off the top edge", {{6, 1}}, {}, true},
        {"a dent in the left edge filled", {{2, 6}}, {}, true},
        {"a bump and a dent apart, both smoothed", {{6, 1}, {9, 6}}, {}, true},
        // Smoothing only: a bump grown or a dent cut is a change of shape.
        {"a bump grown on the top edge", {}, {{6, 1}}, false},
        {"a dent cut in the left edge", {}, {{2, 6}}, false},
        {"a run of two along the top", {}, {{5, 1}, {6, 1}}, false},
        {"two flips corner to corner", {{5, 1}, {6, 2}}, {}, false},
        {"a dotted run along the top", {{4, 1}, {6, 1}, {8, 1}}, {}, false},
        {"a square corner cut", {}, {{2, 2}}, false},
        {"a square corner grown", {}, {{1, 1}}, false},
        {"a dent in the bowl's inner wall", {}, {{5, 5}}, false},  // the inside's square corner
        // A bump where the edge ends within two pixels: a flag's or a
        // serif's only pixel, not noise on an edge.
        {"a bump at the end of an edge", {{1, 3}}, {}, false},
        {"a bump a pixel from the corner", {{3, 1}}, {}, false},
    };
    for (const Case &c : cases) {
        const NoiseFrame f = frame(with(kBowl, c.own), with(kBowl, c.drawn));
        EXPECT_EQ(kalo_host::isolated_noise_only(f, 10), c.admitted) << c.what;
    }
    // The budget counts flips.
    EXPECT_FALSE(kalo_host::isolated_noise_only(frame(with(kBowl, {{6, 1}, {9, 6}}), kBowl), 1));
}

TEST(HostIsolatedNoise, RefusesWhatChangesTheGlyph) {
    // A bowl whose wall is one pixel at its top: that pixel taken opens it.
    const std::vector<std::string> thin = {
        "..........", "..........", "..######..", "..##.###..", "..##.###..",
        "..#...##..", "..##.###..", "..######..", "..........",
    };
    EXPECT_FALSE(kalo_host::isolated_noise_only(frame(thin, with(thin, {{4, 2}})), 10)) << "opens the bowl";
    // Two bars a pixel apart: a pixel between joins them.
    const std::vector<std::string> bars = {
        ".........", ".###.###.", ".###.###.", ".###.###.", ".###.###.", ".........",
    };
    EXPECT_FALSE(kalo_host::isolated_noise_only(frame(bars, with(bars, {{4, 2}})), 10)) << "joins two pieces";
    // A stroke one pixel wide: a pixel beside it is a stub, one taken a gap.
    const std::vector<std::string> hair = {"..........", "..........", ".########.", "..........", ".........."};
    EXPECT_FALSE(kalo_host::isolated_noise_only(frame(hair, with(hair, {{4, 1}})), 10)) << "a stub";
    EXPECT_FALSE(kalo_host::isolated_noise_only(frame(hair, with(hair, {{4, 2}})), 10)) << "a gap";
    // A serif one pixel thick over its stem: its tip is no edge to move.
    const std::vector<std::string> serif = {
        "..........", "..####....", "...##.....", "...##.....", "...##.....", "..####....", "..........",
    };
    EXPECT_FALSE(kalo_host::isolated_noise_only(frame(serif, with(serif, {{2, 1}})), 10)) << "a serif's tip";
    // An admitted bump where another glyph's ink lies near on the page.
    NoiseFrame near = frame(kBowl, with(kBowl, {{6, 1}}));
    near.crowded.assign(near.own.size(), 0);
    near.crowded[1 * 12 + 6] = 1;
    EXPECT_FALSE(kalo_host::isolated_noise_only(near, 10)) << "beside another glyph";
}

TEST(HostIsolatedNoise, RemovesOnlyTheNoiseThatStandsAlone) {
    // The occurrence: the bowl with a lone bump, a lone dent and a run of two
    // bumps; drawn toward the clean bowl, the lone ones go, the run stays.
    NoiseFrame f = frame(with(kBowl, {{6, 1}, {2, 6}, {10, 7}, {10, 8}}), kBowl);
    EXPECT_EQ(kalo_host::remove_isolated_noise(&f, 10), 2u);
    NoiseFrame expected = frame(with(kBowl, {{10, 7}, {10, 8}}), kBowl);
    EXPECT_EQ(f.own, expected.own);
    // At most one flip: the first in raster order.
    NoiseFrame one = frame(with(kBowl, {{6, 1}, {2, 6}}), kBowl);
    EXPECT_EQ(kalo_host::remove_isolated_noise(&one, 1), 1u);
    EXPECT_EQ(one.own, frame(with(kBowl, {{2, 6}}), kBowl).own);
}

}  // namespace
