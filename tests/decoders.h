// SPDX-License-Identifier: BSD-2-Clause
// Independent decoders as oracles: jbig2dec in process, and PDF renderers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pages.h"

namespace kalo_test {

// Decodes a stand-alone JBIG2 file with jbig2dec; nothing on a decoder error.
// `messages` collects the decoder's warnings and errors.
std::optional<Bitmap> decode_jbig2_file(const std::vector<uint8_t> &file, std::string *messages = nullptr);

// Every page of a JBIG2 file, in order, as far as jbig2dec gets.
std::vector<Bitmap> decode_jbig2_pages(const std::vector<uint8_t> &file, std::string *messages = nullptr);

// Decodes embedded page segments (optionally with global segments) with
// jbig2dec's embedded mode.
std::optional<Bitmap> decode_jbig2_embedded(const std::vector<uint8_t> &page_segments,
                                            const std::vector<uint8_t> &globals = {},
                                            std::string *messages = nullptr);

// Decodes any of the library's outputs: a file, embedded lossless page
// segments, or embedded symbol-mode output behind its 18-byte directory.
std::optional<Bitmap> decode_output(const std::vector<uint8_t> &output, bool embedded,
                                    std::string *messages = nullptr);

// Wraps embedded page segments as a JBIG2 file: file header in front, end of
// page and end of file behind.
std::vector<uint8_t> wrap_as_file(const std::vector<uint8_t> &page_segments, uint32_t next_segment);

// A one-page PDF whose page is the image: a /JBIG2Decode XObject over
// `page_segments`, with `globals` as its /JBIG2Globals when not empty.
std::vector<uint8_t> pdf_around(const std::vector<uint8_t> &page_segments, const std::vector<uint8_t> &globals,
                                uint32_t width, uint32_t height);

// Renders a page of a PDF at `dpi` as a bilevel page, with "pdftoppm"
// (poppler), "mutool" (MuPDF), "gs" (Ghostscript) or "pdfjs" (pdf.js under
// node, which reads the page's image at its own size).
std::optional<Bitmap> render_pdf(const std::string &renderer, const std::string &pdf_path, uint32_t dpi = 72,
                                 uint32_t page = 1);

// Where pdf.js is installed (KALO_PDFJS_DIR, set up by scripts/test), or ""
// when it or node is missing.
std::string pdfjs_dir();

}  // namespace kalo_test
