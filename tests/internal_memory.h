// SPDX-License-Identifier: BSD-2-Clause
// The library's own view of a test host, for tests of internal layers.
#pragma once

#include "common/host_memory.h"
#include "test_host.h"

namespace kalo_test {

inline kalo::HostMemory memory_of(TestHost &host) {
    return {&host,
            TestHost::alloc_cb,
            TestHost::free_cb,
            TestHost::realloc_cb,
            TestHost::lock_cb,
            TestHost::unlock_cb,
            nullptr,
            nullptr,
            nullptr};
}

}  // namespace kalo_test
