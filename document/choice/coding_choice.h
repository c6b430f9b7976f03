// SPDX-License-Identifier: BSD-2-Clause
// A page's coding: symbol mode, or one generic region of the whole page.
#pragma once

#include <cstdint>
#include <vector>

#include "../page/page_record.h"

namespace kalo_doc {

// The data size from which a generic region of the page coded in symbol
// mode cannot be kept: choose_coding keeps one only below it.
uint32_t generic_give_up(const AnalysedPage &page);

// The choice between a page analysed in symbol mode and `generic`, the same
// page as one generic region (with what is pending for it): kept in `page`.
// Where the choice is close, both are weighed as they will be written, each
// generic region under its own template.
ResultCode choose_coding(AnalysedPage *page, std::vector<uint8_t> &&generic, Retemplating &&generic_pending);

}  // namespace kalo_doc
