// SPDX-License-Identifier: BSD-2-Clause
// The generic coders against plain ones that gather each pixel's template
// one pixel at a time: the shift-register bitmap coder, with its runs of
// solid white and solid black (T.88 6.2.5.3, nominal AT pixels), on widths
// around word boundaries and on real pages; and every path of every
// template, adaptive pixels nominal, moved and at the far ends of their
// reach, with typical prediction on and off, on widths across every word
// and path boundary up to 4100, the contexts carried from each bitmap to the
// next as a symbol dictionary carries them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "coder/generic_coder.h"
#include "coder/generic_template.h"
#include "coder_support.h"
#include "internal_memory.h"
#include "pages.h"

namespace {

using kalo::GenericTemplate;
using kalo_test::Bitmap;
using kalo_test::TestHost;

// Pages that take every path: sparse and even noise, mostly black noise,
// and solid blocks of both colours (long white and black runs) with the
// glyph shapes drawn white into black.
std::vector<Bitmap> pages_of_width(uint32_t width) {
    std::vector<Bitmap> pages;
    for (double density : {0.03, 0.5, 0.97}) pages.push_back(kalo_test::noise_page(width, 23, density, width));
    Bitmap blocks = kalo_test::glyph_page(width, 61, width);
    for (uint32_t y = 0; y < blocks.height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if ((y / 9 + x / 37) % 3 != 0) blocks.set(x, y, !blocks.get(x, y));
    pages.push_back(blocks);
    pages.push_back(kalo_test::black_page(width, 7));
    return pages;
}

// A rendered page of text, and the same page inverted: real pages.
std::vector<Bitmap> real_pages() {
    std::vector<Bitmap> pages;
    if (std::optional<Bitmap> text = kalo_test::rendered_text_page(150)) {
        pages.push_back(*text);
        for (uint8_t &byte : text->rows) byte = static_cast<uint8_t>(~byte);
        const uint32_t tail = text->width % 8;
        if (tail != 0)  // bits beyond the width stay white
            for (uint32_t y = 0; y < text->height; ++y)
                text->rows[size_t{y} * text->stride() + text->stride() - 1] &=
                    static_cast<uint8_t>(0xFF << (8 - tail));
        pages.push_back(*text);
    }
    return pages;
}

TEST(GenericCoder, MatchesPixelByPixelContexts) {
    const uint32_t widths[] = {1, 2, 5, 27, 28, 29, 30, 31, 32, 33, 59, 60, 61, 62, 63, 64, 65, 97, 300, 1000, 0};
    for (uint32_t width : widths) {
        const std::vector<Bitmap> pages = width != 0 ? pages_of_width(width) : real_pages();
        if (width == 0) ASSERT_EQ(pages.size(), 2u) << "Ghostscript renders the sample page";
        for (size_t k = 0; k < pages.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "width " << width << " page " << k);
            const Bitmap &page = pages[k];
            TestHost host;
            const kalo::HostMemory memory = kalo_test::memory_of(host);
            kalo::MqEncoder fast, plain;
            ASSERT_EQ(kalo::mq_start(fast, memory), kalo::kOk);
            ASSERT_EQ(kalo::mq_start(plain, memory), kalo::kOk);
            const std::vector<uint32_t> words = kalo_test::word_rows(page);
            ASSERT_EQ(kalo::encode_generic_bitmap(fast, words.data(), static_cast<int32_t>(page.width),
                                                  static_cast<int32_t>(page.height)),
                      kalo::kOk);
            ASSERT_EQ(kalo_test::encode_generic_plainly(plain, page, kalo::kNominalGeneric), kalo::kOk);
            EXPECT_TRUE(kalo_test::flushed_bytes(fast) == kalo_test::flushed_bytes(plain));
            EXPECT_TRUE(host.live_blocks().empty());
        }
    }
}

TEST(GenericCoder, EmptyBitmapCodesNothing) {
    TestHost host;
    const kalo::HostMemory memory = kalo_test::memory_of(host);
    kalo::MqEncoder coder;
    ASSERT_EQ(kalo::mq_start(coder, memory), kalo::kOk);
    const uint32_t word = 0xFFFFFFFF;
    EXPECT_EQ(kalo::encode_generic_bitmap(coder, &word, 0, 1), kalo::kOk);
    EXPECT_EQ(kalo::encode_generic_bitmap(coder, &word, 1, 0), kalo::kOk);
    EXPECT_EQ(kalo_test::flushed_bytes(coder), (std::vector<uint8_t>{0xFF, 0x7F, 0xFF, 0xAC}));
}

// Every width to 72 (each end of a word and of a four-pixel group), then
// around word boundaries on to 4100.
std::vector<uint32_t> widths() {
    std::vector<uint32_t> all;
    for (uint32_t w = 1; w <= 72; ++w) all.push_back(w);
    for (uint32_t w : {95, 96, 97, 127, 128, 129, 1000, 1023, 1024, 1025, 1056, 2047, 2048, 2049, 4095, 4096, 4100})
        all.push_back(w);
    return all;
}

// Adaptive pixels nominal, near, and at every end of their reach: 16
// columns either way, 16 rows up, in the coded row itself.
const GenericTemplate kPlacements[] = {
    kalo::kNominalGeneric,
    {0, {{16, -1}, {-16, 0}, {16, -16}, {-16, -16}}, false},
    {0, {{-7, 0}, {0, -3}, {5, -2}, {-2, -2}}, false},
    kalo::nominal_template(1),
    {1, {{16, -16}}, false},
    {1, {{-16, -1}}, false},
    {1, {{-4, 0}}, false},
    kalo::nominal_template(2),
    {2, {{-16, -16}}, false},
    {2, {{16, -1}}, false},
    {2, {{-3, 0}}, false},
    {2, {{2, -2}}, false},
    kalo::nominal_template(3),
    {3, {{-16, 0}}, false},
    {3, {{16, -16}}, false},
    {3, {{-1, -2}}, false},
    {3, {{-4, -1}}, false},
};

std::string name_of(const GenericTemplate &t) {
    std::string name = "template " + std::to_string(t.id) + (t.typical ? " typical" : "") + ", at";
    for (uint32_t a = 0; a < (t.id == 0 ? 4u : 1u); ++a)
        name += " (" + std::to_string(t.at[a][0]) + "," + std::to_string(t.at[a][1]) + ")";
    return name;
}

// A row of one bitmap copied from another, or from a noise page.
void copy_row(Bitmap &to, uint32_t y, const Bitmap &from, uint32_t from_y) {
    for (uint32_t x = 0; x < to.width; ++x) to.set(x, y, from.get(x, from_y));
}

// One row of even noise, two of sparse, and twenty rows of every kind: even
// and sparse noise, rows repeated (typical ones), a white row, a black band
// with a few holes and a black row repeated, mostly black noise; and a
// bitmap all white and one all black.
std::vector<Bitmap> bitmaps_of_width(uint32_t width) {
    const Bitmap even = kalo_test::noise_page(width, 4, 0.5, width);
    const Bitmap sparse = kalo_test::noise_page(width, 6, 0.03, width + 1);
    const Bitmap dark = kalo_test::noise_page(width, 2, 0.9, width + 2);
    const Bitmap holes = kalo_test::noise_page(width, 6, 0.02, width + 3);
    Bitmap mixed(width, 20);
    for (uint32_t y = 0; y < 3; ++y) copy_row(mixed, y, even, y + 1);
    for (uint32_t y = 3; y < 7; ++y) copy_row(mixed, y, sparse, y - 1);
    for (uint32_t y = 7; y < 10; ++y) copy_row(mixed, y, mixed, 6);
    for (uint32_t y = 11; y < 17; ++y)
        for (uint32_t x = 0; x < width; ++x) mixed.set(x, y, !holes.get(x, y - 11));
    copy_row(mixed, 17, mixed, 16);
    for (uint32_t y = 18; y < 20; ++y) copy_row(mixed, y, dark, y - 18);
    Bitmap one(width, 1), two(width, 2);
    copy_row(one, 0, even, 0);
    copy_row(two, 0, sparse, 0);
    copy_row(two, 1, sparse, 1);
    return {one, two, mixed, kalo_test::white_page(width, 3), kalo_test::black_page(width, 3)};
}

// Every bitmap of every width through one coder, as a dictionary codes its
// symbols: after each one the coders' contexts (which the next inherits)
// must be the same, and so at the end must their code.
void code_as_dictionary(const std::vector<std::vector<Bitmap>> &bitmaps, const GenericTemplate &t) {
    ASSERT_TRUE(kalo::is_valid(t));
    TestHost host;
    const kalo::HostMemory memory = kalo_test::memory_of(host);
    kalo::MqEncoder fast, plain;
    ASSERT_EQ(kalo::mq_start(fast, memory), kalo::kOk);
    ASSERT_EQ(kalo::mq_start(plain, memory), kalo::kOk);
    bool same = true;
    for (const std::vector<Bitmap> &of_width : bitmaps)
        for (const Bitmap &b : of_width) {
            if (!same) break;
            const std::vector<uint32_t> words = kalo_test::word_rows(b);
            ASSERT_EQ(kalo::encode_generic_bitmap_as(fast, words.data(), b.width, b.height, t), kalo::kOk);
            ASSERT_EQ(kalo_test::encode_generic_plainly(plain, b, t), kalo::kOk);
            same = kalo_test::same_state(fast, plain);
            EXPECT_TRUE(same) << "after " << b.width << " x " << b.height;
        }
    EXPECT_TRUE(kalo_test::flushed_bytes(fast) == kalo_test::flushed_bytes(plain));
    EXPECT_TRUE(host.live_blocks().empty());
}

TEST(GenericCoder, EveryBitmapPathMatchesThePlainCoder) {
    std::vector<std::vector<Bitmap>> bitmaps;
    for (const uint32_t width : widths()) bitmaps.push_back(bitmaps_of_width(width));
    for (const GenericTemplate &t : kPlacements) {
        SCOPED_TRACE(name_of(t));
        code_as_dictionary(bitmaps, t);
    }
}

// Each bitmap as a whole region: every placement with typical prediction
// and without.
TEST(GenericCoder, EveryRegionPathMatchesThePlainCoder) {
    std::vector<GenericTemplate> templates;
    for (GenericTemplate t : kPlacements) {
        templates.push_back(t);
        t.typical = true;
        templates.push_back(t);
    }
    for (const uint32_t width : widths())
        for (const Bitmap &b : bitmaps_of_width(width)) {
            const std::vector<uint32_t> words = kalo_test::word_rows(b);
            for (const GenericTemplate &t : templates) {
                SCOPED_TRACE(testing::Message() << name_of(t) << ", " << b.width << " x " << b.height);
                TestHost host;
                const kalo::HostMemory memory = kalo_test::memory_of(host);
                kalo::MqEncoder fast, plain;
                ASSERT_EQ(kalo::mq_start(fast, memory), kalo::kOk);
                ASSERT_EQ(kalo::mq_start(plain, memory), kalo::kOk);
                ASSERT_EQ(kalo::encode_generic_region_as(fast, reinterpret_cast<const uint8_t *>(words.data()),
                                                         b.width, b.height, t),
                          kalo::kOk);
                ASSERT_EQ(kalo_test::encode_generic_plainly(plain, b, t), kalo::kOk);
                ASSERT_EQ(kalo::mq_flush(plain), kalo::kOk);
                ASSERT_TRUE(kalo_test::same_state(fast, plain));
                std::vector<uint8_t> fast_bytes(kalo::mq_coded_length(fast)),
                    plain_bytes(kalo::mq_coded_length(plain));
                kalo::mq_copy_coded(fast, fast_bytes.data());
                kalo::mq_copy_coded(plain, plain_bytes.data());
                kalo::mq_release(fast);
                kalo::mq_release(plain);
                EXPECT_TRUE(fast_bytes == plain_bytes);
                EXPECT_TRUE(host.live_blocks().empty());
            }
        }
}

// A region whose first rows were coded apart (a coding that looks at its
// top before it goes on) and then finished: the same code as the plain
// coder's whichever row it goes on from, and the same outcome of its limit
// whichever rows the length is looked at after.
TEST(GenericCoder, ARegionFinishedFromAnyRowMatchesThePlainCoder) {
    for (const uint32_t width : widths())
        for (const Bitmap &b : bitmaps_of_width(width)) {
            const std::vector<uint32_t> words = kalo_test::word_rows(b);
            const auto *rows = reinterpret_cast<const uint8_t *>(words.data());
            TestHost host;
            const kalo::HostMemory memory = kalo_test::memory_of(host);
            kalo::MqEncoder plain;
            ASSERT_EQ(kalo::mq_start(plain, memory), kalo::kOk);
            ASSERT_EQ(kalo_test::encode_generic_plainly(plain, b, kalo::kNominalGeneric), kalo::kOk);
            const uint32_t length = kalo::mq_coded_length(plain);
            const std::vector<uint8_t> plain_bytes = kalo_test::flushed_bytes(plain);
            for (const uint32_t row : {0u, 1u, 2u, b.height / 2, b.height - 1, b.height})
                for (const uint32_t limit : {UINT32_MAX, length + 1, length}) {
                    const uint32_t first = std::min(row, b.height);
                    SCOPED_TRACE(testing::Message()
                                 << b.width << " x " << b.height << " from row " << first << ", limit " << limit);
                    kalo::MqEncoder fast;
                    ASSERT_EQ(kalo::mq_start(fast, memory), kalo::kOk);
                    ASSERT_EQ(kalo::encode_nominal_rows(fast, words.data(), b.width, 0, first), kalo::kOk);
                    const kalo::ResultCode rc =
                        kalo::encode_generic_region_from(fast, rows, b.width, b.height, first, limit);
                    if (limit == length) {
                        EXPECT_EQ(rc, kalo::kOverLimit);
                        kalo::mq_release(fast);
                        continue;
                    }
                    ASSERT_EQ(rc, kalo::kOk);
                    std::vector<uint8_t> fast_bytes(kalo::mq_coded_length(fast));
                    kalo::mq_copy_coded(fast, fast_bytes.data());
                    kalo::mq_release(fast);
                    EXPECT_TRUE(fast_bytes == plain_bytes);
                }
            EXPECT_TRUE(host.live_blocks().empty());
        }
}

}  // namespace
