// The document layer's one way into the core: the coders and segment
// writers it builds pages from, and the core's names it uses as its own.
#pragma once

#include "../../src/coder/generic_template.h"
#include "../../src/common/host_memory.h"
#include "../../src/stream/segment_header.h"
#include "../../src/stream/word_bitmap.h"
#include "../../src/symbol/page_analysis.h"
#include "../../src/symbol/refined_dictionary.h"
#include "../../src/symbol/residue_region.h"
#include "../../src/symbol/symbol_dictionary.h"
#include "../../src/symbol/symbol_page.h"
#include "../../src/symbol/text_region.h"

namespace kalo_doc {

using kalo::HostMemory;
using kalo::MemHandle;
using kalo::ResultCode;

}  // namespace kalo_doc
