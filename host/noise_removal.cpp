// SPDX-License-Identifier: BSD-2-Clause
// Lossy coding's one change to a shape the document encoder codes as a
// refinement of its family's base: isolated noise toward the base taken
// out (isolated_noise.h), the rest left to the refinement.
#include <algorithm>
#include <new>

#include "isolated_noise.h"
#include "kalo_jbig2_host.h"

namespace kalo_host {

namespace {

bool black_at(const uint8_t *rows, uint32_t width, uint32_t height, int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const uint32_t stride = (width + 7) / 8;
    return (rows[static_cast<size_t>(y) * stride + static_cast<size_t>(x) / 8] >> (7 - x % 8)) & 1;
}

}  // namespace

}  // namespace kalo_host

extern "C" uint32_t kalo_jbig2_host_remove_noise(const uint8_t *shape, uint32_t width, uint32_t height,
                                                 const uint8_t *target, uint32_t target_width, uint32_t target_height,
                                                 int32_t dx, int32_t dy, const uint8_t *crowded, uint32_t quality,
                                                 uint8_t *cleaned) {
    using namespace kalo_host;
    if (shape == nullptr || target == nullptr || cleaned == nullptr || quality > 255 || width > INT32_MAX ||
        height > INT32_MAX || target_width > INT32_MAX || target_height > INT32_MAX)
        return UINT32_MAX;
    const uint32_t stride = (width + 7) / 8;
    std::copy(shape, shape + size_t{stride} * height, cleaned);
    try {
        // The shape's own frame: pixels of the target outside it stay
        // differences, counted apart.
        NoiseFrame frame(static_cast<int32_t>(width), static_cast<int32_t>(height));
        uint32_t outside = 0;
        for (int64_t y = std::min<int64_t>(0, dy); y < std::max<int64_t>(height, int64_t{dy} + target_height); ++y)
            for (int64_t x = std::min<int64_t>(0, dx); x < std::max<int64_t>(width, int64_t{dx} + target_width);
                 ++x) {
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
        // Quality takes a share of the noise there is: none at 255, all
        // (up to the most a glyph may lose) at 0.
        NoiseFrame trial = frame;
        const uint32_t noise = before - remove_isolated_noise(&trial, UINT32_MAX);
        uint32_t black = 0, top = height, bottom = 0;
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x)
                if (frame.own[frame.index(x, y)] != 0) {
                    ++black;
                    top = std::min(top, uint32_t(y)), bottom = uint32_t(y) + 1;
                }
        if (bottom < top + kLeastNoisyHeight) return before + outside;
        const uint32_t most = std::min(static_cast<uint32_t>(uint64_t{noise} * (255 - quality) / 255),
                                       static_cast<uint32_t>(kMostNoiseShare * black));
        NoiseFrame result = frame;
        const uint32_t left = remove_isolated_noise(&result, most);
        // The check apart from the search, on the pixels that will be coded.
        NoiseFrame check = frame;
        check.drawn = result.own;
        if (!isolated_noise_only(check, most)) return before + outside;
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x) {
                uint8_t &byte = cleaned[size_t(y) * stride + size_t(x) / 8];
                const auto bit = static_cast<uint8_t>(0x80u >> (x % 8));
                byte = result.own[frame.index(x, y)] ? byte | bit : byte & static_cast<uint8_t>(~bit);
            }
        return left + outside;
    } catch (const std::bad_alloc &) {
        return UINT32_MAX;
    }
}
