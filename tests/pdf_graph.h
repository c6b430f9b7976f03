// SPDX-License-Identifier: BSD-2-Clause
// A PDF's object graph as text, read with qpdf, for telling what a rewrite
// changed. In a file of its own, built as C++17: qpdf 11's headers do not
// build as C++20 under clang 14.
#pragma once

#include <string>

namespace kalo_test {

// The graph from the trailer's /Root and /Info: objects by the order they
// are reached, not their numbers (a rewrite renumbers them). Of a bilevel
// image only its size and mask flag are kept: its filter, data and /Decode
// are what a rewrite changes. Every other stream's data as stored, soft
// masks' too. Throws where qpdf cannot read the file.
std::string pdf_graph(const std::string &path);

}  // namespace kalo_test
