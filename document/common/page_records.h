// SPDX-License-Identifier: BSD-2-Clause
// Records for the core's symbol writers: classes with their bitmaps in one
// pool, and instances. The arrays live here, so the analysis they are
// bound into owns no host block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core_seam.h"

namespace kalo_doc {

struct PageRecords {
    std::vector<kalo::SymbolClass> classes;
    std::vector<kalo::ClassIndexEntry> index;
    std::vector<kalo::SymbolInstance> instances;
    std::vector<uint32_t> pool;
    kalo::PageAnalysis analysis{};

    // A class of `width` x `height` pixels in word form (`words`, rows of
    // (width + 31) / 32 words); its bitmap goes into the pool only
    // `with_bitmap` (a dictionary codes it; a text region needs its size).
    void add_class(int32_t id, uint32_t width, uint32_t height, const uint32_t *words, bool with_bitmap) {
        const size_t count = size_t{(width + 31) / 32} * height;
        const auto offset = static_cast<uint32_t>(pool.size() * 4);
        if (with_bitmap) pool.insert(pool.end(), words, words + count);
        classes.push_back({id, static_cast<int32_t>(height), static_cast<int32_t>(width),
                           static_cast<uint32_t>(classes.size()), offset, static_cast<uint32_t>(count * 4)});
    }
    kalo::PageAnalysis &bind(const kalo::HostMemory &memory) {
        index.resize(classes.size());
        for (size_t k = 0; k < classes.size(); ++k) index[k] = {classes[k].id, classes[k].dictionary_index};
        kalo::sort_class_index(index.data(), static_cast<uint32_t>(index.size()));
        analysis = {};
        analysis.memory = memory;
        analysis.num_classes = static_cast<uint32_t>(classes.size());
        analysis.num_instances = static_cast<uint32_t>(instances.size());
        analysis.classes = classes.data();
        analysis.instances = instances.data();
        analysis.class_index = index.data();
        analysis.pool = reinterpret_cast<uint8_t *>(pool.data());
        return analysis;
    }
};

}  // namespace kalo_doc
