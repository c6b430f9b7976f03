// SPDX-License-Identifier: BSD-2-Clause
#include "residue_region.h"

#include "../coder/generic_coder.h"
#include "../coder/generic_template.h"
#include "../coder/mq_encoder.h"
#include "../stream/coded_data.h"
#include "../stream/segment_header.h"

namespace kalo {

namespace {

// Six fixed bytes, one for the page and four for the data length. This holds only while the header
// below refers to no segment and its page is at most 255.
constexpr uint32_t kResidueHeaderBytes = 11;

}  // namespace

namespace {

// Converts the residue to word form in place and codes it.
ResultCode code_residue(const HostMemory &memory, WordBitmap &page_bitmap, MqEncoder &coder) {
    // The bitmap must arrive in prepared form and is left in word form. On a little-endian host a
    // second call would swap the bytes back.
    swap_rows_to_words(page_bitmap.bits, page_bitmap.height, page_bitmap.width, page_bitmap.stride);
    if (ResultCode rc = mq_start(coder, memory); rc != kOk) return rc;
    return encode_generic_region(coder, page_bitmap.bits, page_bitmap.width, page_bitmap.height);
}

}  // namespace

// Appends a complete segment, header included, to the output block. If coding fails, neither the
// counter nor the output has been touched.
ResultCode write_residue_region_segment(const HostMemory &memory, uint32_t &segment_counter, WordBitmap &page_bitmap,
                                        MemHandle &out_handle, uint32_t &out_size) {
    MqEncoder coder;
    if (ResultCode rc = code_residue(memory, page_bitmap, coder); rc != kOk) {
        mq_release(coder);
        return rc;
    }
    const uint32_t coded = mq_coded_length(coder);
    // Subtracting from the maximum keeps the test itself from wrapping; past it, the sums with 11
    // and 26 below fit in 32 bits.
    if (coded > UINT32_MAX - kResidueHeaderBytes - kGenericRegionFieldBytes) {
        mq_release(coder);
        return kNoMemory;
    }
    // The data length counts the region fields and the code but not the header: 100 coded bytes
    // give a length of 126 in a segment of 137 bytes.
    const SegmentHeaderInfo header = {
        segment_counter, kImmediateGenericRegion, 0, 0, 1, coded + kGenericRegionFieldBytes, {0, 0}, 0};
    // The number is used up even if growing the output then fails.
    segment_counter += 1;
    const ResultCode rc = grow_output(memory, &out_handle, &out_size,
                                      kResidueHeaderBytes + kGenericRegionFieldBytes + coded, [&](uint8_t *p) {
                                          // Each writer returns its byte count, so `p` moves on by
                                          // 11 and then 26, and the code starts 37 bytes into the
                                          // new part.
                                          p += write_segment_header(p, header);
                                          p += write_generic_region_fields(p, page_bitmap.width, page_bitmap.height);
                                          mq_copy_coded(coder, p);
                                      });
    // Released only now because the callback above still copies from the coder; both outcomes pass
    // through here.
    mq_release(coder);
    return rc;
}

// Writes the data part alone, without a segment header or number. The bitmap is converted in place
// whatever the result, so it must not be passed here a second time.
ResultCode write_residue_region_data(const HostMemory &memory, WordBitmap &page_bitmap, MemHandle &out_handle,
                                     uint32_t &out_size, uint32_t give_up_at) {
    swap_rows_to_words(page_bitmap.bits, page_bitmap.height, page_bitmap.width, page_bitmap.stride);
    return write_generic_region_data_as(memory, page_bitmap, kNominalGeneric, out_handle, out_size, give_up_at);
}

namespace {

// The code's share of a data part of at most `give_up_at` bytes.
uint32_t code_limit_of(uint32_t give_up_at, uint32_t field_bytes) {
    // UINT32_MAX passes through unreduced. With 26 field bytes, a limit of 100 leaves 74 for the
    // code, and a limit of 20 leaves 0 instead of wrapping.
    return give_up_at == UINT32_MAX ? UINT32_MAX : give_up_at > field_bytes ? give_up_at - field_bytes : 0;
}

// The fields of template `t` and the code of `coder`, coded with result `rc`.
ResultCode append_region_data(ResultCode rc, MqEncoder &coder, const HostMemory &memory,
                              const WordBitmap &word_bitmap, const GenericTemplate &t, MemHandle &out_handle,
                              uint32_t &out_size) {
    uint8_t at[8];
    put_adaptive_pixels(at, t);
    // The template number sits from bit 1 up and typical prediction in bit 3; template 2 with
    // prediction gives 12. Bit 0 stays clear, as the code is arithmetic, not MMR.
    const auto flags = static_cast<uint8_t>(t.id << 1 | (t.typical ? 8 : 0));
    return append_coded_data(rc, coder, memory, 18 + adaptive_pixel_bytes(t), out_handle, out_size, [&](uint8_t *p) {
        write_generic_region_fields(p, word_bitmap.width, word_bitmap.height, flags, at, adaptive_pixel_bytes(t));
    });
}

}  // namespace

// Expects word form and leaves the bitmap unchanged, so one converted page can be coded under
// several templates in turn.
ResultCode write_generic_region_data_as(const HostMemory &memory, const WordBitmap &word_bitmap,
                                        const GenericTemplate &t, MemHandle &out_handle, uint32_t &out_size,
                                        uint32_t give_up_at) {
    const uint32_t code_limit = code_limit_of(give_up_at, 18 + adaptive_pixel_bytes(t));
    MqEncoder coder;
    ResultCode rc = mq_start(coder, memory);
    if (rc == kOk)
        rc = encode_generic_region_as(coder, word_bitmap.bits, word_bitmap.width, word_bitmap.height, t, code_limit);
    return append_region_data(rc, coder, memory, word_bitmap, t, out_handle, out_size);
}

// Takes over a coder the caller has already started, hence no mq_start here. The fields written
// name the nominal template, so whatever the coder already holds must have been coded under it.
ResultCode finish_nominal_region_data(const HostMemory &memory, MqEncoder &coder, const WordBitmap &word_bitmap,
                                      uint32_t first, MemHandle &out_handle, uint32_t &out_size,
                                      uint32_t give_up_at) {
    const uint32_t code_limit = code_limit_of(give_up_at, 18 + adaptive_pixel_bytes(kNominalGeneric));
    const ResultCode rc =
        encode_generic_region_from(coder, word_bitmap.bits, word_bitmap.width, word_bitmap.height, first, code_limit);
    return append_region_data(rc, coder, memory, word_bitmap, kNominalGeneric, out_handle, out_size);
}

}  // namespace kalo
