// SPDX-License-Identifier: BSD-2-Clause
#include "workspace_pool.h"

namespace kalo_doc {

WorkspacePool::~WorkspacePool() {
    // Destroys only idle workspaces; a lease refers to the pool, so each must end before it.
    for (kalo_jbig2_host_workspace *w : idle_) kalo_jbig2_host_workspace_destroy(w);
}

WorkspacePool::Lease::Lease(WorkspacePool &pool) : pool_(pool), workspace_(nullptr) {
    {
        const std::lock_guard<std::mutex> lock(pool_.mutex_);
        if (!pool_.idle_.empty()) {
            workspace_ = pool_.idle_.back();
            pool_.idle_.pop_back();
        }
    }
    // Runs after the lock is released, so creating a workspace does not hold up other threads.
    if (workspace_ == nullptr) workspace_ = kalo_jbig2_host_workspace_create();
}

WorkspacePool::Lease::~Lease() {
    if (workspace_ == nullptr) return;
    // push_back may throw when the list has to grow, and a destructor must not let that escape.
    try {
        const std::lock_guard<std::mutex> lock(pool_.mutex_);
        pool_.idle_.push_back(workspace_);
        return;
    } catch (...) {
        // No room to keep it: it goes.
    }
    kalo_jbig2_host_workspace_destroy(workspace_);
}

}  // namespace kalo_doc
