// SPDX-License-Identifier: BSD-2-Clause
// A coded group of a document as PDF objects: its /JBIG2Globals stream,
// where it shares shapes, just before its first page, then its pages, each
// image naming the globals where its page refers to them.
#pragma once

#include <cstddef>

#include "document.h"
#include "pdf_document.h"

namespace kalo_doc {

// Whether PDF can show every page of the group (pdf_document.h: side_fits).
bool group_fits_pdf(const Document &document, size_t group);

// The group, coded, not let go, and fitting, into `pdf`.
void write_group_pdf(const Document &document, size_t group, PdfDocument &pdf);

}  // namespace kalo_doc
