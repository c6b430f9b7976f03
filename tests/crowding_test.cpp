// SPDX-License-Identifier: BSD-2-Clause
// The crowding of lossy shapes, found 64 columns at a time, against the
// pixel-by-pixel rule it replaces: shapes across the word boundaries (widths
// around 32 and 64, and past 128), empty and full, at the page's edges and
// past them, on pages whose rows end mid-byte with stray bits beyond the
// width, in either polarity.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "../document/analysis/crowding.h"

namespace {

using kalo_doc::AnalysedPage;
using kalo_doc::Glyph;
using kalo_doc::Raster;

bool shape_black(const Glyph &s, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < s.width && y < s.height &&
           ((s.words[static_cast<size_t>(y) * ((s.width + 31) / 32) + static_cast<size_t>(x) / 32] >> (31 - x % 32)) &
            1);
}

// The rule, one pixel and its 5 x 5 at a time.
std::vector<std::vector<uint8_t>> plain_crowding(const Raster &raster, const AnalysedPage &page) {
    const auto page_black = [&raster](int64_t x, int64_t y) {
        if (x < 0 || y < 0 || x >= raster.width || y >= raster.height) return false;
        const bool one =
            (raster.pixels[static_cast<size_t>(y) * raster.stride + static_cast<size_t>(x) / 8] >> (7 - x % 8)) & 1;
        return one == raster.black_is_one;
    };
    std::vector<std::vector<uint8_t>> crowded;
    for (const Glyph &s : page.shapes) crowded.emplace_back(size_t{s.width} * s.height, 0);
    for (const kalo_doc::Occurrence &o : page.occurrences) {
        const Glyph &s = page.shapes[o.shape];
        const int64_t top = int64_t{o.bottom} + 1 - s.height;
        for (int64_t y = 0; y < s.height; ++y)
            for (int64_t x = 0; x < s.width; ++x) {
                if (shape_black(s, x, y)) continue;
                for (int64_t v = y - 2; v <= y + 2; ++v)
                    for (int64_t u = x - 2; u <= x + 2; ++u)
                        if (!shape_black(s, u, v) && page_black(o.x + u, top + v))
                            crowded[o.shape][static_cast<size_t>(y * s.width + x)] = 1;
            }
    }
    return crowded;
}

enum class Fill { kEmpty, kFull, kRandom };

Glyph make_shape(uint32_t width, uint32_t height, Fill fill, std::mt19937 &random) {
    Glyph s;
    s.width = width;
    s.height = height;
    const uint32_t words = (width + 31) / 32;
    s.words.assign(size_t{words} * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (fill == Fill::kFull || (fill == Fill::kRandom && random() % 3 == 0))
                s.words[size_t{y} * words + x / 32] |= 0x80000000u >> (x % 32);
    return s;
}

TEST(Crowding, WordsAgreeWithThePixelRule) {
    struct Case {
        uint32_t page_width, page_height;
        bool black_is_one;
        uint32_t density;  // one page pixel in this many black
    };
    const Case cases[] = {{67, 40, true, 5},
                          {130, 23, false, 7},
                          {200, 61, true, 2},
                          {9, 9, true, 3},
                          {64, 64, false, 40}};
    const uint32_t widths[] = {1, 2, 3, 4, 5, 29, 30, 31, 32, 33, 34, 59, 60, 61, 62, 63, 64, 65, 66, 67, 127, 131};
    std::mt19937 random(25);
    for (const Case &c : cases) {
        // Rows two bytes wider than the pixels, and every bit past the
        // width set: none of them is a page pixel.
        const uint32_t stride = (c.page_width + 7) / 8 + 2;
        std::vector<uint8_t> pixels(size_t{stride} * c.page_height, 0);
        for (uint32_t y = 0; y < c.page_height; ++y)
            for (uint32_t x = 0; x < stride * 8; ++x) {
                const bool black = x >= c.page_width || random() % c.density == 0;
                if (black == c.black_is_one) pixels[size_t{y} * stride + x / 8] |= uint8_t(0x80u >> (x % 8));
            }
        Raster raster;
        raster.pixels = pixels.data();
        raster.width = c.page_width;
        raster.height = c.page_height;
        raster.stride = stride;
        raster.black_is_one = c.black_is_one;
        AnalysedPage page;
        for (const uint32_t w : widths)
            for (const uint32_t h : {1u, 2u, 6u})
                for (const Fill fill : {Fill::kEmpty, Fill::kFull, Fill::kRandom}) {
                    const auto shape = static_cast<uint32_t>(page.shapes.size());
                    page.shapes.push_back(make_shape(w, h, fill, random));
                    // Inside, at the corners and past the right and bottom
                    // edges (white margins may reach past them).
                    const auto right = static_cast<int32_t>(c.page_width) - static_cast<int32_t>(w);
                    const int32_t xs[] = {0, 1, right / 2, right, right + 3, static_cast<int32_t>(c.page_width) - 1};
                    for (const int32_t x : xs) {
                        const auto bottom = static_cast<int32_t>(random() % (c.page_height + h + 2)) - 1;
                        page.occurrences.push_back({shape, x, bottom});
                    }
                }
        const std::vector<std::vector<uint8_t>> expected = plain_crowding(raster, page);
        kalo_doc::find_crowding(raster, &page);
        for (size_t k = 0; k < page.shapes.size(); ++k)
            ASSERT_EQ(page.shapes[k].crowded, expected[k])
                << "page " << c.page_width << " x " << c.page_height << ", shape " << page.shapes[k].width << " x "
                << page.shapes[k].height << " (" << k << ")";
    }
}

}  // namespace
