/* The public header compiles alone as C11 (with -Wpedantic -Werror). */
#include "kalo_jbig2.h"

int kalo_header_c_compiles(void);
int kalo_header_c_compiles(void) {
    kalo_jbig2_matcher_table table = {0};
    kalo_jbig2_mem_handle handle = 0;
    (void)table;
    return (int)handle + (int)KALO_JBIG2_OK;
}
