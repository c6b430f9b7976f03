// SPDX-License-Identifier: BSD-2-Clause
// Every result code of the one-page and the document library in words.
#include "kalo_jbig2_document.h"

// Gives a fixed string for any code, including values outside the enumeration, which fall to the
// default. The strings are literals, so the caller must not free them and may keep the pointer
// while the library stays loaded.
extern "C" const char *kalo_jbig2_doc_result_name(kalo_jbig2_result code) {
    switch (code) {
        case KALO_JBIG2_OK: return "success";
        case KALO_JBIG2_ERR_NOT_ALLOWED: return "not allowed in this mode, or out of range";
        case KALO_JBIG2_ERR_MATCHER: return "the symbol matcher failed, or the file cannot be opened";
        case KALO_JBIG2_ERR_MEMORY: return "out of memory, or a page too large to address";
        case KALO_JBIG2_ERR_WRITE: return "the output could not be written";
        case KALO_JBIG2_ERR_INCONSISTENT: return "the symbol matcher reported inconsistent data";
        default: return "unknown result";
    }
}
