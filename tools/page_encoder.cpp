#include "page_encoder.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "kalo_jbig2_host.h"

namespace kalo_tool {

namespace {

uint32_t read_le32(const uint8_t *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

const char *describe(kalo_jbig2_result rc) {
    switch (rc) {
        case KALO_JBIG2_ERR_NOT_ALLOWED: return "the encoder refused the page";
        case KALO_JBIG2_ERR_MATCHER: return "the symbol matcher failed";
        case KALO_JBIG2_ERR_MEMORY: return "out of memory, or the page is too large";
        case KALO_JBIG2_ERR_INCONSISTENT: return "the symbol matcher gave inconsistent data";
        default: return "unknown encoder error";
    }
}

// The output block, freed on every path.
struct OutputBlock {
    kalo_jbig2_mem_handle handle = 0;
    ~OutputBlock() { kalo_jbig2_host_free_output(handle); }
};

}  // namespace

PageEncoder::PageEncoder() : encoder_(kalo_jbig2_host_create_encoder(nullptr)) {}

PageEncoder::~PageEncoder() {
    if (encoder_ != nullptr) kalo_jbig2_enc_destroy(encoder_);
}

kalo_jbig2_result PageEncoder::run(Pix *page, bool symbol, uint32_t quality, PageForm form, uint32_t dpi,
                                   EncodedPage *out) {
    kalo_jbig2_enc_set_compression_mode(encoder_, symbol ? 1 : 0);
    if (symbol) {
        if (kalo_jbig2_result rc = kalo_jbig2_enc_set_param_quality_factor(encoder_, quality); rc != KALO_JBIG2_OK)
            return rc;
    }
    kalo_jbig2_enc_set_output_mode(encoder_, form == PageForm::kFile ? 0 : 1);
    // Leptonica keeps rows in native 32-bit words with the leftmost pixel in
    // the top bit; the library reads bytes, leftmost pixel first.
    Pix *bytes = pixEndianByteSwapNew(page);
    if (bytes == nullptr) return KALO_JBIG2_ERR_MEMORY;
    OutputBlock block;
    uint32_t size = 0;
    const kalo_jbig2_result rc = kalo_jbig2_enc_img_compress_bw(
        encoder_, static_cast<uint32_t>(pixGetHeight(bytes)), static_cast<uint32_t>(pixGetWidth(bytes)),
        static_cast<uint32_t>(pixGetWpl(bytes)) * 4, dpi, /*black_is_one=*/1,
        reinterpret_cast<const uint8_t *>(pixGetData(bytes)), &block.handle, &size);
    pixDestroy(&bytes);
    if (rc != KALO_JBIG2_OK) return rc;
    const uint8_t *p = kalo_jbig2_host_output_bytes(block.handle);
    out->globals.clear();
    if (form == PageForm::kPdf && symbol) {
        // The 18-byte directory locates the global and the page segments.
        const uint32_t globals_offset = read_le32(p + 2), globals_length = read_le32(p + 6);
        const uint32_t page_offset = read_le32(p + 10), page_length = read_le32(p + 14);
        out->globals.assign(p + globals_offset, p + globals_offset + globals_length);
        out->data.assign(p + page_offset, p + page_offset + page_length);
    } else {
        out->data.assign(p, p + size);
    }
    out->mode = !symbol ? "generic" : quality == 255 ? "symbol" : "lossy";
    return KALO_JBIG2_OK;
}

bool PageEncoder::encode(Pix *page, Mode mode, uint32_t quality, PageForm form, EncodedPage *out,
                         std::string *error) {
    out->width = static_cast<uint32_t>(pixGetWidth(page));
    out->height = static_cast<uint32_t>(pixGetHeight(page));
    // The matcher scales its rules by one resolution; the finer one is the
    // size of a pixel along the page's long strokes.
    const uint32_t dpi = std::max(out->x_dpi, out->y_dpi);
    kalo_jbig2_result rc = KALO_JBIG2_OK;
    if (mode == Mode::kLossless) {
        EncodedPage symbol = *out;
        rc = run(page, /*symbol=*/false, 255, form, dpi, out);
        // Symbol mode needs more memory than one generic region; when it
        // fails the generic page, already made, stands.
        if (rc == KALO_JBIG2_OK && run(page, /*symbol=*/true, 255, form, dpi, &symbol) == KALO_JBIG2_OK &&
            symbol.bytes() < out->bytes())
            *out = std::move(symbol);
    } else {
        rc = run(page, mode != Mode::kGeneric, mode == Mode::kGeneric ? 255 : quality, form, dpi, out);
    }
    if (rc != KALO_JBIG2_OK) {
        *error = describe(rc);
        return false;
    }
    return true;
}

}  // namespace kalo_tool
