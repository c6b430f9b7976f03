// SPDX-License-Identifier: BSD-2-Clause
// One-page PDF 1.4 around the embedded symbol-mode output.
#pragma once

#include <cstdint>

#include "../common/encoder_record.h"

namespace kalo {

ResultCode write_pdf(const kalo_jbig2_encoder &encoder, uint32_t height, uint32_t width, uint32_t bytes_per_row,
                     uint32_t resolution, uint8_t black_is_one, const uint8_t *data, const char *pdf_path);

}  // namespace kalo
