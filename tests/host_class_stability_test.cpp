// SPDX-License-Identifier: BSD-2-Clause
// The matcher's classes on the real scans of the corpus stay what they
// were: every page's classes (sizes and pixels) and every instance's class
// and position, at quality 255 and 75, fold into one fingerprint that the
// fixture holds. A faster matcher must find the same classes; a change of
// rule that moves them updates the fixture on purpose (the failure prints
// the new line). Pages whose file is absent or not the one fingerprinted
// are skipped.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "kalo_jbig2_host.h"
#include "pages.h"

namespace {

struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void add(const uint8_t *p, size_t n) {
        for (size_t k = 0; k < n; ++k) h = (h ^ p[k]) * 1099511628211ull;
    }
    void add(int32_t v) { add(reinterpret_cast<const uint8_t *>(&v), sizeof v); }
};

uint64_t class_fingerprint(const kalo_test::Bitmap &page, uint32_t quality) {
    const kalo_jbig2_matcher_table &m = *kalo_jbig2_host_matcher();
    const uint32_t stride = (page.width + 31) / 32 * 4;
    std::vector<uint8_t> bits = kalo_test::host_raster(page, stride, true, false);
    void *instance = m.create_instance(nullptr, nullptr, nullptr);
    m.set_quality(instance, quality);
    m.set_resolution(instance, 150);
    Fnv f;
    f.add(m.process_page(instance, bits.data(), page.height, page.width, stride));
    for (int32_t id = m.first_class(instance); id >= 0; id = m.next_class(instance, id)) {
        int32_t h = 0, w = 0;
        m.get_class_size(instance, id, &h, &w);
        f.add(h), f.add(w);
        const int32_t row = (w + 31) / 32 * 4;
        std::vector<uint8_t> bitmap(size_t(row) * size_t(h), 0);
        m.get_class_bitmap(instance, id, 0, 0, bitmap.data(), h, w, row);
        f.add(bitmap.data(), bitmap.size());
        for (int32_t i = m.first_instance(instance, id); i != -1; i = m.next_instance(instance, i)) {
            int32_t x = 0, y = 0;
            m.get_instance_position(instance, i, &x, &y);
            f.add(i), f.add(x), f.add(y);
        }
    }
    m.destroy_instance(instance);
    return f.h;
}

std::string hex(uint64_t v) {
    char s[17];
    std::snprintf(s, sizeof s, "%016" PRIx64, v);
    return s;
}

TEST(HostClassStability, CorpusClassesAsFingerprinted) {
    std::ifstream table(std::string(KALO_TEST_FIXTURES) + "/matcher_classes.txt");
    ASSERT_TRUE(table.good());
    size_t checked = 0;
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, file_hash, at255, at75;
        fields >> name >> file_hash >> at255 >> at75;
        std::ifstream in(std::string(KALO_CORPUS) + "/" + name, std::ios::binary);
        if (!in) continue;
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        Fnv file;
        file.add(bytes.data(), bytes.size());
        if (hex(file.h) != file_hash) continue;
        const std::optional<kalo_test::Bitmap> page = kalo_test::parse_pbm(bytes);
        ASSERT_TRUE(page.has_value()) << name;
        const std::string now = hex(class_fingerprint(*page, 255)) + " " + hex(class_fingerprint(*page, 75));
        EXPECT_EQ(now, at255 + " " + at75) << "now: " << name << " " << file_hash << " " << now;
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "none of the fingerprinted scans at " << KALO_CORPUS;
}

}  // namespace
