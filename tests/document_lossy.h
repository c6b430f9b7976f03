// SPDX-License-Identifier: BSD-2-Clause
// The document encoder as the lossy suite's coder under test: pages in
// symbol mode at a quality, written as a JBIG2 file and decoded by jbig2dec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pages.h"

namespace kalo_test {

std::optional<Bitmap> document_lossy(const Bitmap &input, uint32_t dpi, uint32_t quality);

// The pages as one document, sharing shapes across pages; `group_pages` as
// in the document options (0: one dictionary for all). `bytes`, where
// given, gets the JBIG2 file's size.
std::optional<std::vector<Bitmap>> document_lossy_pages(const std::vector<Bitmap> &pages, uint32_t dpi,
                                                        uint32_t quality, uint32_t group_pages = 0,
                                                        size_t *bytes = nullptr);

}  // namespace kalo_test
