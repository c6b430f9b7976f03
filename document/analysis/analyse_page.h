// SPDX-License-Identifier: BSD-2-Clause
// One page analysed for the document: in symbol mode, as one generic
// region, or both and the smaller kept (see choose_coding).
#pragma once

#include <cstdint>

#include "symbol_analysis.h"

namespace kalo_doc {

// Analyses and codes what can be coded of one page alone, the pixels of a
// large generic region kept for retemplate_chosen_regions. Returns 0, or the
// library's result codes: 1, 3, 4, 6 (also for a matcher's answers that do
// not fit the page).
ResultCode analyse_page(const DocOptions &options, const PageHost &host, const Raster &raster, AnalysedPage *page);

}  // namespace kalo_doc
