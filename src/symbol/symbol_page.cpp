#include "symbol_page.h"

namespace kalo {

// Symbol mode is not built yet: every page is refused as if no matcher
// instance could be set up.
ResultCode encode_symbol_page(const HostMemory &, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t,
                              const uint8_t *, bool, uint32_t, MemHandle *, uint32_t *,
                              const kalo_jbig2_matcher_table &) {
    return kNoMemory;
}

}  // namespace kalo
