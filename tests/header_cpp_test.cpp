// SPDX-License-Identifier: BSD-2-Clause
// The public header compiles alone as C++, and as C11 (header_c_test.c).
#include "kalo_jbig2.h"

#include <gtest/gtest.h>

extern "C" int kalo_header_c_compiles(void);

TEST(PublicHeader, CompilesAsCAndCpp) {
    EXPECT_EQ(kalo_header_c_compiles(), 0);
    static_assert(sizeof(kalo_jbig2_mem_handle) == 8);
    static_assert(sizeof(kalo_jbig2_matcher_table) == 17 * sizeof(void (*)()));
    static_assert(KALO_JBIG2_ERR_NOT_ALLOWED == 1 && KALO_JBIG2_ERR_MATCHER == 3 && KALO_JBIG2_ERR_MEMORY == 4 &&
                  KALO_JBIG2_ERR_INCONSISTENT == 6);
}
