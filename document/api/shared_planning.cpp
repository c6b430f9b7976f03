// SPDX-License-Identifier: BSD-2-Clause
#include "shared_planning.h"

#include <mutex>
#include <new>

namespace kalo_doc {

SharedPlanning::SharedPlanning(std::vector<const Glyph *> shapes) : shapes_(std::move(shapes)) {}

// The split, by the first thread to plan: not by the one that decides the
// group, which has pages to add. Out of memory, no run is left and the
// group fails.
void SharedPlanning::split() {
    std::call_once(split_, [this] {
        try {
            runs_ = family_runs(shapes_);
            plans_.resize(runs_.size());
        } catch (...) {
            runs_.clear();
            plans_.clear();
            const std::lock_guard<std::mutex> lock(mutex_);
            failed_ = kalo::kNoMemory;
        }
    });
}

ResultCode SharedPlanning::take_part(const std::function<void(GroupFamilies &&)> &decide) {
    plan_runs(decide);
    std::unique_lock<std::mutex> lock(mutex_);
    decided_cv_.wait(lock, [this] { return decided_; });
    return failed_;
}

ResultCode SharedPlanning::help(const std::function<void(GroupFamilies &&)> &decide, bool *decided) {
    plan_runs(decide);
    const std::lock_guard<std::mutex> lock(mutex_);
    *decided = decided_;
    return decided_ ? failed_ : kalo::kOk;
}

void SharedPlanning::plan_runs(const std::function<void(GroupFamilies &&)> &decide) {
    split();
    bool last = false;
    for (size_t r = next_++; r < runs_.size(); r = next_++) {
        ResultCode failed = kalo::kOk;
        try {
            plans_[r] = plan_run(shapes_, runs_[r]);
        } catch (...) {  // out of memory: the group fails, and no thread waits on
            failed = kalo::kNoMemory;
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        if (failed != kalo::kOk) failed_ = failed;
        last = ++planned_ == runs_.size();
    }
    // No run at all (no shape): the first thread here decides.
    if (runs_.empty()) {
        const std::lock_guard<std::mutex> lock(mutex_);
        last = planned_++ == 0;
    }
    if (!last) return;
    ResultCode failed = kalo::kOk;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        failed = failed_;
    }
    if (failed == kalo::kOk) {
        try {
            decide(join_runs(shapes_, runs_, std::move(plans_)));
        } catch (...) {
            failed = kalo::kNoMemory;
        }
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    if (failed != kalo::kOk) failed_ = failed;
    decided_ = true;
    decided_cv_.notify_all();
}

}  // namespace kalo_doc
