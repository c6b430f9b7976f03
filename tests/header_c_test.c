// SPDX-License-Identifier: BSD-2-Clause
/* The public headers compile alone as C11 (with -Wpedantic -Werror), and
   the version is a number the preprocessor can compare. */
#include "kalo_jbig2.h"
#include "kalo_jbig2_document.h"
#include "kalo_jbig2_host.h"

#if !(KALO_JBIG2_VERSION >= 100)
#  error "KALO_JBIG2_VERSION is not a number"
#endif

int kalo_header_c_compiles(void);
int kalo_header_c_compiles(void) {
    kalo_jbig2_matcher_table table = {0};
    kalo_jbig2_mem_handle handle = 0;
    (void)table;
    return (int)handle + (int)KALO_JBIG2_OK;
}
