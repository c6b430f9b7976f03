// SPDX-License-Identifier: BSD-2-Clause
// The reference host's memory: a resize that fails releases the old block,
// since the library forgets its handle.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "kalo_jbig2_host.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
#  define KALO_SANITIZED 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define KALO_SANITIZED 1
#  endif
#endif

// Runs in a child of its own: the address space is capped so that a 4 GB
// resize must fail, and the heap's count of bytes in use shows whether the
// old block went.
[[noreturn]] void failed_resize_releases_block() {
    constexpr uint32_t kBlock = 64 * 1024;  // below the mmap threshold: heap bytes
    const kalo_jbig2_mem_handle block = kalo_jbig2_host_alloc(nullptr, kBlock);
    if (block == 0) std::_Exit(2);
    long pages = 0;
    if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    if (pages == 0) std::_Exit(3);
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{256} << 20);
    const rlimit limit{cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(4);
    const size_t in_use = mallinfo2().uordblks;
    if (kalo_jbig2_host_realloc(nullptr, block, 0xFFFFFFF0u) != 0) std::_Exit(5);
    std::_Exit(mallinfo2().uordblks + kBlock <= in_use ? 0 : 6);
}

TEST(HostMemory, FailedResizeReleasesTheOldBlock) {
#ifdef KALO_SANITIZED
    GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
#else
    EXPECT_EXIT(failed_resize_releases_block(), testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
