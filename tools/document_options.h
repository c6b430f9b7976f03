// SPDX-License-Identifier: BSD-2-Clause
// The document encoder's options for the tool's options: the one mapping
// for image pages and a PDF's images alike.
#pragma once

#include "command_line.h"
#include "kalo_jbig2_document.h"

namespace kalo_tool {

kalo_jbig2_doc_options document_options(const Options &options);

}  // namespace kalo_tool
