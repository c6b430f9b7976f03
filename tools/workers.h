// SPDX-License-Identifier: BSD-2-Clause
// The pipeline's workers lent to a sink for work of its own (a document's
// pages coded at its end), so that the tool starts no threads but the
// workers, and the library none.
#pragma once

#include <cstddef>
#include <functional>

namespace kalo_tool {

class Workers {
public:
    virtual ~Workers() = default;
    // Runs piece(0) to piece(count - 1), each once, in as many threads at
    // once as the run has workers (the calling thread among them), and
    // returns when every piece is done. `piece` must not throw.
    virtual void run(size_t count, const std::function<void(size_t)> &piece) = 0;
};

}  // namespace kalo_tool
