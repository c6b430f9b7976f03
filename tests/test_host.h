// SPDX-License-Identifier: BSD-2-Clause
// A host memory interface over the C++ heap that checks the library's use of
// it: every call is recorded, handles are never reused, the Nth alloc or
// realloc can be made to fail, and what is still allocated is reported.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kalo_jbig2.h"

namespace kalo_test {

enum class Op { kAlloc, kFree, kRealloc, kLock, kUnlock };

struct HostCall {
    Op op;
    kalo_jbig2_mem_handle handle;  // the handle passed in, or the one returned by alloc
    uint32_t size;
    kalo_jbig2_mem_handle result;
};

class TestHost {
public:
    TestHost() = default;
    TestHost(const TestHost &) = delete;
    TestHost &operator=(const TestHost &) = delete;

    // Makes the Nth alloc-or-realloc from now on (counting from 1) return 0; 0
    // disables failing.
    void fail_at(uint64_t n) { fail_at_ = n, growth_calls_ = 0; }
    uint64_t growth_calls() const { return growth_calls_; }
    // A failed realloc releases the old block (the default, which the library
    // asks of every host), or keeps it as C realloc does. A kept block is
    // forgotten by the library: touching it again is a violation, and the
    // host reclaims it with reclaim_kept_blocks().
    void keep_block_on_failed_resize(bool keep) { keep_on_failed_resize_ = keep; }
    // Allocations and resizes above `bytes` fail, as on a host with that
    // much memory; 0 (the default) sets no limit.
    void limit_block_size(uint32_t bytes) { block_limit_ = bytes; }
    size_t reclaim_kept_blocks();
    uint64_t failures() const { return failures_; }

    // Live blocks other than `except`.
    std::vector<kalo_jbig2_mem_handle> live_blocks(kalo_jbig2_mem_handle except = 0) const;
    bool is_live(kalo_jbig2_mem_handle handle) const { return blocks_.count(handle) != 0; }
    uint32_t block_size(kalo_jbig2_mem_handle handle) const;
    bool is_locked(kalo_jbig2_mem_handle handle) const;
    const uint8_t *block_data(kalo_jbig2_mem_handle handle) const;
    std::vector<uint8_t> block_bytes(kalo_jbig2_mem_handle handle, uint32_t size) const;

    // Violations of the memory contract seen so far, one line each.
    const std::vector<std::string> &violations() const { return violations_; }
    const std::vector<HostCall> &calls() const { return calls_; }
    void clear_calls() { calls_.clear(); }

    // Frees a block on the host's side, as a program does with its output.
    void release(kalo_jbig2_mem_handle handle);

    kalo_jbig2_encoder *create_encoder(const kalo_jbig2_matcher_table *matcher = nullptr, void *arg1 = nullptr,
                                       void *arg2 = nullptr, void *arg3 = nullptr);

    static kalo_jbig2_mem_handle alloc_cb(void *context, uint32_t size);
    static void free_cb(void *context, kalo_jbig2_mem_handle handle);
    static kalo_jbig2_mem_handle realloc_cb(void *context, kalo_jbig2_mem_handle handle, uint32_t size);
    static void *lock_cb(void *context, kalo_jbig2_mem_handle handle);
    static void unlock_cb(void *context, kalo_jbig2_mem_handle handle);

private:
    struct Block {
        std::unique_ptr<uint8_t[]> data;
        uint32_t size;
        int locks;
    };

    bool should_fail(uint32_t size);
    Block *find(kalo_jbig2_mem_handle handle, const char *op);
    kalo_jbig2_mem_handle add_block(uint32_t size);

    std::map<kalo_jbig2_mem_handle, Block> blocks_;
    std::vector<HostCall> calls_;
    std::vector<std::string> violations_;
    kalo_jbig2_mem_handle next_handle_ = 0x1000;
    std::vector<kalo_jbig2_mem_handle> kept_;
    bool keep_on_failed_resize_ = false;
    uint32_t block_limit_ = 0;
    uint64_t fail_at_ = 0;
    uint64_t growth_calls_ = 0;
    uint64_t failures_ = 0;
};

}  // namespace kalo_test
