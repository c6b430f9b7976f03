#include "failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<uint64_t> fail_at{0};
std::atomic<uint64_t> calls{0};
std::atomic<bool> failed{false};
thread_local int held = 0;

}  // namespace

namespace kalo_test {

void fail_new_at(uint64_t n) {
    fail_at = 0;
    calls = 0;
    failed = false;
    fail_at = n;
}

bool new_failed() { return failed; }

NewFailuresHeld::NewFailuresHeld() { ++held; }
NewFailuresHeld::~NewFailuresHeld() { --held; }

}  // namespace kalo_test

// The array, nothrow and sized forms reach these two.
void *operator new(std::size_t size) {
    if (const uint64_t at = fail_at.load(); at != 0 && held == 0 && ++calls == at) {
        failed = true;
        throw std::bad_alloc();
    }
    if (void *p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
