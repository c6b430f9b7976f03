// One bilevel page through the library, in the form the output needs, in
// the mode the user chose; for the default lossless mode both lossless
// codings are made and the smaller kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "kalo_jbig2.h"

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
    const char *mode = "";              // "generic", "symbol" or "lossy"
    std::vector<uint8_t> globals;       // kPdf: the symbol dictionary, empty for generic
    std::vector<uint8_t> data;          // kPdf: the page segments; else the whole output
    size_t bytes() const { return globals.size() + data.size(); }
};

// One per worker: an encoder over the reference host.
class PageEncoder {
public:
    PageEncoder();
    ~PageEncoder();
    PageEncoder(const PageEncoder &) = delete;
    PageEncoder &operator=(const PageEncoder &) = delete;
    bool ready() const { return encoder_ != nullptr; }

    // Encodes `page` (1 bpp, 1 = black); false with a reason on failure.
    bool encode(Pix *page, Mode mode, uint32_t quality, PageForm form, EncodedPage *out, std::string *error);

private:
    kalo_jbig2_result run(Pix *page, bool symbol, uint32_t quality, PageForm form, uint32_t dpi, EncodedPage *out);

    kalo_jbig2_encoder *encoder_ = nullptr;
};

}  // namespace kalo_tool
