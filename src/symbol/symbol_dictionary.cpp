// SPDX-License-Identifier: BSD-2-Clause
#include "symbol_dictionary.h"

#include <algorithm>
#include <cstring>

#include "../coder/generic_coder.h"
#include "../coder/generic_template.h"
#include "../coder/integer_coder.h"
#include "../stream/big_endian.h"
#include "../stream/coded_data.h"
#include "../stream/segment_header.h"

namespace kalo {

// Turns the classes that page analysis found into the code of a symbol dictionary and appends it
// to an output block, either as a full segment with its header or as the data part alone. Both
// writers go through encode_symbol_dictionary, which sorts the analysis in place and then codes
// one height class after another into the MQ coder. That sorting outlives the call: the class
// order gives the symbol numbers, and the text region later relies on those, on the class index
// rebuilt here and on the instance order. The dictionary therefore has to be coded first.
void sort_into_dictionary_order(PageAnalysis &a) {
    std::sort(a.classes, a.classes + a.num_classes, [](const SymbolClass &l, const SymbolClass &r) {
        // Equal heights must end up side by side, since a height class is coded as one run.
        // Ascending widths keep the differences within it from going negative. The id settles ties
        // because std::sort is not stable.
        if (l.height != r.height) return l.height < r.height;
        if (l.width != r.width) return l.width < r.width;
        return l.id < r.id;
    });
    for (uint32_t k = 0; k < a.num_classes; ++k) {
        a.classes[k].dictionary_index = k;
        a.class_index[k] = {a.classes[k].id, k};
    }
    // The pairs were filled in dictionary order, so classes with ids 7, 2, 4 gave {7, 0}, {2, 1},
    // {4, 2}, which is not yet ordered for lookup.
    sort_class_index(a.class_index, a.num_classes);
}

namespace {

// One height class: IADH, then per symbol IADW and its bitmap, then OOB.
ResultCode code_height_class(MqEncoder &coder, const PageAnalysis &a, uint32_t first, uint32_t end,
                             const GenericTemplate &t, int32_t *previous_height) {
    // Class sizes include the margin on both sides and are coded without it: a stored height of 24
    // with margin 2 is coded as 20.
    const int32_t height = a.classes[first].height - 2 * a.margin;
    if (ResultCode rc = encode_integer(coder, kIadh, height - *previous_height); rc != kOk) return rc;
    *previous_height = height;
    // Widths start again from 0 in each height class, so widths 8, 8, 11 are coded as 8, 0, 3.
    int32_t previous_width = 0;
    for (uint32_t k = first; k < end; ++k) {
        const SymbolClass &symbol = a.classes[k];
        const int32_t width = symbol.width - 2 * a.margin;
        if (ResultCode rc = encode_integer(coder, kIadw, width - previous_width); rc != kOk) return rc;
        previous_width = width;
        // The pool rows are read with the size less the margins, so they must already be stored in
        // that form.
        const auto *rows = reinterpret_cast<const uint32_t *>(a.pool + symbol.pool_offset);
        if (ResultCode rc =
                encode_generic_bitmap_as(coder, rows, static_cast<uint32_t>(width), static_cast<uint32_t>(height), t);
            rc != kOk) {
            return rc;
        }
    }
    // The number of symbols in a height class is not written anywhere, so OOB in place of a width
    // difference is what ends it.
    return encode_oob(coder, kIadw);
}

}  // namespace

void sort_into_placement_order(PageAnalysis &a) {
    // This moves instances to new positions, so data kept per instance has to be looked up by id,
    // not by position.
    std::sort(a.instances, a.instances + a.num_instances, [](const SymbolInstance &l, const SymbolInstance &r) {
        if (l.bottom != r.bottom) return l.bottom < r.bottom;
        if (l.x != r.x) return l.x < r.x;
        return l.id < r.id;
    });
}

ResultCode encode_symbol_dictionary(const HostMemory &memory, PageAnalysis &analysis, MqEncoder &coder,
                                    const GenericTemplate &t) {
    sort_into_dictionary_order(analysis);
    sort_into_placement_order(analysis);
    if (ResultCode rc = mq_start(coder, memory); rc != kOk) return rc;
    int32_t previous_height = 0;
    // Heights 18, 18, 20 give the runs [0, 2) and [2, 3). With no classes the loop is skipped and
    // both export runs are 0.
    for (uint32_t first = 0; first < analysis.num_classes;) {
        uint32_t end = first + 1;
        while (end < analysis.num_classes && analysis.classes[end].height == analysis.classes[first].height) ++end;
        if (ResultCode rc = code_height_class(coder, analysis, first, end, t, &previous_height); rc != kOk) return rc;
        first = end;
    }
    // Export flags: no leading run of unexported symbols, then all of them.
    if (ResultCode rc = encode_integer(coder, kIaex, 0); rc != kOk) return rc;
    if (ResultCode rc = encode_integer(coder, kIaex, static_cast<int32_t>(analysis.num_classes)); rc != kOk)
        return rc;
    return mq_flush(coder);
}

namespace {

// The dictionary fields: flags, adaptive pixels, SDNUMEXSYMS and
// SDNUMNEWSYMS, all symbols new and exported; 18 bytes under template 0.
uint8_t *put_dictionary_fields(uint8_t *p, uint32_t num_symbols, const GenericTemplate &t) {
    // SDHUFF 0, SDREFAGG 0, SDTEMPLATE, contexts neither used nor retained
    p = put_u16_be(p, static_cast<uint16_t>(t.id << 10));
    p = put_adaptive_pixels(p, t);
    p = put_u32_be(p, num_symbols);     // SDNUMEXSYMS
    return put_u32_be(p, num_symbols);  // SDNUMNEWSYMS
}

}  // namespace

ResultCode write_symbol_dictionary_segment(const HostMemory &memory, PageAnalysis &analysis,
                                           uint32_t &segment_counter, uint32_t &dictionary_segment,
                                           MemHandle &out_handle, uint32_t &out_size) {
    MqEncoder coder;
    if (ResultCode rc = encode_symbol_dictionary(memory, analysis, coder, kNominalGeneric); rc != kOk) {
        mq_release(coder);
        return rc;
    }
    const uint32_t coded = mq_coded_length(coder);
    // Keeps the 29 fixed bytes plus the code within 32 bits, which also covers the smaller sum in
    // the header below.
    if (coded > UINT32_MAX - kDictionaryFixedBytes) {
        mq_release(coder);
        return kNoMemory;
    }
    dictionary_segment = segment_counter;
    const SegmentHeaderInfo header = {segment_counter, kSymbolDictionary, 0, 1, 0, coded + 18, {0, 0}, 0};
    segment_counter += 1;
    const ResultCode rc = grow_output(memory, &out_handle, &out_size, kDictionaryFixedBytes + coded, [&](uint8_t *p) {
        p += write_segment_header(p, header);
        p = put_dictionary_fields(p, analysis.num_classes, kNominalGeneric);
        // The code is copied out of the coder here, so the coder can be released only after
        // grow_output returns.
        mq_copy_coded(coder, p);
    });
    mq_release(coder);
    return rc;
}

ResultCode write_symbol_dictionary_data(const HostMemory &memory, PageAnalysis &analysis, MemHandle &out_handle,
                                        uint32_t &out_size, const GenericTemplate &t) {
    // Refused before the analysis is reordered or the coder started, so there is nothing to undo.
    if (!is_valid(t) || t.typical) return kInconsistent;
    MqEncoder coder;
    const ResultCode rc = encode_symbol_dictionary(memory, analysis, coder, t);
    // The 10 bytes are the flags (2) and the two symbol counts (4 each); the adaptive pixels vary
    // with the template.
    return append_coded_data(rc, coder, memory, 10 + adaptive_pixel_bytes(t), out_handle, out_size,
                             [&](uint8_t *p) { put_dictionary_fields(p, analysis.num_classes, t); });
}

}  // namespace kalo
