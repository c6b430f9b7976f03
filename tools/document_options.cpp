// SPDX-License-Identifier: BSD-2-Clause
#include "document_options.h"

namespace kalo_tool {

kalo_jbig2_doc_options document_options(const Options &options) {
    kalo_jbig2_doc_options o = kalo_jbig2_doc_default_options();
    o.share = options.share ? 1 : 0;
    o.quality = options.quality;
    // Lossy pages too stay one generic region where that is smaller.
    o.mode = options.mode == Mode::kGeneric  ? KALO_JBIG2_DOC_GENERIC
             : options.mode == Mode::kSymbol ? KALO_JBIG2_DOC_SYMBOL
                                             : KALO_JBIG2_DOC_BEST;
    if (options.group != 0) o.group_pages = options.group;  // else the library's default
    return o;
}

}  // namespace kalo_tool
