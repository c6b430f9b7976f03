// The shift-register bitmap coder, with its runs of solid white and solid
// black, against a coder that gathers the sixteen template-0 pixels one by
// one (T.88 6.2.5.3, nominal AT pixels), on widths around word boundaries.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "coder/generic_coder.h"
#include "pages.h"
#include "coder_support.h"
#include "internal_memory.h"

namespace {

using kalo_test::Bitmap;
using kalo_test::TestHost;

kalo::ResultCode encode_plainly(kalo::MqEncoder &coder, const Bitmap &page) {
    for (uint32_t y = 0; y < page.height; ++y) {
        for (uint32_t x = 0; x < page.width; ++x) {
            const uint32_t context = kalo_test::template0_context(page, x, y);
            if (auto rc = kalo::mq_encode_bit(coder, coder.generic_contexts[context], page.get(x, y) ? 1 : 0);
                rc != kalo::kOk)
                return rc;
        }
    }
    return kalo::kOk;
}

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
            for (uint32_t y = 0; y < text->height; ++y) text->rows[size_t{y} * text->stride() + text->stride() - 1] &= static_cast<uint8_t>(0xFF << (8 - tail));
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
            ASSERT_EQ(encode_plainly(plain, page), kalo::kOk);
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

}  // namespace
