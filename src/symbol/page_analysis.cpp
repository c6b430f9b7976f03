// SPDX-License-Identifier: BSD-2-Clause
#include "page_analysis.h"

#include <algorithm>
#include <cstring>

#include "../coder/integer_coder.h"

namespace kalo {

namespace {

constexpr int32_t kOptionA = 5;

// Sizes the coders can express; the matcher's answers beyond them cannot be
// coded, so they count as inconsistent data.
constexpr bool codable_size(int32_t height, int32_t width) {
    return height > 0 && width > 0 && height <= kLargestCodedInteger && width <= kLargestCodedInteger;
}

constexpr uint64_t class_stride(int32_t width) { return (static_cast<uint64_t>(width) + 31) / 32 * 4; }

// A page the matcher took completely carries no residue. Rows are whole
// 32-bit words, so the scan goes a word at a time.
bool has_residue(const WordBitmap &page) {
    const size_t words = static_cast<size_t>(page.stride) / 4 * page.height;
    for (size_t i = 0; i < words; ++i) {
        uint32_t v;
        std::memcpy(&v, page.bits + 4 * i, 4);
        if (v != 0) return true;
    }
    return false;
}

// Record block: class records, instance records, then the class index.
ResultCode obtain_records(PageAnalysis &a) {
    const uint64_t size = uint64_t{a.num_classes} * sizeof(SymbolClass) +
                          uint64_t{a.num_instances} * sizeof(SymbolInstance) +
                          uint64_t{a.num_classes} * sizeof(ClassIndexEntry);
    if (size > UINT32_MAX) return kNoMemory;  // beyond a 32-bit host block
    if (ResultCode rc = obtain_block(a.memory, &a.records_handle, static_cast<uint32_t>(size)); rc != kOk) return rc;
    auto *base = static_cast<uint8_t *>(a.memory.lock(a.memory.context, a.records_handle));
    std::memset(base, 0, static_cast<size_t>(size));
    a.classes = reinterpret_cast<SymbolClass *>(base);
    a.instances = reinterpret_cast<SymbolInstance *>(a.classes + a.num_classes);
    a.class_index = reinterpret_cast<ClassIndexEntry *>(a.instances + a.num_instances);
    return kOk;
}

// First walk: the pool's size. A walk longer than the count stops here.
ResultCode size_pool(const AnalysisContext &c, const PageAnalysis &a, uint64_t *total) {
    const kalo_jbig2_matcher_table &m = *c.matcher;
    uint32_t seen = 0;
    *total = 0;
    for (int32_t id = m.first_class(c.instance); id >= 0; id = m.next_class(c.instance, id)) {
        if (++seen > a.num_classes) return kInconsistent;
        int32_t height = 0, width = 0;
        m.get_class_size(c.instance, id, &height, &width);
        if (!codable_size(height, width)) return kInconsistent;
        *total += class_stride(width) * static_cast<uint64_t>(height);
        if (*total > UINT32_MAX) return kInconsistent;
    }
    return kOk;
}

// Second walk: every class bitmap into the pool, then in word form.
ResultCode copy_classes(const AnalysisContext &c, PageAnalysis &a, uint32_t pool_total) {
    const kalo_jbig2_matcher_table &m = *c.matcher;
    uint32_t offset = 0;
    uint32_t remaining = pool_total;
    uint32_t i = 0;
    for (int32_t id = m.first_class(c.instance); id >= 0; id = m.next_class(c.instance, id), ++i) {
        if (i >= a.num_classes) return kInconsistent;
        SymbolClass &record = a.classes[i];
        record.id = id;
        m.get_class_size(c.instance, id, &record.height, &record.width);
        record.dictionary_index = a.num_classes + 1;
        if (!codable_size(record.height, record.width)) return kInconsistent;
        const uint64_t stride = class_stride(record.width);
        const uint64_t bytes = stride * static_cast<uint64_t>(record.height);
        // A class that takes all that is left must be the last one.
        if (bytes > remaining || (i != a.num_classes - 1 && bytes == remaining)) return kInconsistent;
        m.get_class_bitmap(c.instance, id, 0, 0, a.pool + offset, record.height, record.width,
                           static_cast<int32_t>(stride));
        swap_rows_to_words(a.pool + offset, static_cast<uint32_t>(record.height), static_cast<uint32_t>(record.width),
                           static_cast<uint32_t>(stride));
        record.pool_offset = offset;
        record.bitmap_bytes = static_cast<uint32_t>(bytes);
        offset += record.bitmap_bytes;
        remaining -= record.bitmap_bytes;
    }
    if (i != a.num_classes) return kInconsistent;
    for (uint32_t k = 0; k < a.num_classes; ++k) a.class_index[k] = {a.classes[k].id, 0};
    return sort_class_index(a.class_index, a.num_classes) ? kOk : kInconsistent;
}

// Third walk: the occurrences of every class, as high as their class. The
// walk must name the classes in the order of the first two.
ResultCode collect_instances(const AnalysisContext &c, PageAnalysis &a) {
    const kalo_jbig2_matcher_table &m = *c.matcher;
    uint32_t next = 0;
    uint32_t i = 0;
    for (int32_t id = m.first_class(c.instance); id >= 0; id = m.next_class(c.instance, id), ++i) {
        if (i >= a.num_classes || a.classes[i].id != id) return kInconsistent;
        int32_t instance = m.first_instance(c.instance, id);
        int32_t height = 0, width = 0;
        m.get_class_size(c.instance, id, &height, &width);
        if (height != a.classes[i].height) return kInconsistent;
        for (; instance != -1; instance = m.next_instance(c.instance, instance)) {
            int32_t x = -1, y = -1;
            m.get_instance_position(c.instance, instance, &x, &y);
            if (x < 0 || y < 0) return kInconsistent;
            // Bottom rows and right columns stay where the coded differences
            // of the text region can reach them.
            const int64_t bottom = int64_t{y} + height - 1;
            const int64_t right = int64_t{x} + a.classes[i].width - 1;
            if (bottom > kLargestCodedInteger || right > kLargestCodedInteger) return kInconsistent;
            if (next >= a.num_instances) return kInconsistent;
            a.instances[next++] = {instance, id, x, static_cast<int32_t>(bottom)};
        }
    }
    return i == a.num_classes && next == a.num_instances ? kOk : kInconsistent;
}

}  // namespace

bool sort_class_index(ClassIndexEntry *index, uint32_t count) {
    std::sort(index, index + count, [](const ClassIndexEntry &l, const ClassIndexEntry &r) { return l.id < r.id; });
    for (uint32_t k = 1; k < count; ++k) {
        if (index[k - 1].id == index[k].id) return false;
    }
    return true;
}

bool find_dictionary_index(const PageAnalysis &analysis, int32_t id, uint32_t *dictionary_index) {
    const ClassIndexEntry *begin = analysis.class_index;
    const ClassIndexEntry *end = begin + analysis.num_classes;
    const ClassIndexEntry *at =
        std::lower_bound(begin, end, id, [](const ClassIndexEntry &e, int32_t key) { return e.id < key; });
    if (at == end || at->id != id) return false;
    *dictionary_index = at->dictionary_index;
    return true;
}

namespace {

void set_page_options(AnalysisContext &context, uint32_t resolution) {
    context.matcher->set_resolution(context.instance, matcher_resolution(resolution));
    context.matcher->set_option_a(context.instance, kOptionA);
}

// The matcher over the prepared page, and what it found copied out.
ResultCode match_prepared(AnalysisContext &context, PageAnalysis &analysis, WordBitmap &page_bitmap) {
    const kalo_jbig2_matcher_table &m = *context.matcher;
    void *instance = context.instance;
    const uint32_t height = page_bitmap.height, width = page_bitmap.width;
    if (m.process_page(instance, page_bitmap.bits, height, width, page_bitmap.stride) < 0) {
        release_bitmap(context.memory, &page_bitmap);
        return kMatcherFailed;
    }
    if (context.keep_residue == 0 || !has_residue(page_bitmap)) release_bitmap(context.memory, &page_bitmap);

    m.class_count(instance, &analysis.num_classes);
    m.instance_count(instance, &analysis.num_instances);
    // The export run codes the class count; it must stay within the coder's range.
    if (analysis.num_classes > kLargestCodedInteger) return kInconsistent;
    if (analysis.num_classes != 0) {
        if (ResultCode rc = obtain_records(analysis); rc != kOk) return rc;
    }
    analysis.margin = 0;

    uint64_t pool_total = 0;
    if (ResultCode rc = size_pool(context, analysis, &pool_total); rc != kOk) return rc;
    if (pool_total != 0) {
        const uint32_t size = static_cast<uint32_t>(pool_total);
        if (ResultCode rc = obtain_block(analysis.memory, &analysis.pool_handle, size); rc != kOk) return rc;
        analysis.pool = static_cast<uint8_t *>(analysis.memory.lock(analysis.memory.context, analysis.pool_handle));
        std::memset(analysis.pool, 0, size);
    }
    if (ResultCode rc = copy_classes(context, analysis, static_cast<uint32_t>(pool_total)); rc != kOk) return rc;
    return collect_instances(context, analysis);
}

}  // namespace

ResultCode analyse_page(AnalysisContext &context, PageAnalysis &analysis, WordBitmap &page_bitmap, uint32_t height,
                        uint32_t width, uint32_t bytes_per_row, uint32_t resolution, uint8_t black_is_one,
                        const uint8_t *data) {
    set_page_options(context, resolution);
    if (ResultCode rc =
            prepare_bitmap(context.memory, &page_bitmap, height, width, bytes_per_row, black_is_one, data);
        rc != kOk) {
        return rc;
    }
    return match_prepared(context, analysis, page_bitmap);
}

ResultCode analyse_prepared_page(AnalysisContext &context, PageAnalysis &analysis, WordBitmap &page_bitmap,
                                 uint32_t resolution) {
    set_page_options(context, resolution);
    return match_prepared(context, analysis, page_bitmap);
}

}  // namespace kalo
