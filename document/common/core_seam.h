// The document layer's one way into the core: the coders and segment
// writers it builds pages from, and the core's names it uses as its own.
#pragma once

#include <cstring>

#include "../../src/coder/generic_template.h"
#include "../../src/common/host_memory.h"
#include "../../src/pdf/pdf_objects.h"
#include "../../src/stream/segment_header.h"
#include "../../src/stream/word_bitmap.h"
#include "../../src/symbol/page_analysis.h"
#include "../../src/symbol/refined_dictionary.h"
#include "../../src/symbol/residue_region.h"
#include "../../src/symbol/symbol_dictionary.h"
#include "../../src/symbol/symbol_page.h"
#include "../../src/symbol/text_region.h"
#include "raster.h"

namespace kalo_doc {

using kalo::HostMemory;
using kalo::MemHandle;
using kalo::ResultCode;

// A page's raster in the core's form, prepared once: rows of whole words,
// 1 black, in a host block released with it.
class PreparedPage {
public:
    explicit PreparedPage(const HostMemory &memory) : memory_(memory) {}
    PreparedPage(const PreparedPage &) = delete;
    PreparedPage &operator=(const PreparedPage &) = delete;
    ~PreparedPage() { kalo::release_bitmap(memory_, &bitmap_); }

    ResultCode prepare(const Raster &raster) {
        return kalo::prepare_bitmap(memory_, &bitmap_, raster.height, raster.width, raster.stride,
                                    raster.black_is_one ? 1 : 0, raster.pixels);
    }
    // A copy of `other`, prepared, for a coder that works on it in place.
    ResultCode copy(const PreparedPage &other) {
        const kalo::WordBitmap &from = other.bitmap_;
        const uint32_t size = from.stride * from.height;  // fitted one block already
        if (ResultCode rc = kalo::obtain_block(memory_, &bitmap_.handle, size); rc != kalo::kOk) return rc;
        bitmap_ = {from.height, from.width, from.stride,
                   static_cast<uint8_t *>(memory_.lock(memory_.context, bitmap_.handle)), bitmap_.handle};
        std::memcpy(bitmap_.bits, from.bits, size);
        return kalo::kOk;
    }
    kalo::WordBitmap &bitmap() { return bitmap_; }

private:
    HostMemory memory_;
    kalo::WordBitmap bitmap_{};
};

}  // namespace kalo_doc
