// SPDX-License-Identifier: BSD-2-Clause
// The heap of operator new made to fail at its Nth call from now on, for
// the paths that must release what they hold when an allocation throws.
// Linked into a test program, it replaces the program's operator new.
#pragma once

#include <cstdint>

namespace kalo_test {

// The Nth operator new from now on (counting from 1) throws std::bad_alloc;
// 0 disables failing.
void fail_new_at(uint64_t n);
// Whether the failure set has happened.
bool new_failed();

// While one lives, in its thread, operator new does not fail nor count: for
// the test's own bookkeeping (a checking host's records) amid the code that
// is tested.
class NewFailuresHeld {
public:
    NewFailuresHeld();
    ~NewFailuresHeld();
    NewFailuresHeld(const NewFailuresHeld &) = delete;
    NewFailuresHeld &operator=(const NewFailuresHeld &) = delete;
};

}  // namespace kalo_test
