// SPDX-License-Identifier: BSD-2-Clause
// The memory the run's pages in flight may take together (--memory): pages
// are admitted to the workers while the sum of their estimates stays within
// it; one page is always admitted, so a page above it runs alone.
#pragma once

#include <cstdint>

namespace kalo_tool {

// The budget in bytes: `mebibytes` when given (not 0), else the default.
uint64_t memory_budget(uint64_t mebibytes);

// Half of the memory the process may have: of the machine's physical
// memory, of a control group's limit where one is set, of the address
// space where ulimit -v caps it. The other half is left to the system, the
// page cache and what else runs; a run that needs more for one page still
// runs it, alone.
uint64_t default_memory_budget();

}  // namespace kalo_tool
