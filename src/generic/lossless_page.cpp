// SPDX-License-Identifier: BSD-2-Clause
#include "lossless_page.h"

#include "../coder/generic_coder.h"
#include "../coder/mq_encoder.h"
#include "../stream/segment_header.h"
#include "../stream/word_bitmap.h"

namespace kalo {

namespace {

// Segment 0, on page 1; the region that follows takes number 1.
constexpr SegmentHeaderInfo kPageInfoHeader = {0, kPageInformation, 0, 0, 1, kPageInfoBytes, {0, 0}, 0};
// The end segments follow the page's two in number, and the end of page
// belongs to page 1, so that every segment number is unique (T.88 7.2.2).
constexpr SegmentHeaderInfo kEndOfPageHeader = {2, kEndOfPage, 0, 0, 1, 0, {0, 0}, 0};
// Page association 0, since the end of file belongs to no page.
constexpr SegmentHeaderInfo kEndOfFileHeader = {3, kEndOfFile, 0, 0, 0, 0, {0, 0}, 0};

// Fills `out` front to back, each writer returning the bytes it wrote. The block must already hold
// `coded` plus the overhead for the chosen form, as nothing here checks bounds.
void write_lossless_output(uint8_t *out, const MqEncoder &coder, uint32_t width, uint32_t height, uint32_t resolution,
                           uint32_t coded, bool embedded) {
    uint8_t *p = out;
    if (!embedded) p += write_file_header(p);
    p += write_segment_header(p, kPageInfoHeader);
    p += write_page_info(p, width, height, resolution, resolution, /*lossless=*/1);
    // The data length spans the fixed region fields and the code, so it can be filled in only once
    // coding is finished.
    SegmentHeaderInfo region = {1, kImmediateGenericRegion, 0, 0, 1, coded + kGenericRegionFieldBytes, {0, 0}, 0};
    p += write_segment_header(p, region);
    p += write_generic_region_fields(p, width, height);
    mq_copy_coded(coder, p);
    p += coded;
    // Embedded output drops the file header and both end segments, which is the 102 - 67 = 35
    // bytes between the two overheads.
    if (!embedded) {
        p += write_segment_header(p, kEndOfPageHeader);
        write_segment_header(p, kEndOfFileHeader);
    }
}

}  // namespace

// Codes the page into the coder's own memory first, so the output block can be requested at its
// exact size. Once mq_start succeeds, every return path releases the coder.
ResultCode encode_lossless_page(const HostMemory &memory, uint32_t height, uint32_t width, uint32_t bytes_per_row,
                                uint32_t resolution, uint8_t black_is_one, const uint8_t *data, bool embedded,
                                MemHandle *out_handle, uint32_t *out_size) {
    WordBitmap page{};
    if (ResultCode rc = prepare_bitmap(memory, &page, height, width, bytes_per_row, black_is_one, data); rc != kOk) {
        return rc;
    }
    // The coder reads native words with bit 31 leftmost, so this must precede coding.
    swap_rows_to_words(page.bits, page.height, page.width, page.stride);

    MqEncoder coder;
    if (ResultCode rc = mq_start(coder, memory); rc != kOk) {
        release_bitmap(memory, &page);
        return rc;
    }
    const ResultCode coded_rc = encode_generic_region(coder, page.bits, page.width, page.height);
    // The code no longer needs the pixels, so they go before the output block is requested,
    // whether coding succeeded or not.
    release_bitmap(memory, &page);
    if (coded_rc != kOk) {
        mq_release(coder);
        return coded_rc;
    }

    const uint32_t coded = mq_coded_length(coder);
    const uint32_t overhead = embedded ? kLosslessEmbeddedOverhead : kLosslessFileOverhead;
    // Compared by subtraction because the sum could wrap: embedded, the largest `coded` accepted
    // is 4294967295 - 67 = 4294967228.
    if (coded > UINT32_MAX - overhead) {  // beyond a 32-bit block
        mq_release(coder);
        return kNoMemory;
    }
    const uint32_t size = coded + overhead;
    *out_size = size;
    if (ResultCode rc = obtain_block(memory, out_handle, size); rc != kOk) {
        mq_release(coder);
        return rc;
    }
    auto *out = static_cast<uint8_t *>(memory.lock(memory.context, *out_handle));
    write_lossless_output(out, coder, width, height, resolution, coded, embedded);
    memory.unlock(memory.context, *out_handle);
    mq_release(coder);
    return kOk;
}

}  // namespace kalo
