// SPDX-License-Identifier: BSD-2-Clause
// The whole run: inputs read in order, pages binarised and encoded by a pool
// of workers (one encoder each), written in input order. At most a few pages
// per worker are in flight, and only while their estimated memory stays
// within the run's budget (one page always runs), so memory follows the
// workers and the budget, not the document.
#pragma once

#include <string>

#include "command_line.h"
#include "page_sink.h"

namespace kalo_tool {

// Returns the exit code; every failure has printed one line naming the file
// and the reason.
int run_pipeline(const Options &options, PageForm form, PageSink &sink);

}  // namespace kalo_tool
