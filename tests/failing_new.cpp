// SPDX-License-Identifier: BSD-2-Clause
#include "failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Replaces the program's operator new and delete with malloc and free, and makes one chosen
// allocation throw. Every form of new ends in the plain one, which counts calls from all threads
// together while a failure is set.
std::atomic<uint64_t> fail_at{0};
std::atomic<uint64_t> calls{0};
std::atomic<bool> failed{false};
// A depth rather than a flag, so holders can nest within a thread.
thread_local int held = 0;

}  // namespace

namespace kalo_test {

void fail_new_at(uint64_t n) {
    // Disarmed first and armed last: a call that loads 0 meanwhile leaves the count alone.
    fail_at = 0;
    calls = 0;
    failed = false;
    fail_at = n;
}

bool new_failed() { return failed; }

NewFailuresHeld::NewFailuresHeld() { ++held; }
NewFailuresHeld::~NewFailuresHeld() { --held; }

}  // namespace kalo_test

// Every form, so that no other allocator (a sanitizer's) pairs with ours.
void *operator new(std::size_t size) {
    // With 3 set, the third counted call throws; the fourth makes the count 4 and goes through.
    if (const uint64_t at = fail_at.load(); at != 0 && held == 0 && ++calls == at) {
        failed = true;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would be taken for exhaustion.
    if (void *p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}

void *operator new[](std::size_t size) { return ::operator new(size); }

void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    try {
        // Through the throwing form, so this call is counted too and a set failure comes back as
        // null.
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept { return ::operator new(size, tag); }

void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
