// SPDX-License-Identifier: BSD-2-Clause
// The version of the library a program runs with.
#include "kalo_jbig2_document.h"

extern "C" uint32_t kalo_jbig2_doc_version(void) { return KALO_JBIG2_VERSION; }
