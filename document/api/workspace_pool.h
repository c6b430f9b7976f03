// SPDX-License-Identifier: BSD-2-Clause
// Matcher workspaces lent to the pages being analysed, one page at a time
// each, and kept for the next: a worker's pages after its first find their
// working memory ready instead of asking the system for it again.
#pragma once

#include <mutex>
#include <vector>

#include "kalo_jbig2_host.h"

namespace kalo_doc {

class WorkspacePool {
public:
    WorkspacePool() = default;
    WorkspacePool(const WorkspacePool &) = delete;
    WorkspacePool &operator=(const WorkspacePool &) = delete;
    ~WorkspacePool();

    // A workspace for one page, returned when the lease ends; null when none
    // can be made (the page then works with arrays of its own). Safe in
    // several threads at once.
    class Lease {
    public:
        explicit Lease(WorkspacePool &pool);
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        ~Lease();
        kalo_jbig2_host_workspace *get() const { return workspace_; }

    private:
        WorkspacePool &pool_;
        kalo_jbig2_host_workspace *workspace_;
    };

private:
    std::mutex mutex_;
    std::vector<kalo_jbig2_host_workspace *> idle_;
};

}  // namespace kalo_doc
