// SPDX-License-Identifier: BSD-2-Clause
// A page's symbol coding against the same page as one generic region,
// weighed as each will be written: where the generic region is the larger
// under the nominal template but the smaller under its own, the page is
// coded as that region, whether analysed in one call or in two halves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#include "../document/analysis/analyse_page.h"
#include "../document/choice/coding_choice.h"
#include "../document/choice/retemplating.h"
#include "../document/common/tuning.h"
#include "../src/stream/segment_header.h"
#include "../src/stream/word_bitmap.h"
#include "../src/symbol/residue_region.h"
#include "decoders.h"
#include "pages.h"

namespace {

using kalo_doc::AnalysedPage;
using kalo_doc::Retemplating;

// The page's generic region under the nominal template, and its pixels in
// word form, as analysis leaves them.
struct Generic {
    std::vector<uint8_t> region;
    std::vector<uint32_t> words;
};

Generic nominal_generic(const kalo_test::Bitmap &page) {
    const std::vector<uint8_t> raster = kalo_test::host_raster(page, (page.width + 7) / 8, true, false);
    kalo_doc::HeapBlock out;
    kalo::WordBitmap bitmap{};
    Generic g;
    if (kalo::prepare_bitmap(out.memory, &bitmap, page.height, page.width, (page.width + 7) / 8, 1, raster.data()) !=
        kalo::kOk)
        return g;
    if (kalo::write_residue_region_data(out.memory, bitmap, out.handle, out.size) == kalo::kOk) {
        g.region = out.bytes();
        const auto *words = reinterpret_cast<const uint32_t *>(bitmap.bits);
        g.words.assign(words, words + size_t{bitmap.stride / 4} * bitmap.height);
    }
    kalo::release_bitmap(out.memory, &bitmap);
    return g;
}

// A symbol-mode page whose coding takes `bytes` in all.
AnalysedPage symbol_page(const kalo_test::Bitmap &page, uint64_t bytes) {
    AnalysedPage p;
    p.width = page.width;
    p.height = page.height;
    p.symbol_mode = true;
    p.occurrences = {kalo_doc::Occurrence{0, 0, 0}};
    p.own.text.assign(static_cast<size_t>(bytes - kalo_doc::own_symbol_page_bytes(p)), 0);
    return p;
}

// The generic region as analysis in one call leaves it (its pixels), and
// as the generic half of a page analysed in two does (coded again ahead).
Retemplating pending_for(const kalo_test::Bitmap &page, const Generic &nominal, bool ahead) {
    if (!ahead) return {nominal.words, std::nullopt, std::nullopt};
    AnalysedPage half;
    half.width = page.width;
    half.height = page.height;
    half.region = nominal.region;
    half.region_pending = {nominal.words, std::nullopt, std::nullopt};
    EXPECT_EQ(kalo_doc::recode_generic_half_ahead(&half), kalo::kOk);
    return std::move(half.region_pending);
}

TEST(CodingChoice, CloseCallsWeighTheGenericRegionUnderItsOwnTemplate) {
    // A dither whose period an adaptive pixel sees codes far smaller moved.
    const kalo_test::Bitmap dither = kalo_test::dither_page(640, 480, 6);
    const Generic nominal = nominal_generic(dither);
    ASSERT_FALSE(nominal.region.empty());
    const uint64_t generic_cost = nominal.region.size() + kalo_doc::kRegionHeaderBytes;
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "coded again ahead" : "pixels kept");
        // Symbol coding a little smaller than the nominal generic region.
        AnalysedPage page = symbol_page(dither, generic_cost * 99 / 100);
        ASSERT_EQ(kalo_doc::choose_coding(&page, std::vector<uint8_t>(nominal.region),
                                          pending_for(dither, nominal, ahead)),
                  kalo::kOk);
        EXPECT_FALSE(page.symbol_mode);
        EXPECT_LT(page.region.size() * 10, nominal.region.size() * 9);
        const size_t retemplated = page.region.size();

        // Symbol coding smaller than even the retemplated region: it stays.
        page = symbol_page(dither, (retemplated + kalo_doc::kRegionHeaderBytes) * 4 / 5);
        ASSERT_EQ(kalo_doc::choose_coding(&page, std::vector<uint8_t>(nominal.region),
                                          pending_for(dither, nominal, ahead)),
                  kalo::kOk);
        EXPECT_TRUE(page.symbol_mode);
        EXPECT_TRUE(page.region.empty());
        EXPECT_TRUE(page.generic.empty());
    }
}

// A generic-mode page as analysis leaves it, and its region decoded.
struct Alone {
    AnalysedPage page;
    std::optional<kalo_test::Bitmap> decoded;
};

// A generic region's data part of a page `width` x `height`, decoded.
std::optional<kalo_test::Bitmap> decoded_region(uint32_t width, uint32_t height, const std::vector<uint8_t> &region) {
    std::vector<uint8_t> segments(64);
    uint8_t *p = segments.data();
    p += kalo::write_segment_header(p, {0, kalo::kPageInformation, 0, 0, 1, kalo::kPageInfoBytes, {0, 0}, 0});
    p += kalo::write_page_info(p, width, height, 0, 0, 1);
    const auto size = static_cast<uint32_t>(region.size());
    p += kalo::write_segment_header(p, {1, kalo::kImmediateGenericRegion, 0, 0, 1, size, {0, 0}, 0});
    segments.resize(static_cast<size_t>(p - segments.data()));
    segments.insert(segments.end(), region.begin(), region.end());
    return kalo_test::decode_jbig2_embedded(segments);
}

Alone analysed_alone(const kalo_test::Bitmap &bitmap) {
    Alone a;
    kalo_doc::DocOptions options;
    options.mode = KALO_JBIG2_DOC_GENERIC;
    const std::vector<uint8_t> raster = kalo_test::host_raster(bitmap, bitmap.stride(), true, false);
    const kalo_doc::Raster r{raster.data(), bitmap.width, bitmap.height, bitmap.stride(), true, 0, 0};
    EXPECT_EQ(kalo_doc::analyse_page(options, kalo_doc::PageHost{}, r, &a.page), kalo::kOk);
    a.decoded = decoded_region(bitmap.width, bitmap.height, a.page.region);
    return a;
}

TEST(CodingChoice, APageAloneIsCodedOnceUnderTheTemplateItsEstimateChooses) {
    // The dither's period is seen by a moved adaptive pixel: its region
    // comes out of analysis under that template, nothing left to code again.
    const kalo_test::Bitmap dither = kalo_test::dither_page(640, 480, 6);
    Alone a = analysed_alone(dither);
    ASSERT_GT(a.page.region.size(), 18u + 8u);
    EXPECT_EQ(a.page.region[17] & 0x06, 0);  // GBTEMPLATE 0
    uint8_t nominal[8];
    kalo::put_adaptive_pixels(nominal, kalo::kNominalGeneric);
    EXPECT_NE(std::vector<uint8_t>(a.page.region.begin() + 18, a.page.region.begin() + 26),
              std::vector<uint8_t>(nominal, nominal + 8));
    EXPECT_TRUE(a.page.region_pending.words.empty());
    ASSERT_TRUE(a.decoded.has_value());
    EXPECT_EQ(*a.decoded, dither);
    const Generic once_nominal = nominal_generic(dither);
    EXPECT_LT(a.page.region.size() * 10, once_nominal.region.size() * 9);

    // A region the estimate sees small, however much another template
    // would save, is coded as before: nominal, its pixels kept for template
    // 2 to be tried once its size is known.
    const kalo_test::Bitmap small = kalo_test::dither_page(160, 100, 6);
    a = analysed_alone(small);
    EXPECT_LT(a.page.region.size(), kalo_doc::kLeastRetemplated);
    EXPECT_EQ(std::vector<uint8_t>(a.page.region.begin() + 18, a.page.region.begin() + 26),
              std::vector<uint8_t>(nominal, nominal + 8));
    EXPECT_FALSE(a.page.region_pending.words.empty());
    ASSERT_TRUE(a.decoded.has_value());
    EXPECT_EQ(*a.decoded, small);
}

// The page coded as one generic region beside its symbols, under a limit
// of `give_up_at` bytes: kOverLimit where it gives up.
kalo::ResultCode code_beside_symbols(const kalo_test::Bitmap &page, uint32_t give_up_at,
                                     std::vector<uint8_t> *region) {
    const std::vector<uint8_t> raster = kalo_test::host_raster(page, (page.width + 7) / 8, true, false);
    kalo_doc::HeapBlock block;
    kalo::WordBitmap bitmap{};
    kalo::ResultCode rc =
        kalo::prepare_bitmap(block.memory, &bitmap, page.height, page.width, (page.width + 7) / 8, 1, raster.data());
    Retemplating pending;
    if (rc == kalo::kOk) rc = kalo_doc::code_region_once(block.memory, bitmap, region, &pending, give_up_at);
    kalo::release_bitmap(block.memory, &bitmap);
    return rc;
}

TEST(CodingChoice, ARegionThatFitsItsLimitIsCodedHoweverItsTopRowsProject) {
    // Text; text scanned; a dither; and text under a band of specks, whose
    // top rows cost far more per change of colour than the rest of the page.
    const kalo_test::Bitmap text = kalo_test::glyph_page(1200, 1600);
    kalo_test::Bitmap specks_over_text = text;
    const kalo_test::Bitmap specks = kalo_test::noise_page(1200, 240, 0.03, 5);
    for (uint32_t y = 0; y < specks.height; ++y)
        for (uint32_t x = 0; x < specks.width; ++x) specks_over_text.set(x, y, specks.get(x, y));
    const kalo_test::Bitmap pages[] = {text, kalo_test::scan_like(text, 3), kalo_test::dither_page(1200, 1600, 6),
                                       specks_over_text};
    for (size_t k = 0; k < std::size(pages); ++k) {
        SCOPED_TRACE(testing::Message() << "page " << k);
        const Generic nominal = nominal_generic(pages[k]);
        ASSERT_FALSE(nominal.region.empty());
        // Under a limit its nominal coding fits, it is coded in full.
        std::vector<uint8_t> region;
        ASSERT_EQ(code_beside_symbols(pages[k], static_cast<uint32_t>(nominal.region.size() + 1), &region),
                  kalo::kOk);
        EXPECT_LE(region.size(), nominal.region.size());
        const std::optional<kalo_test::Bitmap> decoded = decoded_region(pages[k].width, pages[k].height, region);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, pages[k]);
        // Far over its limit, it gives up.
        EXPECT_EQ(code_beside_symbols(pages[k], static_cast<uint32_t>(nominal.region.size() / 2), &region),
                  kalo::kOverLimit);
    }
}

}  // namespace
