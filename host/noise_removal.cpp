// SPDX-License-Identifier: BSD-2-Clause
// Lossy coding's one change to a shape the document encoder codes as a
// refinement of its family's base: isolated noise toward the base taken
// out (isolated_noise.h), the rest left to the refinement.
#include <algorithm>
#include <cstring>
#include <new>

#include "isolated_noise.h"
#include "kalo_jbig2_host.h"

namespace kalo_host {

namespace {

// Each byte's eight pixels, one byte each, leftmost first.
struct Spread {
    uint8_t pixels[256][8];
};
constexpr Spread make_spread() {
    Spread s{};
    for (int v = 0; v < 256; ++v)
        for (int i = 0; i < 8; ++i) s.pixels[v][i] = static_cast<uint8_t>(v >> (7 - i) & 1);
    return s;
}
constexpr Spread kSpread = make_spread();

// Black pixels of each byte: the baseline x86-64 target has no population
// count instruction, and the builtin there is a library call.
struct Ones {
    uint8_t of[256];
};
constexpr Ones make_ones() {
    Ones o{};
    for (int v = 0; v < 256; ++v)
        for (int i = 0; i < 8; ++i) o.of[v] = static_cast<uint8_t>(o.of[v] + (v >> i & 1));
    return o;
}
constexpr Ones kOnes = make_ones();

// Pixels (x0 + i, y) of a bitmap of rows of (width + 7) / 8 bytes, for i in
// [0, n), one byte each (1 black); white outside the bitmap. A byte of the
// row at a time, from a table.
void unpack(const uint8_t *rows, uint32_t width, uint32_t height, int64_t y, int64_t x0, int64_t n, uint8_t *out) {
    std::fill(out, out + n, 0);
    if (y < 0 || y >= height) return;
    const uint8_t *row = rows + static_cast<size_t>(y) * ((width + 7) / 8);
    const int64_t from = std::max<int64_t>(0, -x0), to = std::min<int64_t>(n, int64_t{width} - x0);
    for (int64_t i = from; i < to;) {
        const int64_t x = x0 + i;
        const auto shift = static_cast<uint32_t>(x % 8);
        const int64_t count = std::min<int64_t>(8 - shift, to - i);  // pixels of this byte wanted
        const uint8_t *pixels = kSpread.pixels[static_cast<uint8_t>(row[x / 8] << shift)];
        if (count == 8) std::memcpy(out + i, pixels, 8);
        else std::copy(pixels, pixels + count, out + i);
        i += count;
    }
}

// Black pixels of a bitmap, the bits past its width left out.
uint64_t black_pixels(const uint8_t *rows, uint32_t width, uint32_t height) {
    const uint32_t stride = (width + 7) / 8;
    const auto last = static_cast<uint8_t>(0xFF00u >> (width % 8 == 0 ? 8 : width % 8));
    uint64_t n = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t k = 0; k < stride; ++k) {
            const uint8_t byte = rows[size_t{y} * stride + k];
            n += kOnes.of[k + 1 == stride ? byte & last : byte];
        }
    return n;
}

// 8 pixels of row y from column x on, leftmost in the top bit; white
// outside the bitmap and past its width.
uint8_t byte_at(const uint8_t *rows, uint32_t width, uint32_t height, int64_t y, int64_t x) {
    if (y < 0 || y >= height || x >= int64_t{width} || x <= -8) return 0;
    const uint8_t *row = rows + static_cast<size_t>(y) * ((width + 7) / 8);
    const int64_t index = x >= 0 ? x / 8 : -1;
    const auto shift = static_cast<uint32_t>(x - index * 8);
    auto read = [&](int64_t k) -> uint32_t {
        if (k < 0 || k * 8 >= int64_t{width}) return 0;
        const int64_t valid = int64_t{width} - k * 8;  // pixels of this byte within the width
        return valid >= 8 ? row[k] : row[k] & (0xFF00u >> valid);
    };
    return static_cast<uint8_t>((read(index) << shift | read(index + 1) >> (8 - shift)) & 0xFFu);
}

// What the search first needs to know, counted a byte of pixels at a time:
// the pixels the shape and the target differ in within the shape's frame,
// the target's black pixels inside it, the shape's black pixels and the
// rows they span.
struct Counts {
    uint32_t before = 0, inside = 0, black = 0, top = 0, bottom = 0;
};

Counts counts_of(const uint8_t *shape, uint32_t width, uint32_t height, const uint8_t *target, uint32_t target_width,
                 uint32_t target_height, int32_t dx, int32_t dy) {
    Counts c;
    c.top = height;
    const uint32_t stride = (width + 7) / 8;
    const auto last = static_cast<uint8_t>(0xFF00u >> (width % 8 == 0 ? 8 : width % 8));
    for (uint32_t y = 0; y < height; ++y) {
        uint32_t row_black = 0;
        for (uint32_t k = 0; k < stride; ++k) {
            const uint8_t keep = k + 1 == stride ? last : 0xFF;
            const auto own = static_cast<uint8_t>(shape[size_t{y} * stride + k] & keep);
            const auto drawn = static_cast<uint8_t>(
                byte_at(target, target_width, target_height, int64_t{y} - dy, int64_t{k} * 8 - dx) & keep);
            c.before += kOnes.of[own ^ drawn];
            c.inside += kOnes.of[drawn];
            row_black += kOnes.of[own];
        }
        c.black += row_black;
        if (row_black != 0) c.top = std::min(c.top, y), c.bottom = y + 1;
    }
    return c;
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
    // Most shapes are left as they are for their counts alone, which come
    // a byte of pixels at a time, before any pixel is laid out in a byte.
    const Counts counts = counts_of(shape, width, height, target, target_width, target_height, dx, dy);
    const auto outside = static_cast<uint32_t>(black_pixels(target, target_width, target_height) - counts.inside);
    if (quality >= 255 || counts.before == 0) return counts.before + outside;
    if (counts.bottom < counts.top + kLeastNoisyHeight) return counts.before + outside;
    // Noise goes only toward a target of the shape's own character
    // beyond doubt: one it differs from in few pixels in all.
    if (counts.before + outside > kSameCharacterShare * counts.black) return counts.before + outside;
    if (static_cast<uint32_t>(kMostNoiseShare * counts.black) == 0) return counts.before + outside;
    try {
        // The shape's own frame: pixels of the target outside it stay
        // differences, counted apart.
        NoiseFrame frame(static_cast<int32_t>(width), static_cast<int32_t>(height));
        for (int32_t y = 0; y < frame.height; ++y) {
            uint8_t *own = frame.own.data() + frame.index(0, y), *drawn = frame.drawn.data() + frame.index(0, y);
            unpack(shape, width, height, y, 0, width, own);
            unpack(target, target_width, target_height, int64_t{y} - dy, -int64_t{dx}, width, drawn);
        }
        if (crowded != nullptr) {
            frame.crowded.assign(frame.own.size(), 0);
            for (int32_t y = 0; y < frame.height; ++y)
                unpack(crowded, width, height, y, 0, width, frame.crowded.data() + frame.index(0, y));
        }
        const uint32_t before = counts.before;
        const auto most_share = static_cast<uint32_t>(kMostNoiseShare * counts.black);
        // Quality takes a share of the noise there is: none at 255, all
        // (up to the most a glyph may lose) at 0.
        NoiseFrame trial = frame;
        const uint32_t noise = before - remove_isolated_noise(&trial, UINT32_MAX);
        const uint32_t most = std::min(static_cast<uint32_t>(uint64_t{noise} * (255 - quality) / 255), most_share);
        if (most == 0) return before + outside;
        // Pixels are flipped in raster order, each decided on the ones flipped
        // before it: with at most `most` flips, the search flips the first
        // `most` of those it flips without a limit.
        NoiseFrame result = frame;
        for (size_t k = 0, flipped = 0; k < result.own.size() && flipped < most; ++k)
            if (trial.own[k] != frame.own[k]) result.own[k] = trial.own[k], ++flipped;
        const uint32_t left = before - most;
        // The check apart from the search, on the pixels that will be coded.
        NoiseFrame check = frame;
        check.drawn = result.own;
        if (!isolated_noise_only(check, most)) return before + outside;
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x) {
                if (result.own[frame.index(x, y)] == frame.own[frame.index(x, y)]) continue;
                cleaned[size_t(y) * stride + size_t(x) / 8] ^= static_cast<uint8_t>(0x80u >> (x % 8));
            }
        return left + outside;
    } catch (const std::bad_alloc &) {
        return UINT32_MAX;
    }
}
