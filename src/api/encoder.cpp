// SPDX-License-Identifier: BSD-2-Clause
// The exported functions: the only place that defines kalo_jbig2_ symbols.
#include <cstring>

#include "../common/encoder_record.h"
#include "../generic/lossless_page.h"
#include "../pdf/pdf_writer.h"
#include "../symbol/symbol_page.h"

using namespace kalo;

namespace {

// No decoder can make a page without pixels (T.88 7.4.8 gives it no
// meaning), so one is refused before any host call rather than written.
bool has_pixels(uint32_t width, uint32_t height) { return width != 0 && height != 0; }

}  // namespace

extern "C" {

// Each encoder is one record in a block from the host's own allocator, and every later call works
// on that record. Create locks the block, fills in the default settings and copies the matcher's
// table; the setters change single settings; the compress calls read them and hand the page to the
// lossless, symbol or PDF coder. The block stays locked until destroy, so the returned pointer
// holds for the encoder's whole life. Set the compression mode before the quality, because
// changing the mode puts the quality back to its default.
KALO_JBIG2_API kalo_jbig2_encoder *kalo_jbig2_enc_create(void *context, kalo_jbig2_alloc_fn alloc,
                                                         kalo_jbig2_free_fn free_fn, kalo_jbig2_realloc_fn realloc_fn,
                                                         kalo_jbig2_lock_fn lock, kalo_jbig2_unlock_fn unlock,
                                                         void *matcher_arg1, void *matcher_arg2, void *matcher_arg3,
                                                         const kalo_jbig2_matcher_table *matcher_table) {
    const MemHandle handle = alloc(context, sizeof(kalo_jbig2_encoder));
    if (handle == 0) return nullptr;
    auto *encoder = static_cast<kalo_jbig2_encoder *>(lock(context, handle));
    std::memset(encoder, 0, sizeof *encoder);
    encoder->self_handle = handle;
    encoder->memory = {context, alloc, free_fn, realloc_fn, lock, unlock, matcher_arg1, matcher_arg2, matcher_arg3};
    encoder->compression_mode = kSymbolMode;
    encoder->output_mode = 0;
    encoder->quality_factor = kDefaultQuality;
    // Copied by value: the table itself need not outlive this call, though the functions and
    // arguments it is used with must.
    std::memcpy(&encoder->matcher, matcher_table, sizeof encoder->matcher);
    return encoder;
}

KALO_JBIG2_API void kalo_jbig2_enc_destroy(kalo_jbig2_encoder *encoder) {
    // Read everything first: the record lives in the block being released.
    const MemHandle handle = encoder->self_handle;
    void *context = encoder->memory.context;
    const kalo_jbig2_unlock_fn unlock = encoder->memory.unlock;
    const kalo_jbig2_free_fn free_fn = encoder->memory.free;
    // Pairs with the one lock taken at creation; it must come before the free, since a host may
    // not accept locked blocks.
    unlock(context, handle);
    free_fn(context, handle);
}

// Restores the three settings that creation gives, and leaves the memory operations, matcher
// arguments and matcher table as they were.
KALO_JBIG2_API void kalo_jbig2_reset(kalo_jbig2_encoder *encoder) {
    encoder->compression_mode = kSymbolMode;
    encoder->output_mode = 0;
    encoder->quality_factor = kDefaultQuality;
}

KALO_JBIG2_API void kalo_jbig2_enc_set_compression_mode(kalo_jbig2_encoder *encoder, int32_t mode) {
    encoder->compression_mode = static_cast<uint8_t>(mode);
    encoder->quality_factor = kDefaultQuality;
}

KALO_JBIG2_API void kalo_jbig2_enc_set_output_mode(kalo_jbig2_encoder *encoder, int32_t output_mode) {
    encoder->output_mode = static_cast<uint8_t>(output_mode);
}

// Accepts 0 to 255 in symbol mode only. A refused call leaves the earlier quality in place; a
// negative number passed here wraps to a huge unsigned value and is refused too.
KALO_JBIG2_API kalo_jbig2_result kalo_jbig2_enc_set_param_quality_factor(kalo_jbig2_encoder *encoder,
                                                                         uint32_t quality_factor) {
    if (encoder->compression_mode != kSymbolMode) return kNotAllowed;
    if (quality_factor > 255) return kNotAllowed;
    encoder->quality_factor = quality_factor;
    return kOk;
}

KALO_JBIG2_API kalo_jbig2_result kalo_jbig2_enc_img_compress_bw(
    kalo_jbig2_encoder *encoder, uint32_t height, uint32_t width, uint32_t bytes_per_row, uint32_t resolution,
    uint8_t black_is_one, const uint8_t *data, kalo_jbig2_mem_handle *out_handle, uint32_t *out_size) {
    // Returns with *out_handle and *out_size untouched, so a caller that frees the output after a
    // failure must have set the handle to 0 beforehand.
    if (!has_pixels(width, height)) return kNotAllowed;
    const bool embedded = encoder->output_mode == kEmbeddedOutput;
    // Only kLosslessMode is singled out: any other stored mode takes the symbol path, which alone
    // is given the quality and the matcher.
    if (encoder->compression_mode == kLosslessMode) {
        return encode_lossless_page(encoder->memory, height, width, bytes_per_row, resolution, black_is_one, data,
                                    embedded, out_handle, out_size);
    }
    return encode_symbol_page(encoder->memory, height, width, bytes_per_row, resolution, black_is_one, data, embedded,
                              encoder->quality_factor, out_handle, out_size, encoder->matcher);
}

KALO_JBIG2_API kalo_jbig2_result kalo_jbig2_enc_img_compress_bw_to_pdf(kalo_jbig2_encoder *encoder, uint32_t height,
                                                                       uint32_t width, uint32_t bytes_per_row,
                                                                       uint32_t resolution, uint8_t black_is_one,
                                                                       const uint8_t *data, const char *pdf_path) {
    if (!has_pixels(width, height)) return kNotAllowed;
    // Takes the whole record rather than single settings; the output mode is not looked at here.
    return write_pdf(*encoder, height, width, bytes_per_row, resolution, black_is_one, data, pdf_path);
}

}  // extern "C"
