// SPDX-License-Identifier: BSD-2-Clause
// Encoders in threads: N threads, each with an encoder of its own over the
// reference host, each encoding the same pages over and over; pages per
// second against one thread. Lossless generic, symbol mode at 255 and at 75.
//   kalo_thread_scaling [PAGES_PER_THREAD]   (default 24)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench_pages.h"
#include "kalo_jbig2.h"
#include "kalo_jbig2_host.h"

namespace {

using Clock = std::chrono::steady_clock;

void encode_pages(const std::vector<BenchPage> &pages, int32_t mode, uint32_t quality, int count) {
    // A workspace per thread, as every worker of many pages keeps one.
    kalo_jbig2_host_workspace *workspace = kalo_jbig2_host_workspace_create();
    kalo_jbig2_encoder *e =
        kalo_jbig2_enc_create(nullptr, kalo_jbig2_host_alloc, kalo_jbig2_host_free, kalo_jbig2_host_realloc,
                              kalo_jbig2_host_lock, kalo_jbig2_host_unlock, nullptr, workspace, nullptr,
                              kalo_jbig2_host_matcher());
    kalo_jbig2_enc_set_compression_mode(e, mode);
    if (mode == 1) kalo_jbig2_enc_set_param_quality_factor(e, quality);
    for (int k = 0; k < count; ++k) {
        const BenchPage &p = pages[size_t(k) % pages.size()];
        kalo_jbig2_mem_handle out = 0;
        uint32_t size = 0;
        if (kalo_jbig2_enc_img_compress_bw(e, p.height, p.width, p.bytes_per_row, 300, 1, p.rows.data(), &out,
                                           &size) != KALO_JBIG2_OK)
            std::fprintf(stderr, "encode failed\n");
        kalo_jbig2_host_free_output(out);
    }
    kalo_jbig2_enc_destroy(e);
    kalo_jbig2_host_workspace_destroy(workspace);
}

// Pages per second with `threads` threads, the best of three runs.
double rate(const std::vector<BenchPage> &pages, int32_t mode, uint32_t quality, int threads, int per_thread) {
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back(encode_pages, std::cref(pages), mode, quality, per_thread);
        for (std::thread &thread : pool) thread.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::max(best, threads * per_thread / seconds);
    }
    return best;
}

}  // namespace

int main(int argc, char **argv) {
    const int per_thread = argc > 1 ? std::atoi(argv[1]) : 24;
    std::vector<BenchPage> pages;
    for (const char *ps :
         {KALO_SAMPLE_PAGE_PS, KALO_BENCH_PAGES "/book_page.ps", KALO_BENCH_PAGES "/report_page.ps"}) {
        BenchPage page = rendered_page(ps);
        if (!page.rows.empty()) pages.push_back(std::move(page));
    }
    if (pages.empty()) {
        std::fprintf(stderr, "no pages: Ghostscript is needed\n");
        return 1;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    std::printf("%-14s %8s %10s %9s %11s\n", "mode", "threads", "pages/s", "speed-up", "per-thread");
    struct Mode {
        const char *name;
        int32_t mode;
        uint32_t quality;
    };
    for (const Mode m : {Mode{"generic", 0, 0}, Mode{"symbol 255", 1, 255}, Mode{"symbol 75", 1, 75}}) {
        const double one = rate(pages, m.mode, m.quality, 1, per_thread);
        for (int n : {1, 2, 4, 7, 8}) {
            if (unsigned(n) > cores) break;
            const double r = n == 1 ? one : rate(pages, m.mode, m.quality, n, per_thread);
            std::printf("%-14s %8d %10.1f %9.2f %11.2f\n", m.name, n, r, r / one, r / one / n);
        }
    }
    return 0;
}
