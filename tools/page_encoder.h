// SPDX-License-Identifier: BSD-2-Clause
// One bilevel page through the library, in the form the output needs, in
// the mode the user chose; for the default lossless mode both lossless
// codings are made and the smaller kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "kalo_jbig2.h"
#include "kalo_jbig2_host.h"

struct Pix;

namespace kalo_tool {

enum class PageForm {
    kPdf,       // the global segments and the page segments apart
    kFile,      // a stand-alone JBIG2 file
    kEmbedded,  // the library's embedded output as it is
};

struct EncodedPage {
    uint32_t width = 0, height = 0;
    uint32_t x_dpi = 0, y_dpi = 0;
    const char *mode = "";         // "generic", "symbol" or "lossy"
    std::vector<uint8_t> globals;  // kPdf: the symbol dictionary, empty for generic
    std::vector<uint8_t> data;     // kPdf: the page segments; else the whole output
    size_t bytes() const { return globals.size() + data.size(); }
};

// A library result in words.
const char *describe_result(kalo_jbig2_result rc);

// How a page is coded: one generic region, or symbol mode at a quality.
struct Coding {
    bool symbol = false;
    uint32_t quality = 255;
};

// The codings a mode makes; in the default lossless mode both, the smaller
// kept.
std::vector<Coding> codings_of(Mode mode, uint32_t quality);

// Readies a decoded page (1 bpp, 1 = black) for the library, in place:
// Leptonica keeps rows in native 32-bit words with the leftmost pixel in
// the top bit; the library reads bytes, leftmost pixel first.
bool to_byte_order(Pix *page);

// One per worker: an encoder over the reference host, its matcher working
// in a workspace of its own from page to page.
class PageEncoder {
public:
    PageEncoder();
    ~PageEncoder();
    PageEncoder(const PageEncoder &) = delete;
    PageEncoder &operator=(const PageEncoder &) = delete;
    bool ready() const { return encoder_ != nullptr; }

    // Codes `page`, in byte order, into `out`, whose size and resolution
    // are already set; false with a reason on failure.
    bool encode(Pix *page, Coding coding, PageForm form, EncodedPage *out, std::string *error);

private:
    kalo_jbig2_host_workspace *workspace_ = nullptr;
    kalo_jbig2_encoder *encoder_ = nullptr;
};

}  // namespace kalo_tool
