#include "generic_region.h"

#include <algorithm>

#include "coder_support.h"
#include "internal_memory.h"
#include "stream/segment_header.h"
#include "symbol/residue_region.h"

namespace kalo_test {

std::vector<uint8_t> generic_region_page(const Bitmap &page, const kalo::GenericTemplate &t) {
    std::vector<uint32_t> words = word_rows(page);
    const kalo::WordBitmap bitmap{page.height, page.width, (page.width + 31) / 32 * 4,
                                  reinterpret_cast<uint8_t *>(words.data()), 0};
    TestHost host;
    const kalo::HostMemory memory = memory_of(host);
    kalo::MemHandle handle = 0;
    uint32_t size = 0;
    if (kalo::write_generic_region_data_as(memory, bitmap, t, handle, size) != kalo::kOk) {
        kalo::free_block(memory, &handle);
        return {};
    }
    const std::vector<uint8_t> data = host.block_bytes(handle, size);
    kalo::free_block(memory, &handle);
    std::vector<uint8_t> out(64 + size);
    uint8_t *p = out.data();
    const kalo::SegmentHeaderInfo info = {0, kalo::kPageInformation, 0, 0, 1, kalo::kPageInfoBytes, {0, 0}, 0};
    p += kalo::write_segment_header(p, info);
    p += kalo::write_page_info(p, page.width, page.height, 0, 0, 1);
    const kalo::SegmentHeaderInfo region = {1, kalo::kImmediateGenericRegion, 0, 0, 1, size, {0, 0}, 0};
    p += kalo::write_segment_header(p, region);
    p = std::copy(data.begin(), data.end(), p);
    out.resize(static_cast<size_t>(p - out.data()));
    return out;
}

}  // namespace kalo_test
