#include "pdf_writer.h"

#include "../symbol/symbol_page.h"

namespace kalo {

ResultCode write_pdf(const kalo_jbig2_encoder &encoder, uint32_t height, uint32_t width,
                     uint32_t bytes_per_row, uint32_t resolution, uint8_t black_is_one,
                     const uint8_t *data, const char *pdf_path) {
    (void)pdf_path;
    if (encoder.compression_mode != kSymbolMode) return kNotAllowed;
    MemHandle handle = 0;
    uint32_t size = 0;
    const HostMemory &memory = encoder.memory;
    ResultCode rc = encode_symbol_page(memory, height, width, bytes_per_row, resolution, black_is_one,
                                       data, /*embedded=*/true, encoder.quality_factor, &handle,
                                       &size, encoder.matcher);
    free_block(memory, &handle);
    return rc;
}

}  // namespace kalo
