// SPDX-License-Identifier: BSD-2-Clause
#include "generic_region.h"

#include <algorithm>

#include "../document/common/page_records.h"
#include "coder_support.h"
#include "internal_memory.h"
#include "stream/segment_header.h"
#include "symbol/residue_region.h"
#include "symbol/symbol_dictionary.h"
#include "symbol/text_region.h"

namespace kalo_test {

// Builds small JBIG2 page streams through the core's writers, for tests to decode and compare.
// Both functions pack bitmaps into 32-bit word rows, let a writer fill a block obtained through a
// local TestHost, copy its bytes out, free it and put segments around the copy. When a writer
// fails, generic_region_page returns an empty vector, while symbol_page returns the drawn page
// with no segments.
std::vector<uint8_t> generic_region_page(const Bitmap &page, const kalo::GenericTemplate &t) {
    std::vector<uint32_t> words = word_rows(page);
    // The stride is in bytes, rounded up to whole words: 133 pixels take 5 words, so 20 bytes. The
    // bitmap only points into words, which must outlive the write.
    const kalo::WordBitmap bitmap{page.height, page.width, (page.width + 31) / 32 * 4,
                                  reinterpret_cast<uint8_t *>(words.data()), 0};
    TestHost host;
    const kalo::HostMemory memory = memory_of(host);
    kalo::MemHandle handle = 0;
    uint32_t size = 0;
    if (kalo::write_generic_region_data_as(memory, bitmap, t, handle, size) != kalo::kOk) {
        kalo::free_block(memory, &handle);
        return {};
    }
    const std::vector<uint8_t> data = host.block_bytes(handle, size);
    kalo::free_block(memory, &handle);
    // The 64 extra bytes leave room for both segment headers and the page information; the resize
    // at the end trims what p did not reach.
    std::vector<uint8_t> out(64 + size);
    uint8_t *p = out.data();
    const kalo::SegmentHeaderInfo info = {0, kalo::kPageInformation, 0, 0, 1, kalo::kPageInfoBytes, {0, 0}, 0};
    p += kalo::write_segment_header(p, info);
    p += kalo::write_page_info(p, page.width, page.height, 0, 0, 1);
    const kalo::SegmentHeaderInfo region = {1, kalo::kImmediateGenericRegion, 0, 0, 1, size, {0, 0}, 0};
    p += kalo::write_segment_header(p, region);
    p = std::copy(data.begin(), data.end(), p);
    out.resize(static_cast<size_t>(p - out.data()));
    return out;
}

SymbolPage symbol_page(const std::vector<Bitmap> &shapes, const kalo::GenericTemplate &t) {
    SymbolPage out;
    uint32_t width = 1, height = 0;
    // Each shape adds two blank rows above itself and two blank columns on either side. Shapes of
    // 5x8 and 6x9 give a page 10 wide and 21 high.
    for (const Bitmap &s : shapes) width = std::max(width, s.width + 4), height += s.height + 2;
    out.page = Bitmap(width, height);
    kalo_doc::PageRecords records;
    int32_t bottom = -1;
    for (size_t k = 0; k < shapes.size(); ++k) {
        const Bitmap &s = shapes[k];
        const std::vector<uint32_t> words = word_rows(s);
        records.add_class(static_cast<int32_t>(k), s.width, s.height, words.data(), true);
        // The bottom row is inclusive, hence the start at -1. Heights 8 and 9 give bottoms 9 and
        // 20, so the shapes fill rows 2 to 9 and 12 to 20, the last row of the page.
        bottom += static_cast<int32_t>(s.height) + 2;
        records.instances.push_back({static_cast<int32_t>(k), static_cast<int32_t>(k), 2, bottom});
        for (uint32_t y = 0; y < s.height; ++y)
            for (uint32_t x = 0; x < s.width; ++x)
                if (s.get(x, y)) out.page.set(2 + x, static_cast<uint32_t>(bottom) + 1 - s.height + y);
    }
    TestHost host;
    const kalo::HostMemory memory = memory_of(host);
    kalo::PageAnalysis &a = records.bind(memory);
    std::vector<uint8_t> dictionary, region;
    for (std::vector<uint8_t> *data : {&dictionary, &region}) {
        kalo::MemHandle handle = 0;
        uint32_t size = 0;
        const kalo::ResultCode rc = data == &dictionary
                                        ? kalo::write_symbol_dictionary_data(memory, a, handle, size, t)
                                        : kalo::write_text_region_data(memory, a, width, height, handle, size);
        if (rc == kalo::kOk) *data = host.block_bytes(handle, size);
        // Freed before the result is checked, so that the early return does not skip it.
        kalo::free_block(memory, &handle);
        if (rc != kalo::kOk) return out;
    }
    std::vector<uint8_t> info(kalo::kPageInfoBytes);
    kalo::write_page_info(info.data(), width, height, 0, 0, 0);
    append_segment(out.segments, {0, kalo::kPageInformation, 0, 0, 1, 0, {0, 0}, 0}, info);
    append_segment(out.segments, {1, kalo::kSymbolDictionary, 0, 1, 1, 0, {0, 0}, 0}, dictionary);
    // The text region names segment 1, the dictionary, as the one segment it refers to, so these
    // numbers must change together.
    append_segment(out.segments, {2, kalo::kImmediateTextRegion, 0, 2, 1, 0, {1, 0}, 1}, region);
    return out;
}

}  // namespace kalo_test
