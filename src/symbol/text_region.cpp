// SPDX-License-Identifier: BSD-2-Clause
#include "text_region.h"

#include <utility>

#include "../coder/integer_coder.h"
#include "../stream/big_endian.h"
#include "../stream/coded_data.h"
#include "../stream/segment_header.h"

namespace kalo {

namespace {

// Region information (17), text region flags (2) and SBNUMINSTANCES (4).
constexpr uint32_t kTextRegionFieldBytes = 23;

// A difference the integer coders can take, or inconsistent matcher data.
ResultCode encode_difference(MqEncoder &coder, IntegerCoder coder_number, int64_t difference) {
    // The difference is taken in 64 bits because two 32-bit positions can lie further apart than
    // an int32_t holds: 2147483647 - (-1) is 2147483648. It has to be tested before the cast.
    if (!fits_integer_coder(difference)) return kInconsistent;
    return encode_integer(coder, coder_number, static_cast<int32_t>(difference));
}

// RDW, RDH, RDX, RDY and the bitmap: the reference lies at
// (RDW / 2 + RDX, RDH / 2 + RDY) over it, halves rounded down (T.88 6.4.11.3).
ResultCode code_refinement(MqEncoder &coder, const InstanceRefinement &r, const RefinementTemplate &t) {
    const int32_t rdw = r.bitmap.width - r.reference.width, rdh = r.bitmap.height - r.reference.height;
    // The decoder adds the halved size difference back, so it is taken off here. With rdw 3 and dx
    // 2, rdx is 2 - 1 = 1. With rdw -3 and dx 0 the shift gives -2 and rdx is 2, where a division
    // would round to -1 and misplace the reference.
    const int32_t rdx = r.dx - (rdw >> 1), rdy = r.dy - (rdh >> 1);
    // The decoder reads the four values in exactly this order, each with its own integer coder.
    for (const auto &[number, value] : {std::pair{kIardw, rdw}, {kIardh, rdh}, {kIardx, rdx}, {kIardy, rdy}})
        if (ResultCode rc = encode_integer(coder, number, value); rc != kOk) return rc;
    return encode_refinement_bitmap(coder, r.bitmap, r.reference, r.dx, r.dy, t);
}

// One strip: the instances [first, end) that share a bottom row.
ResultCode code_strip(MqEncoder &coder, const PageAnalysis &a, uint32_t first, uint32_t end, int32_t margin,
                      uint32_t code_length, int64_t *first_s) {
    int64_t current_s = 0;
    for (uint32_t k = first; k < end; ++k) {
        const SymbolInstance &occurrence = a.instances[k];
        if (k == first) {
            // A strip's first position is coded against the first position of the strip before,
            // not against where that one ended: strips starting at 100 and then 90 give -10.
            if (ResultCode rc = encode_difference(coder, kIafs, occurrence.x - *first_s); rc != kOk) return rc;
            *first_s = occurrence.x;
        } else {
            // IDS: negative where occurrences overlap.
            if (ResultCode rc = encode_difference(coder, kIads, occurrence.x - current_s); rc != kOk) return rc;
        }
        uint32_t symbol = 0;
        // Looks the class up in the index built when the dictionary was sorted, so that sort must
        // have run. A class id without an entry means the matcher's data do not agree.
        if (!find_dictionary_index(a, occurrence.class_id, &symbol)) return kInconsistent;
        if (ResultCode rc = encode_symbol_id(coder, code_length, symbol); rc != kOk) return rc;
        int32_t width = a.classes[symbol].width - 2 * margin;
        if (a.refinements != nullptr) {
            // Indexed by the occurrence's id, since sorting has moved the instances away from
            // their original positions.
            const InstanceRefinement *r = &a.refinements[occurrence.id];
            if (r->bitmap.rows == nullptr) r = nullptr;
            // Once the region uses refinement, each instance carries this flag, plain copies
            // included. Without refinements no flag is coded at all.
            if (ResultCode rc = encode_integer(coder, kIari, r != nullptr ? 1 : 0); rc != kOk) return rc;
            if (r != nullptr) {
                if (ResultCode rc = code_refinement(coder, *r, a.refinement_template); rc != kOk) return rc;
                // The next distance counts from the bitmap actually drawn, whose width may differ
                // from the symbol's.
                width = r->bitmap.width;
            }
        }
        // At x 100 with width 12 this is 111, so a next occurrence at 115 is coded as 4 and one at
        // 108 as -3.
        current_s = int64_t{occurrence.x} + width - 1;  // the occurrence's rightmost column
    }
    // Strips carry no instance count, so OOB in place of a distance ends each one.
    return encode_oob(coder, kIads);
}

// The region information, the text region flags, for refinements their
// template's adaptive pixels (`refinement` non-null), and SBNUMINSTANCES.
uint8_t *put_text_region_fields(uint8_t *p, uint32_t width, uint32_t height, uint32_t num_instances,
                                const RefinementTemplate *refinement) {
    p = put_u32_be(p, width);
    p = put_u32_be(p, height);
    p = put_u32_be(p, 0);  // x
    p = put_u32_be(p, 0);  // y
    *p++ = 0;              // external combination operator OR
    // SBHUFF 0, SBREFINE, one strip row, bottom-left corner, SBRTEMPLATE
    // (bit 15)
    const bool template1 = refinement != nullptr && refinement->id == 1;
    // Bit 1 is SBREFINE. The strip size and corner choices named above are all zero bits.
    p = put_u16_be(p, refinement == nullptr ? 0x0000 : template1 ? 0x8002 : 0x0002);
    if (refinement != nullptr) p = put_adaptive_pixels(p, *refinement);  // SBRAT
    return put_u32_be(p, num_instances);
}

}  // namespace

ResultCode encode_text_region(const HostMemory &memory, const PageAnalysis &analysis, MqEncoder &coder,
                              int32_t margin) {
    // The decoder derives the same length from its symbol count, so it must come from the full
    // class count: 5 classes take 3 bits, a single class none.
    const uint32_t code_length = symbol_code_length(analysis.num_classes);
    if (ResultCode rc = mq_start(coder, memory); rc != kOk) return rc;
    if (ResultCode rc = encode_integer(coder, kIadt, 0); rc != kOk) return rc;  // initial STRIPT
    // Has to match the initial STRIPT of 0 just coded, since the first strip's difference is taken
    // from it.
    int64_t previous_t = 0;
    int64_t first_s = 0;
    for (uint32_t first = 0; first < analysis.num_instances;) {
        const int32_t t = analysis.instances[first].bottom;
        uint32_t end = first + 1;
        while (end < analysis.num_instances && analysis.instances[end].bottom == t) ++end;
        // Bottom rows 40, 40, 75 make two strips, coded as 40 and 35. This needs the instances in
        // placement order, or one row would break up into several strips.
        if (ResultCode rc = encode_difference(coder, kIadt, t - previous_t); rc != kOk) return rc;
        previous_t = t;
        if (ResultCode rc = code_strip(coder, analysis, first, end, margin, code_length, &first_s); rc != kOk)
            return rc;
        first = end;
    }
    return mq_flush(coder);
}

ResultCode write_text_region_segments(const HostMemory &memory, const PageAnalysis &analysis,
                                      uint32_t &segment_counter, uint32_t dictionary_segment, uint32_t width,
                                      uint32_t height, uint32_t resolution, MemHandle &out_handle,
                                      uint32_t &out_size) {
    MqEncoder coder;
    if (ResultCode rc = encode_text_region(memory, analysis, coder, analysis.margin); rc != kOk) {
        mq_release(coder);
        return rc;
    }
    const uint32_t coded = mq_coded_length(coder);
    const SegmentHeaderInfo page_info = {segment_counter, kPageInformation, 0, 0, 1, kPageInfoBytes, {0, 0}, 0};
    const SegmentHeaderInfo region = {segment_counter + 1,           kImmediateTextRegion,    0, 2, 1,
                                      coded + kTextRegionFieldBytes, {dictionary_segment, 0}, 1};
    segment_counter += 2;
    // Added up in 64 bits so that a very long code cannot wrap the sum. The region's 32-bit length
    // above is used only once this total has passed the check.
    const uint64_t total = uint64_t{segment_header_length(page_info)} + kPageInfoBytes +
                           segment_header_length(region) + kTextRegionFieldBytes + coded;
    if (total > UINT32_MAX) {
        mq_release(coder);
        return kNoMemory;
    }
    const ResultCode rc = grow_output(memory, &out_handle, &out_size, static_cast<uint32_t>(total), [&](uint8_t *p) {
        p += write_segment_header(p, page_info);
        p += write_page_info(p, width, height, resolution, resolution, /*lossless=*/0);
        p += write_segment_header(p, region);
        // No refinement is announced in the flags here, so `refinements` must be null on this
        // path. Otherwise the code would hold refinement flags that the decoder does not expect.
        p = put_text_region_fields(p, width, height, analysis.num_instances, nullptr);
        mq_copy_coded(coder, p);
    });
    mq_release(coder);
    return rc;
}

ResultCode write_text_region_data(const HostMemory &memory, const PageAnalysis &analysis, uint32_t width,
                                  uint32_t height, MemHandle &out_handle, uint32_t &out_size) {
    const bool refine = analysis.refinements != nullptr;
    // Tested before the coder is started, so this return has nothing to release.
    if (refine && !is_valid(analysis.refinement_template)) return kInconsistent;
    MqEncoder coder;
    const ResultCode rc = encode_text_region(memory, analysis, coder, analysis.margin);
    const RefinementTemplate *refinement = refine ? &analysis.refinement_template : nullptr;
    // Must equal what put_text_region_fields writes, as the code follows directly after it: 23
    // bytes, plus the adaptive pixels when refining.
    const uint32_t fields = kTextRegionFieldBytes + (refine ? adaptive_pixel_bytes(analysis.refinement_template) : 0);
    return append_coded_data(rc, coder, memory, fields, out_handle, out_size, [&](uint8_t *p) {
        put_text_region_fields(p, width, height, analysis.num_instances, refinement);
    });
}

}  // namespace kalo
