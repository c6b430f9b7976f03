// SPDX-License-Identifier: BSD-2-Clause
#include "memory_budget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace kalo_tool {

namespace {

// When the machine does not tell its memory: what an ordinary one has.
constexpr uint64_t kUnknownMemoryBytes = uint64_t{4} << 30;

uint64_t physical_memory() {
    const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return kUnknownMemoryBytes;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

// A control group's limit (version 2, then version 1), or none.
uint64_t control_group_limit() {
    for (const char *path : {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
        std::FILE *file = std::fopen(path, "re");
        if (file == nullptr) continue;
        unsigned long long limit = 0;
        const bool read = std::fscanf(file, "%llu", &limit) == 1;  // "max" reads as none
        std::fclose(file);
        if (read && limit != 0) return limit;
    }
    return UINT64_MAX;
}

uint64_t address_space_limit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
    return limit.rlim_cur;
}

}  // namespace

uint64_t default_memory_budget() {
    return std::min({physical_memory(), control_group_limit(), address_space_limit()}) / 2;
}

uint64_t memory_budget(uint64_t mebibytes) { return mebibytes != 0 ? mebibytes << 20 : default_memory_budget(); }

}  // namespace kalo_tool
