// SPDX-License-Identifier: BSD-2-Clause
// A Leptonica image with one owner, released when the owner goes.
#pragma once

#include <leptonica/allheaders.h>

#include <utility>

namespace kalo_tool {

struct PixOwner {
    Pix *pix = nullptr;
    ~PixOwner() { pixDestroy(&pix); }
    Pix *release() { return std::exchange(pix, nullptr); }
};

}  // namespace kalo_tool
