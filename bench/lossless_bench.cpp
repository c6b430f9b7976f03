// Lossless encode of whole pages, in pixels per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kalo_jbig2.h"

namespace {

// Rows are packed 8 pixels a byte, leftmost in the high bit, 1 = black. Empty rows mark a page
// that could not be made.
struct Page {
    uint32_t width = 0, height = 0, bytes_per_row = 0;
    std::vector<uint8_t> rows;
};

// C-heap memory: handles are addresses.
kalo_jbig2_mem_handle heap_alloc(void *, uint32_t size) {
    // malloc(0) may return null, which as handle 0 would look like a failed allocation; asking for
    // one byte avoids that.
    return reinterpret_cast<uintptr_t>(std::malloc(size != 0 ? size : 1));
}
void heap_free(void *, kalo_jbig2_mem_handle h) { std::free(reinterpret_cast<void *>(h)); }
kalo_jbig2_mem_handle heap_realloc(void *, kalo_jbig2_mem_handle h, uint32_t size) {
    // realloc to size 0 may free the block, so one byte is kept. On failure the result is 0 and
    // the old block is still allocated.
    return reinterpret_cast<uintptr_t>(std::realloc(reinterpret_cast<void *>(h), size != 0 ? size : 1));
}
void *heap_lock(void *, kalo_jbig2_mem_handle h) { return reinterpret_cast<void *>(h); }
void heap_unlock(void *, kalo_jbig2_mem_handle) {}

Page noise_page(uint32_t width, uint32_t height, double density) {
    Page page{width, height, (width + 7) / 8, {}};
    page.rows.assign(size_t{page.bytes_per_row} * height, 0);
    std::mt19937 random(1);
    std::bernoulli_distribution black(density);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (black(random)) page.rows[size_t{y} * page.bytes_per_row + x / 8] |= uint8_t(0x80 >> (x % 8));
    return page;
}

// The bundled text page rendered at 300 dpi by Ghostscript (2479x3508).
Page text_page() {
    const std::string out = "/tmp/kalo-bench-page.pbm";
    const std::string command = std::string("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r300 -sOutputFile=") +
                                out + " " + KALO_SAMPLE_PAGE_PS + " >/dev/null 2>&1";
    Page page;
    // Leaves before opening the file, so a page from an earlier run is not measured after a failed
    // render.
    if (std::system(command.c_str()) != 0) return page;
    FILE *f = std::fopen(out.c_str(), "rb");
    if (f == nullptr) return page;
    // Ghostscript writes a comment line after the magic number.
    if (std::fscanf(f, "P4 ") == 0 && std::fscanf(f, "#%*[^\n] ") >= 0 &&
        std::fscanf(f, "%u %u", &page.width, &page.height) == 2) {
        // Skips exactly one whitespace byte; the raster starts right after it.
        std::fgetc(f);
        page.bytes_per_row = (page.width + 7) / 8;
        page.rows.resize(size_t{page.bytes_per_row} * page.height);
        if (std::fread(page.rows.data(), 1, page.rows.size(), f) != page.rows.size()) page = Page{};
    }
    std::fclose(f);
    return page;
}

void encode_lossless(benchmark::State &state, const Page &page) {
    if (page.rows.empty()) {
        state.SkipWithError("page could not be made");
        return;
    }
    const kalo_jbig2_matcher_table none{};
    kalo_jbig2_encoder *e = kalo_jbig2_enc_create(nullptr, heap_alloc, heap_free, heap_realloc, heap_lock,
                                                  heap_unlock, nullptr, nullptr, nullptr, &none);
    kalo_jbig2_enc_set_compression_mode(e, 0);
    // Passed in again on each iteration and released once after the loop. If nothing was ever
    // stored it is still 0, and free ignores null.
    kalo_jbig2_mem_handle out = 0;
    uint32_t size = 0;
    for (auto _ : state) {
        if (kalo_jbig2_enc_img_compress_bw(e, page.height, page.width, page.bytes_per_row, 300, 1,
                                           page.rows.data(), &out, &size) != KALO_JBIG2_OK) {
            // SkipWithError does not end the loop by itself, hence the break.
            state.SkipWithError("encode failed");
            break;
        }
        benchmark::DoNotOptimize(size);
    }
    heap_free(nullptr, out);
    kalo_jbig2_enc_destroy(e);
    // Multiplying as double keeps the product from wrapping at 32 bits. kIsRate divides by the
    // measured time: 10 iterations of 8,696,332 pixels in 2 s show as about 43.5 million.
    state.counters["pixels/s"] = benchmark::Counter(double(page.width) * page.height * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.counters["bytes"] = size;
}

void BM_LosslessTextPage(benchmark::State &state) {
    // The library may call this function several times while settling the iteration count; static
    // makes Ghostscript run only once, outside the timed loop.
    static const Page page = text_page();
    encode_lossless(state, page);
}
void BM_LosslessNoisePage(benchmark::State &state) {
    static const Page page = noise_page(2479, 3508, 0.5);
    encode_lossless(state, page);
}

BENCHMARK(BM_LosslessTextPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LosslessNoisePage)->Unit(benchmark::kMillisecond);

}  // namespace
