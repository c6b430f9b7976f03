// SPDX-License-Identifier: BSD-2-Clause
// The stack an encode call needs, as the public headers state it: every
// kind of encode of the one-page library and of the document encoder runs
// on a thread with only that much stack (a guard page below it), and the
// deepest byte it touched is printed, for the headers' figures.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "kalo_jbig2_document.h"
#include "kalo_jbig2_host.h"
#include "pages.h"

namespace {

using kalo_test::Bitmap;

// The figures of kalo_jbig2.h and kalo_jbig2_document.h.
constexpr size_t kOnePageStack = 256 * 1024;
constexpr size_t kDocumentStack = 512 * 1024;
constexpr uint8_t kPaint = 0xA5;

struct Job {
    const std::function<void()> *run;
};

void *run_job(void *arg) {
    (*static_cast<Job *>(arg)->run)();
    return nullptr;
}

// Runs `job` on a painted stack of `bytes` above a guard page; the bytes of
// it that the job wrote (the thread's own record at its top included).
size_t stack_used(size_t bytes, const std::function<void()> &job) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void *map = mmap(nullptr, bytes + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return SIZE_MAX;
    uint8_t *const base = static_cast<uint8_t *>(map);
    mprotect(base, page, PROT_NONE);
    uint8_t *const stack = base + page;
    std::memset(stack, kPaint, bytes);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, bytes);
    Job arg{&job};
    pthread_t thread;
    size_t used = SIZE_MAX;
    if (pthread_create(&thread, &attr, run_job, &arg) == 0) {
        pthread_join(thread, nullptr);
        size_t untouched = 0;
        while (untouched < bytes && stack[untouched] == kPaint) ++untouched;
        used = bytes - untouched;
    }
    pthread_attr_destroy(&attr);
    munmap(map, bytes + page);
    return used;
}

std::vector<Bitmap> pages() {
    std::vector<Bitmap> out = {kalo_test::glyph_page(2479, 700), kalo_test::noise_page(2479, 300, 0.3),
                               kalo_test::dither_page(1200, 800, 7)};
    if (std::optional<Bitmap> text = kalo_test::rendered_text_page(300)) out.push_back(*text);
    return out;
}

// Symbol mode at 255 and 75, lossless, each as a file and embedded, and
// the one-page PDF.
void encode_one_page(const Bitmap &page, const std::string &pdf, bool *ok) {
    struct Setting {
        int32_t mode, output;
        uint32_t quality;
    };
    for (const Setting s :
         {Setting{0, 0, 0}, Setting{0, 1, 0}, Setting{1, 0, 255}, Setting{1, 1, 255}, Setting{1, 0, 75}}) {
        kalo_jbig2_encoder *enc = kalo_jbig2_host_create_encoder(nullptr);
        if (enc == nullptr) return;
        kalo_jbig2_enc_set_compression_mode(enc, s.mode);
        kalo_jbig2_enc_set_output_mode(enc, s.output);
        kalo_jbig2_result rc = s.mode == 1 ? kalo_jbig2_enc_set_param_quality_factor(enc, s.quality) : 0;
        kalo_jbig2_mem_handle out = 0;
        uint32_t size = 0;
        if (rc == KALO_JBIG2_OK)
            rc = kalo_jbig2_enc_img_compress_bw(enc, page.height, page.width, page.stride(), 300, 1, page.rows.data(),
                                                &out, &size);
        kalo_jbig2_host_free_output(out);
        if (rc == KALO_JBIG2_OK && s.mode == 1 && s.quality == 255)
            rc = kalo_jbig2_enc_img_compress_bw_to_pdf(enc, page.height, page.width, page.stride(), 300, 1,
                                                       page.rows.data(), pdf.c_str());
        kalo_jbig2_enc_destroy(enc);
        if (rc != KALO_JBIG2_OK) return;
    }
    *ok = true;
}

// A document of the pages, twice over, in each mode, shared and not,
// finished and written as a file and as a PDF.
void encode_document(const std::vector<Bitmap> &pages, uint32_t mode, uint32_t quality, bool share,
                     const std::string &dir, bool *ok) {
    kalo_jbig2_doc_options options = kalo_jbig2_doc_default_options();
    options.mode = mode;
    options.quality = quality;
    options.share = share ? 1 : 0;
    kalo_jbig2_document *doc = kalo_jbig2_doc_create(&options);
    if (doc == nullptr) return;
    kalo_jbig2_result rc = KALO_JBIG2_OK;
    for (int round = 0; round < 2 && rc == KALO_JBIG2_OK; ++round)
        for (const Bitmap &page : pages)
            if (rc == KALO_JBIG2_OK)
                rc = kalo_jbig2_doc_add_page(doc, page.width, page.height, page.stride(), 1, page.rows.data(), 300,
                                             300);
    if (rc == KALO_JBIG2_OK) rc = kalo_jbig2_doc_finish(doc);
    for (const char *name : {"/doc.jb2", "/doc.pdf"}) {
        std::FILE *file = std::fopen((dir + name).c_str(), "wb");
        if (file == nullptr) rc = KALO_JBIG2_ERR_WRITE;
        if (rc == KALO_JBIG2_OK)
            rc = name[5] == 'j' ? kalo_jbig2_doc_write_file(doc, file) : kalo_jbig2_doc_write_pdf(doc, file);
        if (file != nullptr) std::fclose(file);
    }
    kalo_jbig2_doc_destroy(doc);
    *ok = rc == KALO_JBIG2_OK;
}

#if defined(KALO_SANITIZED) || defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#  else
constexpr bool kSanitized = false;
#  endif
#else
constexpr bool kSanitized = false;
#endif

TEST(StackNeed, EveryEncodeFitsTheStatedStack) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers' frames are larger than a plain build's";
    const std::vector<Bitmap> all = pages();
    const std::string dir = kalo_test::temp_dir();
    size_t deepest = 0;
    for (const Bitmap &page : all) {
        bool ok = false;
        const size_t used = stack_used(kOnePageStack, [&] { encode_one_page(page, dir + "/page.pdf", &ok); });
        EXPECT_TRUE(ok) << page.width << "x" << page.height;
        EXPECT_LE(used, kOnePageStack);
        deepest = std::max(deepest, used);
    }
    std::printf("one-page library: deepest stack %zu bytes of %zu\n", deepest, kOnePageStack);
    deepest = 0;
    struct Mode {
        uint32_t mode, quality;
        bool share;
    };
    for (const Mode m : {Mode{KALO_JBIG2_DOC_BEST, 255, true}, Mode{KALO_JBIG2_DOC_BEST, 255, false},
                         Mode{KALO_JBIG2_DOC_SYMBOL, 75, true}, Mode{KALO_JBIG2_DOC_GENERIC, 255, true}}) {
        bool ok = false;
        const size_t used =
            stack_used(kDocumentStack, [&] { encode_document(all, m.mode, m.quality, m.share, dir, &ok); });
        EXPECT_TRUE(ok) << "mode " << m.mode << " quality " << m.quality;
        EXPECT_LE(used, kDocumentStack);
        deepest = std::max(deepest, used);
    }
    std::printf("document library: deepest stack %zu bytes of %zu\n", deepest, kDocumentStack);
    kalo_test::run("rm -rf '" + dir + "'");
}

}  // namespace
