// SPDX-License-Identifier: BSD-2-Clause
#include "coded_page.h"

#include "../common/core_seam.h"

namespace kalo_doc {

namespace {

using kalo::SegmentHeaderInfo;

// Dots per inch as the page information's pixels per metre (T.88 7.4.8.3).
uint32_t per_metre(uint32_t dpi) { return static_cast<uint32_t>((uint64_t{dpi} * 10000 + 127) / 254); }

void append(std::vector<uint8_t> &out, const SegmentHeaderInfo &info, const std::vector<uint8_t> &data) {
    uint8_t header[32];
    const uint32_t n = kalo::write_segment_header(header, info);
    out.insert(out.end(), header, header + n);
    out.insert(out.end(), data.begin(), data.end());
}

SegmentHeaderInfo header(uint32_t number, uint32_t type, uint32_t page, size_t data_length) {
    return {number, type, 0, 0, page, static_cast<uint32_t>(data_length), {0, 0}, 0};
}

}  // namespace

void append_dictionary(std::vector<uint8_t> &out, uint32_t number, uint32_t page, const std::vector<uint8_t> &data) {
    SegmentHeaderInfo h = header(number, kalo::kSymbolDictionary, page, data.size());
    h.retention_flags = 1;
    append(out, h, data);
}

void append_globals(std::vector<uint8_t> &out, uint32_t *counter, const std::vector<uint8_t> &fresh,
                    const std::vector<uint8_t> &refined, std::vector<uint32_t> *segments) {
    segments->clear();
    if (fresh.empty()) return;
    segments->push_back((*counter)++);
    append_dictionary(out, segments->back(), 0, fresh);
    if (refined.empty()) return;
    SegmentHeaderInfo h = header(*counter, kalo::kSymbolDictionary, 0, refined.size());
    h.referred_to[h.referred_to_count++] = segments->back();
    h.retention_flags = 3;  // retained itself, and its input retained for the pages
    append(out, h, refined);
    segments->push_back((*counter)++);
}

// The page's segments: page information, its own dictionary, the
// dictionary refined from the shared ones and it, the text region
// (referring to the shared dictionaries first, then the page's two, which
// numbers its symbols in that order), the generic region.
void append_page(std::vector<uint8_t> &out, const CodedPage &page, uint32_t association, uint32_t *counter,
                 const std::vector<uint32_t> &globals_segments) {
    std::vector<uint8_t> info(kalo::kPageInfoBytes);
    kalo::write_page_info(info.data(), page.width, page.height, per_metre(page.x_resolution),
                          per_metre(page.y_resolution), page.symbol_mode ? 0 : 1);
    append(out, header((*counter)++, kalo::kPageInformation, association, info.size()), info);
    std::vector<uint32_t> referred;
    if (page.refers_to_globals) referred = globals_segments;
    const SymbolCoding &symbols = page.symbols;
    if (!symbols.dictionary.empty()) {
        referred.push_back((*counter)++);
        append_dictionary(out, referred.back(), association, symbols.dictionary);
    }
    // The short form of a segment header refers to four segments at most:
    // two shared, the page's two.
    const auto refer = [&](SegmentHeaderInfo &h) {
        for (const uint32_t n : referred) h.referred_to[h.referred_to_count++] = n;
    };
    if (!symbols.refined.empty()) {
        const uint32_t refined = (*counter)++;
        SegmentHeaderInfo h = header(refined, kalo::kSymbolDictionary, association, symbols.refined.size());
        refer(h);
        // Retained itself, and its inputs retained for the text region.
        h.retention_flags = static_cast<uint8_t>((1u << (h.referred_to_count + 1)) - 1);
        append(out, h, symbols.refined);
        referred.push_back(refined);
    }
    if (!symbols.text.empty()) {
        SegmentHeaderInfo h = header((*counter)++, kalo::kImmediateTextRegion, association, symbols.text.size());
        refer(h);
        // Bit k + 1: the text region is the last to use the k-th dictionary.
        h.retention_flags = static_cast<uint8_t>(((1u << h.referred_to_count) - 1) << 1);
        append(out, h, symbols.text);
    }
    if (!page.region.empty())
        append(out, header((*counter)++, kalo::kImmediateGenericRegion, association, page.region.size()),
               page.region);
}

void append_end_of_page(std::vector<uint8_t> &out, uint32_t number, uint32_t page) {
    append(out, header(number, kalo::kEndOfPage, page, 0), {});
}

void append_end_of_file(std::vector<uint8_t> &out, uint32_t number) {
    append(out, header(number, kalo::kEndOfFile, 0, 0), {});
}

}  // namespace kalo_doc
