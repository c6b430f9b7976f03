// The document encoder as the lossy suite's coder under test: one page in
// symbol mode at a quality, written as a JBIG2 file and decoded by jbig2dec.
#pragma once

#include <cstdint>
#include <optional>

#include "pages.h"

namespace kalo_test {

std::optional<Bitmap> document_lossy(const Bitmap &input, uint32_t dpi, uint32_t quality);

}  // namespace kalo_test
