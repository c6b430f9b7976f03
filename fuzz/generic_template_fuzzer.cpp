// SPDX-License-Identifier: BSD-2-Clause
// Generic regions under any template: any page up to 4100 columns, past
// every word and path boundary of the coders (the unpacked rows end at
// 1024), template 0 to 3, adaptive pixels anywhere the standard allows
// within the coder's reach, typical prediction on or off. The page is coded
// as a region and, with a strip of its left columns before and after it,
// as a dictionary's symbols are, in one set of contexts; each coding is
// held against the plain coder (registers and contexts after each bitmap,
// and the code) and decoded again by jbig2dec in process to its pixels.
#include <algorithm>
#include <optional>
#include <vector>

#include "coder_support.h"
#include "decoders.h"
#include "fuzz_input.h"
#include "generic_region.h"
#include "internal_memory.h"

using kalo_fuzz::require;
using kalo_test::Bitmap;

namespace {

constexpr uint32_t kWidest = 4100;
constexpr uint32_t kMostRows = 128;
constexpr uint64_t kMostPixels = 1u << 16;  // rows beyond are cut: the plain coder is slow

// An adaptive pixel from two bytes: a column 16 either way, a row up to 16
// above; in the coded row, left of the pixel only.
void place(kalo_fuzz::FuzzInput &in, kalo::GenericTemplate &t, int a) {
    int32_t x = static_cast<int32_t>(in.byte() % 33) - 16;
    const int32_t y = -static_cast<int32_t>(in.byte() % 17);
    if (y == 0 && x >= 0) x = -1 - x % 16;
    t.at[a][0] = static_cast<int8_t>(x);
    t.at[a][1] = static_cast<int8_t>(y);
}

// The top-left `width` x `height` of `b`.
Bitmap cut(const Bitmap &b, uint32_t width, uint32_t height) {
    Bitmap out(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) out.set(x, y, b.get(x, y));
    return out;
}

void require_region_matches_plain(const Bitmap &page, const kalo::GenericTemplate &t) {
    kalo_test::TestHost host;
    const kalo::HostMemory memory = kalo_test::memory_of(host);
    kalo::MqEncoder fast, plain;
    require(kalo::mq_start(fast, memory) == kalo::kOk && kalo::mq_start(plain, memory) == kalo::kOk, "coders start");
    const std::vector<uint32_t> words = kalo_test::word_rows(page);
    require(kalo::encode_generic_region_as(fast, reinterpret_cast<const uint8_t *>(words.data()), page.width,
                                           page.height, t) == kalo::kOk,
            "region codes");
    require(kalo_test::encode_generic_plainly(plain, page, t) == kalo::kOk && kalo::mq_flush(plain) == kalo::kOk,
            "region codes plainly");
    require(kalo_test::same_state(fast, plain), "region coder ends as the plain one");
    std::vector<uint8_t> fast_bytes(kalo::mq_coded_length(fast)), plain_bytes(kalo::mq_coded_length(plain));
    kalo::mq_copy_coded(fast, fast_bytes.data());
    kalo::mq_copy_coded(plain, plain_bytes.data());
    kalo::mq_release(fast);
    kalo::mq_release(plain);
    require(fast_bytes == plain_bytes, "region codes as the plain coder");
}

void require_symbols_match_plain(const std::vector<Bitmap> &symbols, const kalo::GenericTemplate &t) {
    kalo_test::TestHost host;
    const kalo::HostMemory memory = kalo_test::memory_of(host);
    kalo::MqEncoder fast, plain;
    require(kalo::mq_start(fast, memory) == kalo::kOk && kalo::mq_start(plain, memory) == kalo::kOk, "coders start");
    for (const Bitmap &b : symbols) {
        const std::vector<uint32_t> words = kalo_test::word_rows(b);
        require(kalo::encode_generic_bitmap_as(fast, words.data(), b.width, b.height, t) == kalo::kOk,
                "symbol codes");
        require(kalo_test::encode_generic_plainly(plain, b, t) == kalo::kOk, "symbol codes plainly");
        require(kalo_test::same_state(fast, plain), "symbol coder goes on as the plain one");
    }
    kalo::mq_release(fast);
    kalo::mq_release(plain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kalo_fuzz::FuzzInput in{data, size};
    const uint8_t settings = in.byte();
    kalo::GenericTemplate t{static_cast<uint8_t>(settings & 3), {}, (settings & 4) != 0};
    for (int a = 0; a < 4; ++a) place(in, t, a);
    const Bitmap read = kalo_fuzz::read_page(in, kWidest, kMostRows).visible;
    const uint64_t rows = std::max<uint64_t>(1, kMostPixels / read.width);
    const Bitmap page = cut(read, read.width, static_cast<uint32_t>(std::min<uint64_t>(read.height, rows)));
    if (!kalo::is_valid(t)) return 0;  // an adaptive pixel on a template pixel, or two on one
    const std::vector<uint8_t> segments = kalo_test::generic_region_page(page, t);
    require(!segments.empty(), "region is written");
    const std::optional<Bitmap> decoded = kalo_test::decode_jbig2_file(kalo_test::wrap_as_file(segments, 2));
    require(decoded.has_value(), "region decodes");
    require(*decoded == page, "region decodes to the page");
    require_region_matches_plain(page, t);

    // Symbols carry no typical prediction. The strip: settings' top five
    // bits as a share of the page's width.
    kalo::GenericTemplate symbol_template = t;
    symbol_template.typical = false;
    const auto strip_width =
        std::max<uint32_t>(1, static_cast<uint32_t>(uint64_t{page.width} * (settings >> 3) / 31));
    const Bitmap strip = cut(page, strip_width, page.height);
    const std::vector<Bitmap> symbols = {strip, page, strip};
    require_symbols_match_plain(symbols, symbol_template);
    const kalo_test::SymbolPage dictionary = kalo_test::symbol_page({strip, page}, symbol_template);
    require(!dictionary.segments.empty(), "dictionary is written");
    const std::optional<Bitmap> shown = kalo_test::decode_jbig2_file(kalo_test::wrap_as_file(dictionary.segments, 3));
    require(shown.has_value(), "dictionary's page decodes");
    require(*shown == dictionary.page, "dictionary's page decodes to its symbols");
    return 0;
}
