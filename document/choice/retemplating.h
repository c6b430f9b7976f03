// SPDX-License-Identifier: BSD-2-Clause
// A generic region coded again under the template its own statistics
// choose, where that is smaller than under the nominal one.
#pragma once

#include <cstdint>
#include <vector>

#include "../common/core_seam.h"
#include "../page/page_record.h"

namespace kalo_doc {

// The pixels of a region, kept where another template is to be tried on
// them (none on a blank region).
std::vector<uint32_t> pixels_to_retemplate(const kalo::WordBitmap &bitmap, size_t coded_size);

// A region coded once, under the template its statistics choose where they
// promise to save enough, else under the nominal one: `bitmap` (prepared,
// turned to word form here) as the data part of one generic region. Where
// the region comes out small, its pixels are kept in `pending` for
// template 2 to be tried (take_better_coding); else nothing is left to try.
// With `give_up_at`, kOverLimit and nothing kept once the region would
// reach that many bytes.
ResultCode code_region_once(const HostMemory &memory, kalo::WordBitmap &bitmap, std::vector<uint8_t> *region,
                            Retemplating *pending, uint32_t give_up_at = UINT32_MAX);

// The share another template is estimated to save on `region`, from
// `pending`'s pixels (the template chosen kept there, also once the region
// is coded again ahead and its pixels let go); 0 where none is tried.
double estimated_gain(uint32_t width, uint32_t height, const std::vector<uint8_t> &region, Retemplating &pending);

// `region` replaced by its coding made ahead, or made now where smaller;
// the pixels let go.
ResultCode take_better_coding(uint32_t width, uint32_t height, Retemplating &&pending, std::vector<uint8_t> *region);

// The page's generic regions (the page or its residue, and the page kept
// beside its symbols), once chosen, coded again under the template their
// statistics choose where that is smaller; the pixels kept for it are let
// go.
ResultCode retemplate_chosen_regions(AnalysedPage *page);

// For a page analysed as one generic region that is yet to be joined with
// its symbol analysis: its region coded again ahead (the choice still made
// on the region as it is), while the other half is analysed.
ResultCode recode_generic_half_ahead(AnalysedPage *page);

}  // namespace kalo_doc
