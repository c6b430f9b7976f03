// SPDX-License-Identifier: BSD-2-Clause
// The host's noise removal against the plain search it shortcuts: one
// search without a limit, its first flips taken for the quality's share,
// must give what a second search with that limit gives. Shapes across the
// byte boundaries, below and above the height where noise may go, their
// targets offset either way and reaching past them, crowded or not, at
// every kind of quality.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "isolated_noise.h"
#include "kalo_jbig2_host.h"

namespace {

using kalo_host::NoiseFrame;

bool black_at(const uint8_t *rows, uint32_t width, uint32_t height, int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return (rows[static_cast<size_t>(y) * ((width + 7) / 8) + static_cast<size_t>(x) / 8] >> (7 - x % 8)) & 1;
}

// The search as written first: a pixel at a time, a search for the noise
// there is, a second one for the quality's share of it, and the check.
uint32_t plain_remove_noise(const uint8_t *shape, uint32_t width, uint32_t height, const uint8_t *target,
                            uint32_t target_width, uint32_t target_height, int32_t dx, int32_t dy,
                            const uint8_t *crowded, uint32_t quality, uint8_t *cleaned) {
    const uint32_t stride = (width + 7) / 8;
    std::copy(shape, shape + size_t{stride} * height, cleaned);
    NoiseFrame frame(static_cast<int32_t>(width), static_cast<int32_t>(height));
    uint32_t outside = 0;
    for (int64_t y = std::min<int64_t>(0, dy); y < std::max<int64_t>(height, int64_t{dy} + target_height); ++y)
        for (int64_t x = std::min<int64_t>(0, dx); x < std::max<int64_t>(width, int64_t{dx} + target_width); ++x) {
            const bool t = black_at(target, target_width, target_height, x - dx, y - dy);
            if (x < 0 || y < 0 || x >= width || y >= height) {
                outside += t;
                continue;
            }
            frame.own[frame.index(int32_t(x), int32_t(y))] = black_at(shape, width, height, x, y);
            frame.drawn[frame.index(int32_t(x), int32_t(y))] = t;
        }
    if (crowded != nullptr) {
        frame.crowded.assign(frame.own.size(), 0);
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x)
                frame.crowded[frame.index(x, y)] = black_at(crowded, width, height, x, y);
    }
    uint32_t before = 0;
    for (size_t k = 0; k < frame.own.size(); ++k) before += frame.own[k] != frame.drawn[k];
    if (quality >= 255) return before + outside;
    NoiseFrame trial = frame;
    const uint32_t noise = before - kalo_host::remove_isolated_noise(&trial, UINT32_MAX);
    uint32_t black = 0, top = height, bottom = 0;
    for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x)
            if (frame.own[frame.index(x, y)] != 0) {
                ++black;
                top = std::min(top, uint32_t(y)), bottom = uint32_t(y) + 1;
            }
    if (bottom < top + kalo_host::kLeastNoisyHeight) return before + outside;
    if (before + outside > kalo_host::kSameCharacterShare * black) return before + outside;
    const uint32_t most = std::min(static_cast<uint32_t>(uint64_t{noise} * (255 - quality) / 255),
                                   static_cast<uint32_t>(kalo_host::kMostNoiseShare * black));
    NoiseFrame result = frame;
    const uint32_t left = kalo_host::remove_isolated_noise(&result, most);
    NoiseFrame check = frame;
    check.drawn = result.own;
    if (!kalo_host::isolated_noise_only(check, most)) return before + outside;
    for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x) {
            uint8_t &byte = cleaned[size_t(y) * stride + size_t(x) / 8];
            const auto bit = static_cast<uint8_t>(0x80u >> (x % 8));
            byte = result.own[frame.index(x, y)] ? byte | bit : byte & static_cast<uint8_t>(~bit);
        }
    return left + outside;
}

void set(std::vector<uint8_t> &rows, uint32_t width, uint32_t x, uint32_t y, bool black) {
    uint8_t &byte = rows[size_t{y} * ((width + 7) / 8) + x / 8];
    const auto bit = static_cast<uint8_t>(0x80u >> (x % 8));
    byte = black ? byte | bit : byte & static_cast<uint8_t>(~bit);
}

// A thick ring (a letter with a hole and straight edges); an occurrence is
// it with pixels flipped here and there: much of it isolated noise, some
// of it not.
std::vector<uint8_t> ring(uint32_t width, uint32_t height) {
    std::vector<uint8_t> rows(size_t{(width + 7) / 8} * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const bool edge = x < 4 || y < 4 || x + 4 >= width || y + 4 >= height;
            set(rows, width, x, y, edge && x >= 1 && y >= 1 && x + 1 < width && y + 1 < height);
        }
    return rows;
}

TEST(HostNoiseRemoval, OneSearchGivesWhatTwoGave) {
    std::mt19937 random(25);
    const uint32_t widths[] = {7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65};
    const uint32_t heights[] = {12, 13, 14, 15, 30};
    const uint32_t qualities[] = {0, 1, 75, 128, 200, 254, 255};
    size_t changed = 0;
    for (const uint32_t w : widths)
        for (const uint32_t h : heights)
            for (int trial = 0; trial < 6; ++trial) {
                // The occurrence is the ring with noise, the target the ring
                // (with noise of its own where it reaches past it).
                const std::vector<uint8_t> clean = ring(w, h);
                std::vector<uint8_t> shape = clean;
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x)
                        if (random() % (trial < 3 ? 60u : 25u) == 0)
                            set(shape, w, x, y, !black_at(clean.data(), w, h, x, y));
                // Offsets of a pixel mostly; the last trial's reach past the target either way.
                const int32_t reach = trial < 5 ? 1 : 4;
                const int32_t dx = static_cast<int32_t>(random() % uint32_t(2 * reach + 1)) - reach,
                              dy = static_cast<int32_t>(random() % uint32_t(2 * reach + 1)) - reach;
                const uint32_t tw = w + static_cast<uint32_t>(random() % 3),
                               th = h + static_cast<uint32_t>(random() % 3);
                std::vector<uint8_t> target(size_t{(tw + 7) / 8} * th, 0);
                for (uint32_t y = 0; y < th; ++y)
                    for (uint32_t x = 0; x < tw; ++x)
                        set(target, tw, x, y,
                            black_at(clean.data(), w, h, int64_t{x} + dx, int64_t{y} + dy) ||
                                ((x + 1 == tw || y + 1 == th) && random() % 10 == 0));
                // Stray bits past the target's width count for nothing.
                if (tw % 8 != 0)
                    for (uint32_t y = 0; y < th; ++y)
                        target[size_t{y} * ((tw + 7) / 8) + tw / 8] |= uint8_t(0xFFu >> (tw % 8));
                std::vector<uint8_t> crowded(shape.size(), 0);
                for (uint8_t &byte : crowded) byte = static_cast<uint8_t>(random() & random());
                for (const uint32_t q : qualities)
                    for (const uint8_t *crowd :
                         {static_cast<const uint8_t *>(nullptr), static_cast<const uint8_t *>(crowded.data())}) {
                        std::vector<uint8_t> fast(shape.size()), plain(shape.size());
                        const uint32_t a = kalo_jbig2_host_remove_noise(shape.data(), w, h, target.data(), tw, th, dx,
                                                                        dy, crowd, q, fast.data());
                        const uint32_t b = plain_remove_noise(shape.data(), w, h, target.data(), tw, th, dx, dy,
                                                              crowd, q, plain.data());
                        ASSERT_EQ(a, b) << w << " x " << h << " trial " << trial << " quality " << q;
                        ASSERT_EQ(fast, plain) << w << " x " << h << " trial " << trial << " quality " << q;
                        changed += fast != shape;
                    }
            }
    EXPECT_GT(changed, 100u);  // the cases take noise out, not only leave shapes be
}

// Noise goes toward a target of the shape's own character only: a target
// that differs by much more (a bar across the bowl: another character)
// takes no noise out, however isolated, while the same bump goes toward
// the shape's own clean form.
TEST(HostNoiseRemoval, NoNoiseTowardAnotherCharacter) {
    const uint32_t w = 20, h = 20;
    const std::vector<uint8_t> clean = ring(w, h);
    std::vector<uint8_t> shape = clean;
    set(shape, w, 10, 0, true);  // a lone bump on the top edge
    std::vector<uint8_t> other = clean;
    for (uint32_t y = 8; y < 12; ++y)
        for (uint32_t x = 4; x < 16; ++x) set(other, w, x, y, true);
    struct Case {
        const char *what;
        const std::vector<uint8_t> &target;
        uint32_t left;
        bool cleaned;
    };
    const Case cases[] = {{"toward its own clean form", clean, 0, true},
                          {"toward a bowl with a bar", other, 49, false}};
    for (const Case &c : cases) {
        std::vector<uint8_t> out(shape.size());
        EXPECT_EQ(kalo_jbig2_host_remove_noise(shape.data(), w, h, c.target.data(), w, h, 0, 0, nullptr, 0,
                                               out.data()),
                  c.left)
            << c.what;
        EXPECT_EQ(out == clean, c.cleaned) << c.what;
        EXPECT_EQ(out == shape, !c.cleaned) << c.what;
    }
}

}  // namespace
