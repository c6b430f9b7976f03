// SPDX-License-Identifier: BSD-2-Clause
// Decoded images analysed for one document by a pool of threads, added to
// the document in the order given. The images are decoded by the caller
// (qpdf is one thread's); the analysis, the slow part, runs beside it. At
// most two images per worker, and no more samples than a budget, wait at
// once (one always may).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kalo_jbig2_document.h"

namespace kalo_tool {

class ImageAnalysis {
public:
    ImageAnalysis(kalo_jbig2_document *doc, size_t workers, uint64_t budget);
    ~ImageAnalysis();  // the workers joined, what is pending dropped
    ImageAnalysis(const ImageAnalysis &) = delete;
    ImageAnalysis &operator=(const ImageAnalysis &) = delete;

    // Hands on an image (rows of (width + 7) / 8 bytes, 1 = black when
    // `black_is_one`), waiting first for room. False where an image added
    // meanwhile failed: out of memory (the document's own failure, which
    // takes no more pages), or refused by the encoder (`refused` then
    // names it, by its order from 0, and the rest go on).
    bool add(uint32_t width, uint32_t height, bool black_is_one, std::vector<uint8_t> rows);
    // Waits for every image; false as add() is.
    bool finish();
    // Images refused by the encoder (an empty page, say), by order.
    const std::vector<size_t> &refused() const { return refused_; }

    // kalo_jbig2_doc_finish over the document's `pages`, its pages coded
    // in `workers` threads. False out of memory.
    static bool finish_document(kalo_jbig2_document *doc, uint32_t pages, size_t workers);

private:
    struct Job {
        uint32_t width = 0, height = 0;
        bool black_is_one = false;
        std::vector<uint8_t> rows;
        kalo_jbig2_doc_page *page = nullptr;
        kalo_jbig2_result rc = KALO_JBIG2_OK;
        bool done = false;
    };
    void work();
    // Adds the oldest image once analysed; false on out of memory.
    bool take_oldest(std::unique_lock<std::mutex> &lock);

    kalo_jbig2_document *doc_;
    size_t most_;
    uint64_t budget_;
    uint64_t waiting_bytes_ = 0;
    size_t order_ = 0;  // of the next image to go into the document
    bool failed_ = false;
    bool closing_ = false;
    std::mutex mutex_;
    std::condition_variable ready_, done_;
    std::deque<std::shared_ptr<Job>> todo_, window_;
    std::vector<std::thread> pool_;
    std::vector<size_t> refused_;
};

}  // namespace kalo_tool
