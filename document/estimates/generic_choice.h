// SPDX-License-Identifier: BSD-2-Clause
// Where a generic region's adaptive pixels go. The nominal template 0 suits
// text; a dithered picture, a fax stretched to twice its rows or a page of
// dotted rules code smaller with an adaptive pixel a period away. Chosen
// from the region's own statistics: a sample of its pixels counted context
// by context under each placement tried, as the coder would learn them.
#pragma once

#include <cstdint>

#include "../common/core_seam.h"

namespace kalo_doc {

struct TemplateChoice {
    kalo::GenericTemplate chosen;
    double gain;           // the estimated share saved against the nominal template
    double nominal_bytes;  // the region's code under the nominal template, as estimated
};

// `rows`: the region in word form, (width + 31) / 32 words a row.
TemplateChoice choose_generic_template(const uint32_t *rows, uint32_t width, uint32_t height);

}  // namespace kalo_doc
