// SPDX-License-Identifier: BSD-2-Clause
// Whole-page encodes in pixels per second: lossless mode, and symbol mode
// over the reference host.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "bench_pages.h"
#include "kalo_jbig2.h"
#include "kalo_jbig2_host.h"

namespace {

// One encoder serves all iterations of a run, so its creation and setup stay outside the timed
// loop. The quality is passed on only in mode 1.
void encode_page(benchmark::State &state, const BenchPage &page, int32_t mode, uint32_t quality) {
    if (page.rows.empty()) {
        state.SkipWithError("page could not be made");
        return;
    }
    kalo_jbig2_encoder *e = kalo_jbig2_host_create_encoder(nullptr);
    kalo_jbig2_enc_set_compression_mode(e, mode);
    if (mode == 1) kalo_jbig2_enc_set_param_quality_factor(e, quality);
    kalo_jbig2_mem_handle out = 0;
    uint32_t size = 0;
    for (auto _ : state) {
        if (kalo_jbig2_enc_img_compress_bw(e, page.height, page.width, page.bytes_per_row, 300, 1, page.rows.data(),
                                           &out, &size) != KALO_JBIG2_OK) {
            // SkipWithError does not leave the loop by itself, hence the break; the cleanup below
            // still runs.
            state.SkipWithError("encode failed");
            break;
        }
        benchmark::DoNotOptimize(size);
    }
    kalo_jbig2_host_free_output(out);
    kalo_jbig2_enc_destroy(e);
    // A rate counter is divided by the measured time, so it takes the pixels of all iterations
    // together: ten passes over a 2479 x 3508 page count 86 963 320.
    state.counters["pixels/s"] = benchmark::Counter(double(page.width) * page.height * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.counters["bytes"] = size;
}

// The static page is made on the first call and kept, since the library may call a benchmark
// function several times while it settles the iteration count. Callers fetch it before their loop,
// so rendering is not timed.
const BenchPage &text_page() {
    static const BenchPage page = rendered_page(KALO_SAMPLE_PAGE_PS);
    return page;
}

const BenchPage &book_page() {
    static const BenchPage page = rendered_page(KALO_BENCH_PAGES "/book_page.ps");
    return page;
}

void BM_LosslessTextPage(benchmark::State &state) { encode_page(state, text_page(), 0, 0); }
void BM_LosslessNoisePage(benchmark::State &state) {
    static const BenchPage page = noise_page(2479, 3508, 0.5);
    encode_page(state, page, 0, 0);
}
void BM_SymbolBookPage(benchmark::State &state) { encode_page(state, book_page(), 1, uint32_t(state.range(0))); }

// Counts for the whole process since its start, so only the difference of two calls is of use.
long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The matcher alone: components, classes and the walks' data, per page.
void BM_MatcherBookPage(benchmark::State &state) {
    const BenchPage &page = book_page();
    if (page.rows.empty()) {
        state.SkipWithError("page could not be made");
        return;
    }
    const kalo_jbig2_matcher_table &m = *kalo_jbig2_host_matcher();
    std::vector<uint8_t> bits;
    // Second argument 1: as an encoder of many pages runs it, its working
    // arrays kept in a workspace; 0: made afresh for every page.
    kalo_jbig2_host_workspace *workspace = state.range(1) != 0 ? kalo_jbig2_host_workspace_create() : nullptr;
    // Page faults per page after the first: what memory made afresh costs.
    bool first = true;
    long faults_before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // process_page takes a writable pointer, so each iteration gets a fresh copy, made with
        // the clock stopped. From the second on the copy reuses the vector's storage.
        bits = page.rows;
        state.ResumeTiming();
        void *instance = m.create_instance(nullptr, workspace, nullptr);
        m.set_quality(instance, uint32_t(state.range(0)));
        m.set_resolution(instance, 150);
        m.process_page(instance, bits.data(), page.height, page.width, page.bytes_per_row);
        uint32_t classes = 0;
        m.class_count(instance, &classes);
        benchmark::DoNotOptimize(classes);
        m.destroy_instance(instance);
        if (first) {
            state.PauseTiming();
            faults_before = minor_faults();
            first = false;
            state.ResumeTiming();
        }
    }
    // The baseline was read at the end of the first iteration, so the divisor is one less: 11
    // iterations give the faults of 10 pages. A single iteration would divide by zero and gets no
    // such counter.
    if (state.iterations() > 1)
        state.counters["faults/page"] = double(minor_faults() - faults_before) / double(state.iterations() - 1);
    kalo_jbig2_host_workspace_destroy(workspace);
    state.counters["pixels/s"] = benchmark::Counter(double(page.width) * page.height * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

BENCHMARK(BM_LosslessTextPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LosslessNoisePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SymbolBookPage)->Arg(255)->Arg(75)->Unit(benchmark::kMillisecond);
// Four runs: quality 255 and 75, each without and with the workspace.
BENCHMARK(BM_MatcherBookPage)->ArgsProduct({{255, 75}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
