// SPDX-License-Identifier: BSD-2-Clause
// Lossy coding's one change to a page outside its glyphs: specks of scan
// dust taken out, black pieces of kDustPixels pixels or fewer with no
// other ink within kDustClearance pixels, on pages of kDustLeastDpi or
// finer, where no mark of meaning (a period, an i's dot, an accent, a
// comma) is that small and that far from everything.
#pragma once

#include <cstdint>
#include <vector>

#include "../common/raster.h"

namespace kalo_doc {

constexpr uint32_t kDustPixels = 1;
constexpr int32_t kDustClearance = 3;
constexpr uint32_t kDustLeastDpi = 300;

// `raster` with its dust taken out, its rows (1 = black) kept in `*rows`;
// `raster` itself where it has none or is coarser than kDustLeastDpi.
Raster without_dust(const Raster &raster, std::vector<uint8_t> *rows);

}  // namespace kalo_doc
