// SPDX-License-Identifier: BSD-2-Clause
// One page run through the host's symbol matcher: class records with their
// bitmaps in one pool, occurrence records, and the residue.
#pragma once

#include <cstdint>

#include "../coder/refinement_coder.h"
#include "../common/host_memory.h"
#include "../stream/word_bitmap.h"

namespace kalo {

struct SymbolClass {
    int32_t id;
    int32_t height;
    int32_t width;
    uint32_t dictionary_index;
    uint32_t pool_offset;
    uint32_t bitmap_bytes;
};

struct SymbolInstance {
    int32_t id;
    int32_t class_id;
    int32_t x;
    int32_t bottom;
};

// Finds a class's dictionary position by its id: one entry a class, sorted
// by id, behind the instance records in the same block.
struct ClassIndexEntry {
    int32_t id;
    uint32_t dictionary_index;
};

struct InstanceRefinement;

struct PageAnalysis {
    HostMemory memory;
    uint32_t num_classes;
    uint32_t num_instances;
    SymbolClass *classes;
    SymbolInstance *instances;
    ClassIndexEntry *class_index;
    MemHandle records_handle;
    MemHandle pool_handle;
    uint8_t *pool;
    int32_t margin;
    // By instance id, for a text region that refines occurrences; null for
    // none (SBREFINE 0). With them, the template they are coded under.
    const InstanceRefinement *refinements;
    RefinementTemplate refinement_template;
};

struct AnalysisContext {
    MemHandle self_handle;
    void *instance;
    HostMemory memory;
    uint8_t keep_residue;
    const kalo_jbig2_matcher_table *matcher;
};

// The matcher's resolution setting: half the page's, 150 for an unknown one.
constexpr int32_t matcher_resolution(uint32_t resolution) {
    return resolution == 0 ? 150 : static_cast<int32_t>(resolution / 2);
}

// Returns 0, 3 (process_page failed), 4 or 6 (the matcher's answers cannot be
// right). Whatever the result, the blocks obtained so far stay in `analysis`
// and `page_bitmap` for the caller to free.
ResultCode analyse_page(AnalysisContext &context, PageAnalysis &analysis, WordBitmap &page_bitmap, uint32_t height,
                        uint32_t width, uint32_t bytes_per_row, uint32_t resolution, uint8_t black_is_one,
                        const uint8_t *data);

// The same on a page prepared already (prepare_bitmap), which the matcher
// works on in place: released unless a residue is kept, as above.
ResultCode analyse_prepared_page(AnalysisContext &context, PageAnalysis &analysis, WordBitmap &page_bitmap,
                                 uint32_t resolution);

// Sorts the index by id and tells whether every id is distinct.
bool sort_class_index(ClassIndexEntry *index, uint32_t count);

// The dictionary position of class `id`, or false when no class has it.
bool find_dictionary_index(const PageAnalysis &analysis, int32_t id, uint32_t *dictionary_index);

}  // namespace kalo
