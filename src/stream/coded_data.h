// SPDX-License-Identifier: BSD-2-Clause
// A segment's data part for a caller that writes its own header: the
// fixed fields, then the arithmetic code, appended to an output block.
#pragma once

#include <cstdint>

#include "../coder/mq_encoder.h"
#include "../common/host_memory.h"

namespace kalo {

// After coding into `coder` with result `rc`: appends the `fields` bytes
// that `put` writes and the code behind them. The coder is released on
// every path.
template <typename Put>
ResultCode append_coded_data(ResultCode rc, MqEncoder &coder, const HostMemory &memory, uint32_t fields,
                             MemHandle &out_handle, uint32_t &out_size, Put &&put) {
    if (rc == kOk) {
        const uint32_t coded = mq_coded_length(coder);
        rc = coded > UINT32_MAX - fields
                 ? kNoMemory
                 : grow_output(memory, &out_handle, &out_size, fields + coded, [&](uint8_t *p) {
                       put(p);
                       mq_copy_coded(coder, p + fields);
                   });
    }
    mq_release(coder);
    return rc;
}

}  // namespace kalo
