// SPDX-License-Identifier: BSD-2-Clause
// A group's families, planned by the threads that code its pages: each
// takes runs of the group's shapes to plan until none is left, and the one
// that finishes the last run joins them and decides the group, while the
// others wait for it (or go on to other work). The library starts no thread; the caller's threads
// (kalo_jbig2_doc_finish_page) share the work, and one thread does it all.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "../common/core_seam.h"
#include "../families/group_families.h"

namespace kalo_doc {

class SharedPlanning {
public:
    // The group's shapes; nothing split nor planned yet.
    explicit SharedPlanning(std::vector<const Glyph *> shapes);
    SharedPlanning(const SharedPlanning &) = delete;
    SharedPlanning &operator=(const SharedPlanning &) = delete;

    // Plans runs until none is left, and once every run is planned, the
    // families joined are handed to `decide` (by one thread, once); returns
    // when the group is decided: 0, or the failure of any thread's part.
    ResultCode take_part(const std::function<void(GroupFamilies &&)> &decide);
    // The same without waiting: returns once no run is left to take,
    // `*decided` whether the group is decided by then (by this thread or
    // another); the failure, where it is.
    ResultCode help(const std::function<void(GroupFamilies &&)> &decide, bool *decided);

private:
    void split();
    void plan_runs(const std::function<void(GroupFamilies &&)> &decide);

    std::vector<const Glyph *> shapes_;
    std::once_flag split_;
    std::vector<std::vector<uint32_t>> runs_;  // once split
    std::vector<RefinementPlan> plans_;        // by run; never grows, for the majorities bases point into
    std::atomic<size_t> next_{0};
    std::mutex mutex_;
    std::condition_variable decided_cv_;
    size_t planned_ = 0;  // runs planned, under mutex_
    bool decided_ = false;
    ResultCode failed_ = 0;
};

}  // namespace kalo_doc
