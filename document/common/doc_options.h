// SPDX-License-Identifier: BSD-2-Clause
// What a document is made under: every page it takes is analysed so.
#pragma once

#include <cstdint>

#include "kalo_jbig2_document.h"

namespace kalo_doc {

struct DocOptions {
    uint32_t quality = 255;
    uint32_t mode = KALO_JBIG2_DOC_BEST;  // or _SYMBOL, _GENERIC
    uint32_t group_pages = 0;
    bool share = true;
    bool half = false;  // analysing one half of a BEST mode page, to be joined
};

}  // namespace kalo_doc
