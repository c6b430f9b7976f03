// SPDX-License-Identifier: BSD-2-Clause
// A document whose groups are coded by the caller's threads as they are
// decided, while pages are still added: the same bytes as one thread
// coding them at the end, whatever threads take the pages in whatever
// order. The tsan preset runs these under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "decoders.h"
#include "kalo_jbig2_document.h"
#include "pages.h"

namespace {

using kalo_test::Bitmap;

// Scan-like pages: one text scanned again and again (families across
// pages), a page of shapes of its own, a blank page and a page of noise.
const std::vector<Bitmap> &pages() {
    static const std::vector<Bitmap> made = [] {
        std::vector<Bitmap> p;
        const std::optional<Bitmap> text = kalo_test::rendered_text_page(100);
        if (!text) return p;
        for (uint32_t seed = 1; seed <= 3; ++seed) p.push_back(kalo_test::scan_like(*text, seed, 0.04));
        p.push_back(kalo_test::glyph_page(300, 200, 5));
        p.push_back(kalo_test::white_page(200, 100));
        p.push_back(kalo_test::scan_like(*text, 4, 0.04));
        p.push_back(kalo_test::noise_page(150, 90, 0.4, 2));
        return p;
    }();
    return made;
}

struct Written {
    std::vector<uint8_t> file, pdf;
};

std::vector<uint8_t> written(kalo_jbig2_document *doc, bool pdf) {
    char *buffer = nullptr;
    size_t size = 0;
    FILE *memory = open_memstream(&buffer, &size);
    EXPECT_EQ(pdf ? kalo_jbig2_doc_write_pdf(doc, memory) : kalo_jbig2_doc_write_file(doc, memory), KALO_JBIG2_OK);
    std::fclose(memory);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

bool add(kalo_jbig2_document *doc, const Bitmap &b) {
    return kalo_jbig2_doc_add_page(doc, b.width, b.height, b.stride(), 1, b.rows.data(), 200, 200) == KALO_JBIG2_OK;
}

// Every page added, then finished in one call.
Written serially(const kalo_jbig2_doc_options &options) {
    kalo_jbig2_document *doc = kalo_jbig2_doc_create(&options);
    Written w;
    for (const Bitmap &b : pages()) EXPECT_TRUE(add(doc, b));
    EXPECT_EQ(kalo_jbig2_doc_finish(doc), KALO_JBIG2_OK);
    w = {written(doc, false), written(doc, true)};
    kalo_jbig2_doc_destroy(doc);
    return w;
}

// Coded by `threads` threads as groups are decided, each group's pages
// taken in an order shuffled by `seed`: some pages coded at once (their
// coding plans the group, waiting for the others), others after planning
// the group without waiting. The group left undecided is finished at the
// end, its pages from the last.
Written in_threads(const kalo_jbig2_doc_options &options, size_t threads, uint32_t seed) {
    kalo_jbig2_document *doc = kalo_jbig2_doc_create(&options);
    EXPECT_EQ(kalo_jbig2_doc_defer_coding(doc), KALO_JBIG2_OK);
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::pair<bool, uint32_t>> work;  // (plan first, page)
    bool done = false;
    std::vector<kalo_jbig2_result> failures;
    auto worker = [&] {
        while (true) {
            std::unique_lock<std::mutex> lock(mutex);
            ready.wait(lock, [&] { return done || !work.empty(); });
            if (work.empty()) return;
            const auto [plan, page] = work.front();
            work.pop_front();
            lock.unlock();
            int planned = 0;
            kalo_jbig2_result rc = plan ? kalo_jbig2_doc_plan_group(doc, page, &planned) : KALO_JBIG2_OK;
            if (rc == KALO_JBIG2_OK) rc = kalo_jbig2_doc_code_page(doc, page);
            lock.lock();
            if (rc != KALO_JBIG2_OK) failures.push_back(rc);
        }
    };
    std::vector<std::thread> pool;
    for (size_t k = 0; k < threads; ++k) pool.emplace_back(worker);
    std::mt19937 random(seed);
    uint32_t posted = 0;
    for (const Bitmap &b : pages()) {
        EXPECT_TRUE(add(doc, b));
        const uint32_t now = kalo_jbig2_doc_pages_ready(doc);
        std::vector<std::pair<bool, uint32_t>> group;
        for (; posted < now; ++posted) group.emplace_back(random() % 2 == 0, posted);
        std::shuffle(group.begin(), group.end(), random);
        const std::lock_guard<std::mutex> lock(mutex);
        work.insert(work.end(), group.begin(), group.end());
        ready.notify_all();
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ready.notify_all();
    }
    for (std::thread &t : pool) t.join();
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(kalo_jbig2_doc_begin_finish(doc), KALO_JBIG2_OK);
    for (uint32_t k = kalo_jbig2_doc_page_count(doc); k-- > 0;)
        EXPECT_EQ(kalo_jbig2_doc_finish_page(doc, k), KALO_JBIG2_OK) << "page " << k;
    EXPECT_EQ(kalo_jbig2_doc_end_finish(doc), KALO_JBIG2_OK);
    Written w{written(doc, false), written(doc, true)};
    kalo_jbig2_doc_destroy(doc);
    return w;
}

struct Case {
    const char *name;
    uint32_t group_pages;
    uint8_t share;
    uint32_t quality;
};

TEST(DocumentThreads, PagesCodedInAnyThreadsAndOrderGiveTheBytesOfOne) {
    ASSERT_FALSE(pages().empty()) << "Ghostscript renders the sample page";
    const Case cases[] = {
        {"groups of three, the last decided by finishing", 3, 1, 255},
        {"one group for all, decided by finishing", 0, 1, 255},
        {"groups of two, lossy", 2, 1, 80},
        {"every page its own", 24, 0, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kalo_jbig2_doc_options options = kalo_jbig2_doc_default_options();
        options.group_pages = c.group_pages;
        options.share = c.share;
        options.quality = c.quality;
        const Written one = serially(options);
        if (c.quality == 255) {  // and it is the document: every page exact
            std::string messages;
            const std::vector<Bitmap> decoded = kalo_test::decode_jbig2_pages(one.file, &messages);
            EXPECT_EQ(messages, "");
            ASSERT_EQ(decoded.size(), pages().size());
            for (size_t k = 0; k < decoded.size(); ++k) EXPECT_TRUE(decoded[k] == pages()[k]) << "page " << k;
        }
        for (const auto &[threads, seed] : {std::pair<size_t, uint32_t>{1, 1}, {4, 2}, {4, 3}, {8, 4}}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, order " + std::to_string(seed));
            const Written many = in_threads(options, threads, seed);
            EXPECT_TRUE(many.file == one.file);
            EXPECT_TRUE(many.pdf == one.pdf);
        }
    }
}

// Coding in the caller's threads is asked for before the first page, and
// only then are pages coded or planned by those calls.
TEST(DocumentThreads, CallsOutOfTurnAreRefused) {
    ASSERT_FALSE(pages().empty());
    kalo_jbig2_doc_options options = kalo_jbig2_doc_default_options();
    options.group_pages = 2;
    kalo_jbig2_document *doc = kalo_jbig2_doc_create(&options);
    int planned = 1;
    EXPECT_EQ(kalo_jbig2_doc_code_page(doc, 0), KALO_JBIG2_ERR_NOT_ALLOWED);  // not deferred
    EXPECT_EQ(kalo_jbig2_doc_plan_group(doc, 0, &planned), KALO_JBIG2_ERR_NOT_ALLOWED);
    EXPECT_EQ(planned, 0);
    EXPECT_EQ(kalo_jbig2_doc_defer_coding(doc), KALO_JBIG2_OK);
    EXPECT_EQ(kalo_jbig2_doc_plan_group(doc, 0, nullptr), KALO_JBIG2_ERR_NOT_ALLOWED);
    ASSERT_TRUE(add(doc, pages()[0]));
    EXPECT_EQ(kalo_jbig2_doc_defer_coding(doc), KALO_JBIG2_ERR_NOT_ALLOWED);  // a page is in
    EXPECT_EQ(kalo_jbig2_doc_pages_ready(doc), 0u);
    EXPECT_EQ(kalo_jbig2_doc_code_page(doc, 0), KALO_JBIG2_ERR_NOT_ALLOWED);  // its group is open
    ASSERT_TRUE(add(doc, pages()[1]));
    EXPECT_EQ(kalo_jbig2_doc_pages_ready(doc), 2u);
    EXPECT_EQ(kalo_jbig2_doc_plan_group(doc, 1, &planned), KALO_JBIG2_OK);
    EXPECT_EQ(planned, 1);
    EXPECT_EQ(kalo_jbig2_doc_plan_group(doc, 0, &planned), KALO_JBIG2_OK);
    EXPECT_EQ(planned, 0);  // planned already, and told once
    EXPECT_EQ(kalo_jbig2_doc_code_page(doc, 1), KALO_JBIG2_OK);
    EXPECT_EQ(kalo_jbig2_doc_code_page(doc, 1), KALO_JBIG2_ERR_NOT_ALLOWED);  // each page once
    EXPECT_EQ(kalo_jbig2_doc_code_page(doc, 2), KALO_JBIG2_ERR_NOT_ALLOWED);  // no such page
    EXPECT_EQ(kalo_jbig2_doc_finish(doc), KALO_JBIG2_OK);
    kalo_jbig2_doc_destroy(doc);
}

}  // namespace
