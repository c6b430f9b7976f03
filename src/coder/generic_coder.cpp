// SPDX-License-Identifier: BSD-2-Clause
#include "generic_coder.h"

#include <cstddef>

#include "generic_template.h"

namespace kalo {

// Bitmaps and whole regions go through the same nominal template-0 row coder. A bitmap leaves the
// code open, so that more can follow in the same coder; a region is coded in bands, may be given
// up at a length limit, and is terminated only when it is kept.
ResultCode encode_generic_bitmap(MqEncoder &coder, const uint32_t *rows, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return kOk;
    return encode_nominal_rows(coder, rows, static_cast<uint32_t>(width), 0, static_cast<uint32_t>(height));
}

ResultCode encode_generic_region(MqEncoder &coder, const uint8_t *word_rows, uint32_t width, uint32_t height,
                                 uint32_t give_up_at) {
    return encode_generic_region_from(coder, word_rows, width, height, 0, give_up_at);
}

ResultCode encode_generic_region_from(MqEncoder &coder, const uint8_t *word_rows, uint32_t width, uint32_t height,
                                      uint32_t first, uint32_t give_up_at) {
    const auto *rows = reinterpret_cast<const uint32_t *>(word_rows);
    if (width != 0 && height != 0) {
        // Whatever rows the length is looked at after, a code that reaches
        // the limit reaches it by the end: the outcome is the same.
        const uint32_t step = give_up_at == UINT32_MAX ? height : kRowsBetweenChecks;
        for (uint32_t y = first; y < height; y += step) {
            // With a limit and 70 rows, the bands are 0-32, 32-64 and 64-70. Comparing the rows
            // left keeps `end` from passing the height.
            const uint32_t end = height - y > step ? y + step : height;
            if (ResultCode rc = encode_nominal_rows(coder, rows, width, y, end); rc != kOk) return rc;
            if (mq_coded_length(coder) >= give_up_at) return kOverLimit;
        }
        // When the caller has already coded every row, the loop never runs, so the limit is
        // checked here.
        if (first >= height && mq_coded_length(coder) >= give_up_at) return kOverLimit;
    }
    return mq_flush(coder);
}

}  // namespace kalo
