// SPDX-License-Identifier: BSD-2-Clause
#include "refinement_page.h"

#include <algorithm>

#include "../document/common/page_records.h"
#include "coder_support.h"
#include "internal_memory.h"
#include "stream/segment_header.h"
#include "symbol/refined_dictionary.h"
#include "symbol/symbol_dictionary.h"
#include "symbol/text_region.h"

namespace kalo_test {

namespace {

// Builds a test page of noisy copies of a few reference bitmaps, together with the JBIG2 segments
// that should decode to it. The references go into a symbol dictionary, the even copies into a
// second dictionary as refinements of them, and the odd copies are refined inside the text region
// that places them all. Symbol numbers tie the steps together: those the first dictionary gives
// out are used by both later segments, so the writers must run in this order.
constexpr uint32_t kReferences = 6;
constexpr uint32_t kCopies = 24;

// Copy k of a reference: its pixels with a tenth flipped, a column or a row
// more or less, laid one or two pixels off.
struct Copy {
    Bitmap bitmap;
    uint32_t reference;
    int32_t dx, dy;  // the reference's offset over the copy
};

// Pixel (x, y) of the copy comes from (x - dx, y - dy) of the reference, white outside it, and is
// flipped where the noise is black.
Bitmap noisy_copy(const Bitmap &r, uint32_t k, int32_t dx, int32_t dy, uint32_t width, uint32_t height) {
    const Bitmap noise = noise_page(width, height, 0.1, 100 + k);
    Bitmap copy(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Signed 64-bit arithmetic lets the position go below 0; in unsigned arithmetic it
            // would wrap.
            const int64_t rx = int64_t{x} - dx, ry = int64_t{y} - dy;
            const bool ink = rx >= 0 && ry >= 0 && rx < r.width && ry < r.height &&
                             r.get(static_cast<uint32_t>(rx), static_cast<uint32_t>(ry));
            copy.set(x, y, ink != noise.get(x, y));
        }
    return copy;
}

// A view only: the words must outlive the rows returned.
kalo::WordRows rows_of(const std::vector<uint32_t> &words, const Bitmap &b) {
    return {words.data(), static_cast<int32_t>(b.width), static_cast<int32_t>(b.height)};
}

using Records = kalo_doc::PageRecords;

// Ids run 0, 1, 2 in the order of the calls; the lookup of symbol numbers by reference relies on
// that.
void add_bitmap(Records &r, const Bitmap &b, bool with_bitmap) {
    const std::vector<uint32_t> words = word_rows(b);
    r.add_class(static_cast<int32_t>(r.classes.size()), b.width, b.height, words.data(), with_bitmap);
}

// What a writer appended to a fresh block, empty where it failed.
template <typename Write>
std::vector<uint8_t> written(TestHost &host, Write write) {
    // The bytes are copied out before the block is freed, and the free runs after a failed write
    // as well, with the handle still 0 if none was set.
    kalo::MemHandle handle = 0;
    uint32_t size = 0;
    std::vector<uint8_t> bytes;
    if (write(handle, size) == kalo::kOk) bytes = host.block_bytes(handle, size);
    kalo::free_block(memory_of(host), &handle);
    return bytes;
}

}  // namespace

// Fills the page in any case, but leaves the segments empty if one of the three writers fails, so
// callers can tell by them.
RefinementPage refinement_page(uint32_t width, const kalo::RefinementTemplate &t,
                               const kalo::GenericTemplate &reference_template) {
    std::vector<Bitmap> references;
    for (uint32_t k = 0; k < kReferences; ++k) references.push_back(noise_page(14 + 3 * k, 20 + k, 0.45, 1 + k));
    std::vector<Copy> copies;
    for (uint32_t k = 0; k < kCopies; ++k) {
        const Bitmap &r = references[k % kReferences];
        // Offsets and sizes from -2 to 2 around the reference's own.
        const auto dx = static_cast<int32_t>(k % 5) - 2, dy = static_cast<int32_t>(k / 5 % 5) - 2;
        // The size changes by at most one each way, and never stays the same in both: copy 0 is a
        // column narrower, copy 1 a row taller, copy 2 a column wider and a row shorter.
        const uint32_t w = r.width + k % 3 - 1, h = r.height + (k + 1) % 3 - 1;
        copies.push_back({noisy_copy(r, k, dx, dy, w, h), k % kReferences, dx, dy});
    }

    TestHost host;
    const kalo::HostMemory memory = memory_of(host);
    RefinementPage out;
    // The references, coded afresh.
    Records bases;
    for (const Bitmap &r : references) add_bitmap(bases, r, true);
    const std::vector<uint8_t> dictionary = written(host, [&](kalo::MemHandle &handle, uint32_t &size) {
        return kalo::write_symbol_dictionary_data(memory, bases.bind(memory), handle, size, reference_template);
    });
    std::vector<uint32_t> number(kReferences);  // by reference, its symbol number
    // Read after the dictionary is written, and looked up by id, since a symbol's number need not
    // be its reference's index.
    for (const kalo::SymbolClass &c : bases.classes) number[static_cast<uint32_t>(c.id)] = c.dictionary_index;

    // Even copies refined in the dictionary, odd ones where they stand.
    std::vector<std::vector<uint32_t>> words;
    for (const Copy &c : copies) words.push_back(word_rows(c.bitmap));
    std::vector<std::vector<uint32_t>> reference_words;
    for (const Bitmap &r : references) reference_words.push_back(word_rows(r));
    std::vector<kalo::RefinedSymbol> refined;
    for (uint32_t k = 0; k < kCopies; k += 2) {
        const Copy &c = copies[k];
        refined.push_back({rows_of(words[k], c.bitmap), number[c.reference],
                           rows_of(reference_words[c.reference], references[c.reference]), c.dx, c.dy});
    }
    const std::vector<uint8_t> refined_dictionary = written(host, [&](kalo::MemHandle &handle, uint32_t &size) {
        return kalo::write_refined_dictionary_data(memory, refined.data(), static_cast<uint32_t>(refined.size()),
                                                   kReferences, t, handle, size);
    });

    // Symbols: the references in dictionary order, then the refined copies.
    Records text;
    std::vector<const Bitmap *> symbols(kReferences);
    for (uint32_t k = 0; k < kReferences; ++k) symbols[number[k]] = &references[k];
    // Even copy k becomes symbol kReferences + k / 2, copy 10 for instance 6 + 5 = 11.
    for (uint32_t k = 0; k < kCopies; k += 2) symbols.push_back(&copies[k].bitmap);
    for (const Bitmap *s : symbols) add_bitmap(text, *s, false);
    std::vector<kalo::InstanceRefinement> refinements(kCopies, kalo::InstanceRefinement{});
    // Lines are 40 rows high, more than the tallest copy, 26. A width of 200 gives 960 / 200 + 2 =
    // 6 lines, 240 rows.
    out.page = Bitmap(width, 40 * (kCopies * 40 / width + 2));
    int32_t x = 4, bottom = 36;
    for (uint32_t k = 0; k < kCopies; ++k) {
        const Copy &c = copies[k];
        if (x + static_cast<int32_t>(c.bitmap.width) + 4 > static_cast<int32_t>(width)) x = 4, bottom += 40;
        const uint32_t symbol = k % 2 == 0 ? kReferences + k / 2 : number[c.reference];
        // Even copies keep the default entry, as their symbol already has the exact pixels; an odd
        // copy names the plain reference and carries its own target.
        if (k % 2 == 1)
            refinements[k] = {rows_of(words[k], c.bitmap),
                              rows_of(reference_words[c.reference], references[c.reference]), c.dx, c.dy};
        text.instances.push_back({static_cast<int32_t>(k), static_cast<int32_t>(symbol), x, bottom});
        // bottom is the copy's last row: with bottom 36 and a height of 20 it covers rows 17 to
        // 36.
        for (uint32_t y = 0; y < c.bitmap.height; ++y)
            for (uint32_t u = 0; u < c.bitmap.width; ++u)
                if (c.bitmap.get(u, y))
                    out.page.set(static_cast<uint32_t>(x) + u,
                                 static_cast<uint32_t>(bottom) + 1 - c.bitmap.height + y);
        x += static_cast<int32_t>(c.bitmap.width) + 3;
    }
    kalo::PageAnalysis &a = text.bind(memory);
    a.refinements = refinements.data();
    a.refinement_template = t;
    kalo::sort_into_placement_order(a);
    const std::vector<uint8_t> region = written(host, [&](kalo::MemHandle &handle, uint32_t &size) {
        return kalo::write_text_region_data(memory, a, out.page.width, out.page.height, handle, size);
    });
    if (dictionary.empty() || refined_dictionary.empty() || region.empty()) return out;

    std::vector<uint8_t> info(kalo::kPageInfoBytes);
    kalo::write_page_info(info.data(), out.page.width, out.page.height, 0, 0, 0);
    append_segment(out.segments, {0, kalo::kPageInformation, 0, 0, 1, 0, {0, 0}, 0}, info);
    append_segment(out.segments, {1, kalo::kSymbolDictionary, 0, 1, 1, 0, {0, 0}, 0}, dictionary);
    append_segment(out.segments, {2, kalo::kSymbolDictionary, 0, 3, 1, 0, {1, 0}, 1}, refined_dictionary);
    // The text region refers to segments 1 and 2 in that order, which numbers the references first
    // and the refined copies after them, as the symbol list above assumes.
    append_segment(out.segments, {3, kalo::kImmediateTextRegion, 0, 6, 1, 0, {1, 2}, 2}, region);
    return out;
}

}  // namespace kalo_test
