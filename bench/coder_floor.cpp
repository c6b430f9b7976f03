// SPDX-License-Identifier: BSD-2-Clause
// The generic coder against its floor and against JBIG1, per page:
//   floor   the page's decisions (template-0 contexts gathered beforehand,
//           one byte pair a pixel) replayed through mq_encode_bit alone;
//   ours    encode_generic_bitmap over the page's word rows, runs and all;
//   whole   kalo-jbig2 --generic against pbmtojbg, whole processes.
// Times are the fastest of several runs; ratios are ours / floor and
// kalo-jbig2 / pbmtojbg.
//   kalo_coder_floor KALO_JBIG2 [PAGE.pbm ...]   (default: our rendered and
//   generated pages, and ../shared/corpus when it is there)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_pages.h"
#include "coder/generic_coder.h"
#include "coder/mq_encoder.h"
#include "kalo_jbig2_host.h"
#include "pages.h"

namespace {

using Clock = std::chrono::steady_clock;

kalo::HostMemory heap() {
    // The braces fill HostMemory by position: a null first member, the five host callbacks, then
    // three nulls. Reordering its fields means reordering this list.
    return {nullptr,
            kalo_jbig2_host_alloc,
            kalo_jbig2_host_free,
            kalo_jbig2_host_realloc,
            kalo_jbig2_host_lock,
            kalo_jbig2_host_unlock,
            nullptr,
            nullptr,
            nullptr};
}

// One coding step worked out in advance, so that the timed replay touches no pixels.
struct Decision {
    uint16_t context;
    uint8_t bit;
};

// Repacks the byte rows into 32-bit words with the leftmost pixel in the top bit, whatever the
// machine's byte order. Pixel x = 35 is read from byte 4 with a shift of 4 and set in word 1 as
// 0x10000000. Bits past the width stay 0.
std::vector<uint32_t> words_of(const BenchPage &page) {
    const uint32_t words = (page.width + 31) / 32;
    std::vector<uint32_t> rows(size_t{words} * page.height, 0);
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x)
            if (page.rows[size_t{y} * page.bytes_per_row + x / 8] >> (7 - x % 8) & 1)
                rows[size_t{y} * words + x / 32] |= 0x80000000u >> (x % 32);
    return rows;
}

// Template 0 with the nominal adaptive pixels, pixel by pixel.
std::vector<Decision> decisions_of(const BenchPage &page) {
    kalo_test::Bitmap bitmap(page.width, page.height);
    // Row by row, because the two strides come from different types. bitmap.stride() must not
    // exceed bytes_per_row, or the last row would read past the page.
    for (uint32_t y = 0; y < page.height; ++y)
        std::copy_n(page.rows.data() + size_t{y} * page.bytes_per_row, bitmap.stride(),
                    bitmap.rows.data() + size_t{y} * bitmap.stride());
    std::vector<Decision> out;
    // A 2479 x 3508 page gives 8,696,332 decisions, so the space is taken once up front.
    out.reserve(size_t{page.width} * page.height);
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x)
            out.push_back({uint16_t(kalo_test::template0_context(bitmap, x, y)), uint8_t(bitmap.get(x, y) ? 1 : 0)});
    return out;
}

// Keeps the minimum rather than the mean, since other load on the machine can only add time to a
// run. With runs at 0 the starting value 1e30 comes back.
template <typename F>
double fastest_ms(int runs, F &&f) {
    double best = 1e30;
    for (int k = 0; k < runs; ++k) {
        const auto start = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

// The time includes starting the shell and the process as well as file reading and writing. A
// failure is printed to stderr and timing goes on.
double process_ms(const std::string &command) {
    return fastest_ms(5, [&] {
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
            std::fprintf(stderr, "failed: %s\n", command.c_str());
    });
}

void measure(const std::string &name, const BenchPage &page, const std::string &tool, const std::string &pbm) {
    // A page that could not be read costs one table row, not the whole run.
    if (page.rows.empty()) {
        std::printf("%-44s (no page)\n", name.c_str());
        return;
    }
    // Both inputs are prepared before any timer starts, so neither gathering contexts nor
    // repacking words counts.
    const std::vector<Decision> decisions = decisions_of(page);
    const std::vector<uint32_t> words = words_of(page);
    const kalo::HostMemory memory = heap();
    static kalo::MqEncoder coder;  // 64 kB of contexts: not on the stack
    const double floor = fastest_ms(7, [&] {
        kalo::mq_start(coder, memory);
        for (const Decision &d : decisions) kalo::mq_encode_bit(coder, coder.generic_contexts[d.context], d.bit);
        kalo::mq_flush(coder);
        kalo::mq_release(coder);
    });
    // Same start, flush and release as the floor loop, on the same coder. The two times therefore
    // differ by what encode_generic_bitmap spends finding contexts and by what it saves on runs.
    const double ours = fastest_ms(7, [&] {
        kalo::mq_start(coder, memory);
        kalo::encode_generic_bitmap(coder, words.data(), int32_t(page.width), int32_t(page.height));
        kalo::mq_flush(coder);
        kalo::mq_release(coder);
    });
    const double whole = process_ms(tool + " -q -j 1 --generic " + pbm + " -o /tmp/kalo-floor.jb2");
    const double jbig1 = process_ms("pbmtojbg " + pbm + " /tmp/kalo-floor.jbg");
    // An ours / floor of 1.00 would mean that finding the contexts costs nothing; a last ratio
    // below 1 means the tool beat pbmtojbg. The column widths must match the heading printed in
    // main.
    std::printf("%-44s %8.2f %8.2f %6.2f %8.1f %8.1f %6.2f\n", name.c_str(), floor, ours, ours / floor, whole, jbig1,
                whole / jbig1);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kalo_coder_floor KALO_JBIG2 [PAGE.pbm ...]\n");
        return 2;
    }
    const std::string tool = argv[1];
    std::vector<std::pair<std::string, std::string>> files;  // name, path
    for (int k = 2; k < argc; ++k) files.emplace_back(std::filesystem::path(argv[k]).filename(), argv[k]);
    // The default set is built only when no page was named on the command line.
    if (files.empty()) {
        const std::string dir = "/tmp/kalo-floor-pages";
        std::filesystem::create_directories(dir);
        for (const char *ps : {"book_page", "report_page", "book_chapter"}) {
            const std::string out = dir + "/" + ps + ".pbm";
            // The status is not looked at: if no readable file results, read_pbm returns an empty
            // page and measure prints it as (no page).
            std::system(("gs -q -dSAFER -dNOPAUSE -dBATCH -dLastPage=1 -sDEVICE=pbmraw -r300 -sOutputFile=" + out +
                         " " + KALO_BENCH_PAGES + "/" + ps + ".ps >/dev/null 2>&1")
                            .c_str());
            files.emplace_back(std::string(ps) + " (rendered)", out);
        }
        const std::string inverted = dir + "/book_page_inverted.pbm";
        // Needs book_page.pbm from the loop above, so it has to come after it.
        std::system(("pnminvert " + dir + "/book_page.pbm > " + inverted).c_str());
        files.emplace_back("book_page inverted (mostly black)", inverted);
        for (double density : {0.05, 0.5, 0.75}) {
            // 2479 is no multiple of 8 or 32: the last byte of a row holds 7 pixels and the last
            // word 15, so partial units are coded too.
            const BenchPage noise = noise_page(2479, 3508, density);
            const std::string out = dir + "/noise-" + std::to_string(int(density * 100)) + ".pbm";
            if (FILE *f = std::fopen(out.c_str(), "wb")) {
                // One newline after the height, matching the single byte read_pbm skips. There is
                // no comment line, which read_pbm accepts as well.
                std::fprintf(f, "P4\n%u %u\n", noise.width, noise.height);
                std::fwrite(noise.rows.data(), 1, noise.rows.size(), f);
                std::fclose(f);
            }
            files.emplace_back("noise " + std::to_string(int(density * 100)) + "% black (generated)", out);
        }
        const std::filesystem::path corpus = std::filesystem::path(KALO_BENCH_PAGES) / "../../../shared/corpus";
        if (std::filesystem::is_directory(corpus))
            for (const auto &entry : std::filesystem::directory_iterator(corpus))
                if (entry.path().extension() == ".pbm") files.emplace_back(entry.path().filename(), entry.path());
    }
    std::printf("%-44s %8s %8s %6s %8s %8s %6s\n", "page", "floor ms", "ours ms", "ratio", "tool ms", "jbig1 ms",
                "ratio");
    for (const auto &[name, path] : files) measure(name, read_pbm(path), tool, path);
    return 0;
}
