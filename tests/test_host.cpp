// SPDX-License-Identifier: BSD-2-Clause
#include "test_host.h"

#include <algorithm>
#include <cstring>

namespace kalo_test {

namespace {

// Implements the memory callbacks given to the encoder, with every block kept in a map from handle
// to heap data, size and lock count. Each callback turns its context back into the TestHost
// through this function and logs the call; those that take a handle look it up with find, which
// records a violation when the handle is not usable. Alloc and realloc first ask should_fail, so
// tests can force failures. The query methods read the same map without logging anything.
TestHost &host(void *context) { return *static_cast<TestHost *>(context); }

// Stands in when create_encoder gets no matcher. Its static lifetime keeps the pointer valid for
// as long as an encoder lives.
const kalo_jbig2_matcher_table kEmptyMatcher{};

// Fresh blocks are filled with this, never zero, so that the library must
// clear what it reads.
constexpr uint8_t kPoison = 0xA5;

}  // namespace

bool TestHost::should_fail(uint32_t size) {
    // Counted before the comparison, so fail_at(1) hits the very next request; the count then
    // moves past it and later requests succeed again. A size equal to the block limit still
    // passes.
    ++growth_calls_;
    if ((fail_at_ != 0 && growth_calls_ == fail_at_) || (block_limit_ != 0 && size > block_limit_)) {
        ++failures_;
        return true;
    }
    return false;
}

TestHost::Block *TestHost::find(kalo_jbig2_mem_handle handle, const char *op) {
    // Kept blocks are still in blocks_, so this check must come first or the lookup below would
    // accept them.
    if (std::find(kept_.begin(), kept_.end(), handle) != kept_.end()) {
        violations_.push_back(std::string(op) + " on a block whose resize failed " + std::to_string(handle));
        return nullptr;
    }
    auto it = blocks_.find(handle);
    if (it == blocks_.end()) {
        violations_.push_back(std::string(op) + " on unknown or freed handle " + std::to_string(handle));
        return nullptr;
    }
    return &it->second;
}

size_t TestHost::reclaim_kept_blocks() {
    const size_t n = kept_.size();
    for (const kalo_jbig2_mem_handle handle : kept_) blocks_.erase(handle);
    kept_.clear();
    return n;
}

kalo_jbig2_mem_handle TestHost::add_block(uint32_t size) {
    // A zero size still gets one byte of storage, while the recorded size stays 0.
    Block block{std::make_unique<uint8_t[]>(size != 0 ? size : 1), size, 0};
    std::memset(block.data.get(), kPoison, size);
    const kalo_jbig2_mem_handle handle = next_handle_;
    // Handles run 0x1000, 0x1010 and so on, leaving 0 free to mean failure.
    next_handle_ += 0x10;
    blocks_.emplace(handle, std::move(block));
    return handle;
}

kalo_jbig2_mem_handle TestHost::alloc_cb(void *context, uint32_t size) {
    TestHost &h = host(context);
    kalo_jbig2_mem_handle result = h.should_fail(size) ? 0 : h.add_block(size);
    h.calls_.push_back({Op::kAlloc, result, size, result});
    return result;
}

void TestHost::free_cb(void *context, kalo_jbig2_mem_handle handle) {
    TestHost &h = host(context);
    h.calls_.push_back({Op::kFree, handle, 0, 0});
    if (h.find(handle, "free") != nullptr) h.blocks_.erase(handle);
}

// Always moves the block to a new handle, so a stale handle is caught.
kalo_jbig2_mem_handle TestHost::realloc_cb(void *context, kalo_jbig2_mem_handle handle, uint32_t size) {
    TestHost &h = host(context);
    Block *block = h.find(handle, "realloc");
    kalo_jbig2_mem_handle result = 0;
    if (block != nullptr) {
        // Only recorded: the resize still goes ahead, so a test sees the violation and not a
        // changed result.
        if (block->locks != 0) h.violations_.push_back("realloc on a locked block " + std::to_string(handle));
        if (!h.should_fail(size)) {
            result = h.add_block(size);
            Block &old = h.blocks_.at(handle);
            // Copies the smaller of the two sizes: growing from 8 to 12 keeps 8 bytes and leaves 4
            // of poison. The old block is erased only after the copy, and adding to a map leaves
            // references to its other entries valid.
            std::memcpy(h.blocks_.at(result).data.get(), old.data.get(), old.size < size ? old.size : size);
            h.blocks_.erase(handle);
        } else if (h.keep_on_failed_resize_) {
            h.kept_.push_back(handle);
        } else {
            // Released, so that a library still holding the handle is caught.
            h.blocks_.erase(handle);
        }
    }
    h.calls_.push_back({Op::kRealloc, handle, size, result});
    return result;
}

void *TestHost::lock_cb(void *context, kalo_jbig2_mem_handle handle) {
    TestHost &h = host(context);
    h.calls_.push_back({Op::kLock, handle, 0, 0});
    Block *block = h.find(handle, "lock");
    if (block == nullptr) return nullptr;
    ++block->locks;
    return block->data.get();
}

void TestHost::unlock_cb(void *context, kalo_jbig2_mem_handle handle) {
    TestHost &h = host(context);
    h.calls_.push_back({Op::kUnlock, handle, 0, 0});
    Block *block = h.find(handle, "unlock");
    if (block == nullptr) return;
    if (block->locks == 0) {
        h.violations_.push_back("unlock of an unlocked block " + std::to_string(handle));
    } else {
        --block->locks;
    }
}

// Includes blocks kept after a failed resize until they are reclaimed. The default of 0 excludes
// nothing, as no block has that handle.
std::vector<kalo_jbig2_mem_handle> TestHost::live_blocks(kalo_jbig2_mem_handle except) const {
    std::vector<kalo_jbig2_mem_handle> live;
    for (const auto &[handle, block] : blocks_) {
        if (handle != except) live.push_back(handle);
    }
    return live;
}

uint32_t TestHost::block_size(kalo_jbig2_mem_handle handle) const {
    auto it = blocks_.find(handle);
    return it == blocks_.end() ? 0 : it->second.size;
}

bool TestHost::is_locked(kalo_jbig2_mem_handle handle) const {
    auto it = blocks_.find(handle);
    return it != blocks_.end() && it->second.locks != 0;
}

const uint8_t *TestHost::block_data(kalo_jbig2_mem_handle handle) const {
    auto it = blocks_.find(handle);
    return it == blocks_.end() ? nullptr : it->second.data.get();
}

// An unknown handle or a size beyond the block gives an empty vector, so callers check the length
// before indexing.
std::vector<uint8_t> TestHost::block_bytes(kalo_jbig2_mem_handle handle, uint32_t size) const {
    const uint8_t *p = block_data(handle);
    if (p == nullptr || size > block_size(handle)) return {};
    return std::vector<uint8_t>(p, p + size);
}

// Neither logged nor checked, so the host's own cleanup does not show up as a library call;
// unknown handles are ignored.
void TestHost::release(kalo_jbig2_mem_handle handle) {
    if (handle != 0) blocks_.erase(handle);
}

kalo_jbig2_encoder *TestHost::create_encoder(const kalo_jbig2_matcher_table *matcher, void *arg1, void *arg2,
                                             void *arg3) {
    // Passes this as the callback context, so the host must stay alive and in place as long as the
    // encoder uses it.
    return kalo_jbig2_enc_create(this, alloc_cb, free_cb, realloc_cb, lock_cb, unlock_cb, arg1, arg2, arg3,
                                 matcher != nullptr ? matcher : &kEmptyMatcher);
}

}  // namespace kalo_test
