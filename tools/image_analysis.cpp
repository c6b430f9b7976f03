// SPDX-License-Identifier: BSD-2-Clause
#include "image_analysis.h"

#include <atomic>
#include <exception>
#include <new>

#include "signal_cleanup.h"

namespace kalo_tool {

// The window limit counts at least one worker: 4 workers allow 8 images, and 0 workers still allow
// 2.
ImageAnalysis::ImageAnalysis(kalo_jbig2_document *doc, size_t workers, uint64_t budget)
    : doc_(doc), most_(2 * (workers != 0 ? workers : 1)), budget_(budget) {
    pool_.reserve(workers);
    try {
        const SignalsHeld held;  // for the threads' lives
        for (size_t k = 0; k < workers; ++k) pool_.emplace_back([this] { work(); });
    } catch (const std::exception &) {
        // fewer threads; with none, add() analyses in the caller's
    }
}

// Clearing the queue under the lock means a worker finishes at most the image it already holds.
// The joins must precede the page frees, since a running worker still writes its result into a job
// in the window.
ImageAnalysis::~ImageAnalysis() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        todo_.clear();
    }
    ready_.notify_all();
    for (std::thread &thread : pool_) thread.join();
    for (const std::shared_ptr<Job> &job : window_) kalo_jbig2_doc_page_free(job->page);
}

void ImageAnalysis::work() {
    while (true) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ready_.wait(lock, [&] { return closing_ || !todo_.empty(); });
            // The destructor empties the queue when it sets closing_, so an empty queue after the
            // wait means it is time to exit.
            if (todo_.empty()) return;
            job = std::move(todo_.front());
            todo_.pop_front();
        }
        kalo_jbig2_doc_page *page = nullptr;
        const kalo_jbig2_result rc =
            kalo_jbig2_doc_analyse_page(doc_, job->width, job->height, (job->width + 7) / 8,
                                        job->black_is_one ? 1 : 0, job->rows.data(), 0, 0, &page);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job->page = page;
            job->rc = rc;
            // The samples are released as soon as they are analysed, but waiting_bytes_ keeps
            // counting them until take_oldest() removes the job.
            job->rows = {};
            job->done = true;
        }
        done_.notify_all();
    }
}

// Called with the lock held and a non-empty window. Workers may finish out of order, but waiting
// on the front job alone keeps the document in input order.
bool ImageAnalysis::take_oldest(std::unique_lock<std::mutex> &lock) {
    std::shared_ptr<Job> job = window_.front();
    done_.wait(lock, [&] { return job->done; });
    window_.pop_front();
    // Must mirror the sum in add(): 100 pixels by 50 rows is 13 * 50 = 650 bytes.
    waiting_bytes_ -= uint64_t{(job->width + 7) / 8} * job->height;
    const size_t order = order_++;
    if (job->rc == KALO_JBIG2_ERR_MEMORY) return false;
    if (job->rc != KALO_JBIG2_OK) {
        refused_.push_back(order);
        return true;
    }
    // The document takes the page over, on failure as well.
    return kalo_jbig2_doc_add_analysed_page(doc_, job->page) == KALO_JBIG2_OK;
}

bool ImageAnalysis::add(uint32_t width, uint32_t height, bool black_is_one, std::vector<uint8_t> rows) {
    auto job = std::make_shared<Job>();
    job->width = width;
    job->height = height;
    job->black_is_one = black_is_one;
    job->rows = std::move(rows);
    const uint64_t bytes = uint64_t{(width + 7) / 8} * height;
    std::unique_lock<std::mutex> lock(mutex_);
    // Testing waiting_bytes_ > budget_ first keeps the unsigned subtraction from wrapping. With a
    // budget of 1000 and 700 waiting, an image of 400 exceeds the remaining 300, so the oldest is
    // taken first. An empty window ends the loop, which lets a single image larger than the budget
    // through.
    while (!failed_ && !window_.empty() &&
           (window_.size() >= most_ || waiting_bytes_ > budget_ || bytes > budget_ - waiting_bytes_))
        if (!take_oldest(lock)) failed_ = true;
    if (failed_) return false;
    window_.push_back(job);
    waiting_bytes_ += bytes;
    if (pool_.empty()) {  // no thread: analysed here
        lock.unlock();
        kalo_jbig2_doc_page *page = nullptr;
        job->rc = kalo_jbig2_doc_analyse_page(doc_, width, height, (width + 7) / 8, black_is_one ? 1 : 0,
                                              job->rows.data(), 0, 0, &page);
        lock.lock();
        job->page = page;
        job->done = true;
        return true;
    }
    todo_.push_back(job);
    lock.unlock();
    ready_.notify_one();
    return true;
}

// failed_ is sticky, so after a failure this returns false without waiting for the remaining jobs.
bool ImageAnalysis::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!failed_ && !window_.empty())
        if (!take_oldest(lock)) failed_ = true;
    return !failed_;
}

bool ImageAnalysis::finish_document(kalo_jbig2_document *doc, uint32_t pages, size_t workers) {
    if (kalo_jbig2_doc_begin_finish(doc) != KALO_JBIG2_OK) return false;
    std::atomic<uint32_t> next{0};
    std::atomic<bool> ok{true};
    auto code = [&] {
        // The shared counter hands each page index to exactly one thread; with 3 pages, whichever
        // thread draws 3 or more stops.
        for (uint32_t k = next++; k < pages; k = next++)
            if (kalo_jbig2_doc_finish_page(doc, k) != KALO_JBIG2_OK) ok = false;
    };
    std::vector<std::thread> pool;
    try {
        const SignalsHeld held;
        // Starts at 1 because the calling thread also runs the loop: 4 workers and 2 pages start
        // one extra thread.
        for (size_t k = 1; k < workers && k < pages; ++k) pool.emplace_back(code);
    } catch (const std::exception &) {
        // fewer threads: the others and this one do the work
    }
    code();
    for (std::thread &thread : pool) thread.join();
    // Reached only after the joins, so no page is still being coded; a failed page skips the end
    // call.
    return ok && kalo_jbig2_doc_end_finish(doc) == KALO_JBIG2_OK;
}

}  // namespace kalo_tool
