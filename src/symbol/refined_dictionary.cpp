// SPDX-License-Identifier: BSD-2-Clause
#include "refined_dictionary.h"

#include <cstring>

#include "../coder/integer_coder.h"
#include "../stream/big_endian.h"
#include "../stream/coded_data.h"
#include "../stream/segment_header.h"
#include "text_region.h"

namespace kalo {

namespace {

// Codes the symbols in the order given, one height class for each run of equal heights. Only
// neighbours are grouped: heights 20, 20, 22, 20 make three classes with differences 20, 2 and -2.
ResultCode code_symbols(MqEncoder &coder, const RefinedSymbol *symbols, uint32_t count, uint32_t num_inputs,
                        const RefinementTemplate &t) {
    // Symbol numbers run over the inputs and the new symbols together, so the length covers both,
    // although the references name inputs only.
    const uint32_t code_length = symbol_code_length(num_inputs + count);
    int32_t previous_height = 0;
    for (uint32_t first = 0; first < count;) {
        const int32_t height = symbols[first].bitmap.height;
        uint32_t end = first + 1;
        while (end < count && symbols[end].bitmap.height == height) ++end;
        if (ResultCode rc = encode_integer(coder, kIadh, height - previous_height); rc != kOk) return rc;
        previous_height = height;
        // Widths start again from 0 in each class: 10, 12, 9 are coded as 10, 2, -3.
        int32_t previous_width = 0;
        for (uint32_t k = first; k < end; ++k) {
            const RefinedSymbol &s = symbols[k];
            if (ResultCode rc = encode_integer(coder, kIadw, s.bitmap.width - previous_width); rc != kOk) return rc;
            previous_width = s.bitmap.width;
            // An aggregate count of 1 selects the single-reference form, in which the symbol
            // number, the two offsets and the refinement bitmap follow in just this order.
            if (ResultCode rc = encode_integer(coder, kIaai, 1); rc != kOk) return rc;
            if (ResultCode rc = encode_symbol_id(coder, code_length, s.reference); rc != kOk) return rc;
            if (ResultCode rc = encode_integer(coder, kIardx, s.dx); rc != kOk) return rc;
            if (ResultCode rc = encode_integer(coder, kIardy, s.dy); rc != kOk) return rc;
            if (ResultCode rc = encode_refinement_bitmap(coder, s.bitmap, s.reference_bitmap, s.dx, s.dy, t);
                rc != kOk) {
                return rc;
            }
        }
        // The number of symbols in a class is not coded anywhere, so this out-of-band value is
        // what ends it.
        if (ResultCode rc = encode_oob(coder, kIadw); rc != kOk) return rc;
        first = end;
    }
    // Export flags: the inputs not, then every new symbol.
    if (ResultCode rc = encode_integer(coder, kIaex, static_cast<int32_t>(num_inputs)); rc != kOk) return rc;
    // The run lengths alternate, starting with symbols not exported: 3 inputs and 5 new symbols
    // give 3, then 5.
    return encode_integer(coder, kIaex, static_cast<int32_t>(count));
}

// SDHUFF 0, SDREFAGG 1, SDTEMPLATE 0 with its nominal pixels (unused: no
// symbol is coded afresh), SDRTEMPLATE `t` with its adaptive pixels.
uint8_t *put_fields(uint8_t *p, uint32_t count, const RefinementTemplate &t) {
    // Bit 1 is SDREFAGG and bit 12 is SDRTEMPLATE, so the two values differ only in the refinement
    // template.
    p = put_u16_be(p, t.id == 1 ? 0x1002 : 0x0002);
    std::memcpy(p, kNominalTemplate0, sizeof kNominalTemplate0);
    p += sizeof kNominalTemplate0;
    p = put_adaptive_pixels(p, t);  // SDRAT
    p = put_u32_be(p, count);       // SDNUMEXSYMS
    return put_u32_be(p, count);    // SDNUMNEWSYMS
}

}  // namespace

ResultCode write_refined_dictionary_data(const HostMemory &memory, const RefinedSymbol *symbols, uint32_t count,
                                         uint32_t num_inputs, const RefinementTemplate &t, MemHandle &out_handle,
                                         uint32_t &out_size) {
    // Checked before the coder starts, so this return leaves no coder behind.
    if (!is_valid(t)) return kInconsistent;
    MqEncoder coder;
    ResultCode rc = mq_start(coder, memory);
    // The first failure skips the later steps and travels on in `rc`; append_coded_data is reached
    // on every path once mq_start has been called.
    if (rc == kOk) rc = code_symbols(coder, symbols, count, num_inputs, t);
    if (rc == kOk) rc = mq_flush(coder);
    // Must equal what put_fields writes: 2 flag bytes, 8 pixel bytes and two 4-byte counts, 18 in
    // all, plus the refinement template's own pixels.
    const uint32_t fields = kRefinedDictionaryFieldBytes + adaptive_pixel_bytes(t);
    return append_coded_data(rc, coder, memory, fields, out_handle, out_size,
                             [&](uint8_t *p) { put_fields(p, count, t); });
}

}  // namespace kalo
