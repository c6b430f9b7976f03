// SPDX-License-Identifier: BSD-2-Clause
// A PDF in, the same PDF out with its bilevel images recoded as JBIG2: one
// document for the shared dictionary, every image decoded to exactly the
// samples its old filter gave, and all else left as it was.
#pragma once

#include <string>

#include "command_line.h"
#include "page_encoder.h"

namespace kalo_tool {

// Whether the run is a PDF's rewrite: its one input is a file that starts
// as a PDF does.
bool rewrites_pdf(const Options &options);

// False with a usage message where the options do not fit a PDF's
// rewrite: the output is a PDF, and nothing is binarised.
bool pdf_rewrite_options(const Options &options, PageForm form, std::string *error);

// Returns the exit code, every failure printed as one line. The rewrite
// itself is the PDF module's (qpdf and jbig2dec with it), loaded on the
// first call: every other run starts without them.
int rewrite_pdf(const Options &options);

}  // namespace kalo_tool

// The module's one entry point: rewrite_pdf, run in the module with the
// tool's own code and state. Tool and module are built together.
extern "C" int kalo_tool_rewrite_pdf(const kalo_tool::Options *options);
