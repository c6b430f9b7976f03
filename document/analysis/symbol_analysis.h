// Symbol mode's analysis of one page: the matcher's classes as the page's
// shapes, their occurrences, the residue coded, and the page's own
// dictionaries and text region as it would be coded alone.
#pragma once

#include <cstdint>

#include "kalo_jbig2_host.h"

#include "../common/core_seam.h"
#include "../page/page_record.h"

namespace kalo_doc {

// What a page is analysed with: the memory of the core's blocks and the
// matcher, the reference host's unless a test gives others. The memory's
// matcher_arg2 is the reference matcher's workspace (null: arrays of its
// own).
struct PageHost {
    HostMemory memory = host_heap();
    const kalo_jbig2_matcher_table *matcher = kalo_jbig2_host_matcher();
};

// `prepared` is `raster` in the core's form: the matcher works on it in
// place, and what is left of it is the residue. Returns 0, or the library's
// result codes: 1, 3, 4, 6 (also for a matcher's answers that do not fit
// the page).
ResultCode analyse_symbols(const DocOptions &options, const PageHost &host, const Raster &raster,
                           PreparedPage &prepared, AnalysedPage *page);

}  // namespace kalo_doc
