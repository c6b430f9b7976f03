// SPDX-License-Identifier: BSD-2-Clause
// Separate encoders share nothing: eight threads, each with its own encoder
// over the reference host, encode pages in every mode and output at once and
// must give exactly the bytes one thread gives. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kalo_jbig2.h"
#include "kalo_jbig2_host.h"
#include "pages.h"

namespace {

using kalo_test::Bitmap;

// Runs a fixed list of page, mode, quality and output combinations on one thread to get reference
// bytes, then repeats the list on eight threads at once and compares. Each run_job call creates
// and destroys its own encoder, and the threads share only the pages, jobs and reference bytes,
// which they just read. A failed call returns an empty vector, which can never equal a reference
// because those are checked to be non-empty first.
struct Job {
    const Bitmap *page;
    int32_t mode;      // 0 lossless, 1 symbol mode
    uint32_t quality;  // symbol mode
    int32_t output;    // 0 file, 1 embedded, 2 PDF
};

std::vector<uint8_t> run_job(const Job &job, const std::string &pdf_path) {
    kalo_jbig2_encoder *e = kalo_jbig2_host_create_encoder(nullptr);
    if (e == nullptr) return {};
    kalo_jbig2_enc_set_compression_mode(e, job.mode);
    if (job.mode == 1) kalo_jbig2_enc_set_param_quality_factor(e, job.quality);
    std::vector<uint8_t> bytes;
    const Bitmap &p = *job.page;
    // PDF output goes through a file that is read back, so calls running at the same time need
    // different paths.
    if (job.output == 2) {
        if (kalo_jbig2_enc_img_compress_bw_to_pdf(e, p.height, p.width, p.stride(), 300, 1, p.rows.data(),
                                                  pdf_path.c_str()) == KALO_JBIG2_OK)
            bytes = kalo_test::read_file(pdf_path);
    } else {
        kalo_jbig2_enc_set_output_mode(e, job.output);
        kalo_jbig2_mem_handle out = 0;
        uint32_t size = 0;
        if (kalo_jbig2_enc_img_compress_bw(e, p.height, p.width, p.stride(), 300, 1, p.rows.data(), &out, &size) ==
            KALO_JBIG2_OK) {
            const uint8_t *b = kalo_jbig2_host_output_bytes(out);
            // Copied here because the output block is freed below.
            bytes.assign(b, b + size);
        }
        kalo_jbig2_host_free_output(out);
    }
    kalo_jbig2_enc_destroy(e);
    return bytes;
}

TEST(Threads, EightEncodersAtOnceGiveTheBytesOfOne) {
    const std::vector<Bitmap> pages = {kalo_test::glyph_page(900, 700, 3), kalo_test::noise_page(600, 400, 0.3, 2),
                                       kalo_test::glyph_page(333, 250, 11)};
    std::vector<Job> jobs;
    // Jobs point into pages, which must outlive them. Each page gives 2 lossless and 3 * 3 symbol
    // jobs, 33 in all.
    for (const Bitmap &page : pages) {
        for (int32_t output : {0, 1}) jobs.push_back({&page, 0, 0, output});
        for (uint32_t quality : {255u, 75u, 0u})
            for (int32_t output : {0, 1, 2}) jobs.push_back({&page, 1, quality, output});
    }
    const std::string dir = kalo_test::temp_dir();
    std::vector<std::vector<uint8_t>> expected;
    for (const Job &job : jobs) {
        expected.push_back(run_job(job, dir + "/single.pdf"));
        ASSERT_FALSE(expected.back().empty());
    }

    constexpr size_t kThreads = 8;
    // Sized before the threads start, so each one appends to its own slot without a lock.
    std::vector<std::vector<size_t>> mismatches(kThreads);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string pdf = dir + "/thread" + std::to_string(t) + ".pdf";
            // Each thread starts at another job, so that different modes overlap.
            for (size_t k = 0; k < jobs.size(); ++k) {
                // Every thread covers all 33 jobs, from a different start: thread 1 begins at job
                // 5 and thread 7 at 35 % 33 = 2.
                const size_t j = (k + t * 5) % jobs.size();
                if (run_job(jobs[j], pdf) != expected[j]) mismatches[t].push_back(j);
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    // Read only after the joins. The message, and with it front(), is evaluated only when the list
    // is not empty.
    for (size_t t = 0; t < kThreads; ++t)
        EXPECT_TRUE(mismatches[t].empty()) << "thread " << t << " job " << mismatches[t].front();
}

}  // namespace
