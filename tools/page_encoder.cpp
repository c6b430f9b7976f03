// SPDX-License-Identifier: BSD-2-Clause
#include "page_encoder.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "kalo_jbig2_document.h"
#include "kalo_jbig2_host.h"

namespace kalo_tool {

namespace {

uint32_t read_le32(const uint8_t *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

const char *describe_result(kalo_jbig2_result rc) {
    switch (rc) {
        case KALO_JBIG2_ERR_NOT_ALLOWED: return "the encoder refused the page";
        // The reference host's matcher fails only when an allocation does:
        // the pages the tool hands it are within its range.
        case KALO_JBIG2_ERR_MATCHER: return "the symbol matcher failed: out of memory";
        case KALO_JBIG2_ERR_MEMORY: return "out of memory, or the page is too large";
        case KALO_JBIG2_ERR_INCONSISTENT: return "the symbol matcher gave inconsistent data";
        default: return kalo_jbig2_doc_result_name(rc);
    }
}

namespace {

// The output block, freed on every path.
struct OutputBlock {
    kalo_jbig2_mem_handle handle = 0;
    ~OutputBlock() { kalo_jbig2_host_free_output(handle); }
};

}  // namespace

PageEncoder::PageEncoder() : workspace_(kalo_jbig2_host_workspace_create()) {
    if (workspace_ == nullptr) return;
    encoder_ = kalo_jbig2_enc_create(nullptr, kalo_jbig2_host_alloc, kalo_jbig2_host_free, kalo_jbig2_host_realloc,
                                     kalo_jbig2_host_lock, kalo_jbig2_host_unlock, nullptr, workspace_, nullptr,
                                     kalo_jbig2_host_matcher());
}

PageEncoder::~PageEncoder() {
    if (encoder_ != nullptr) kalo_jbig2_enc_destroy(encoder_);
    kalo_jbig2_host_workspace_destroy(workspace_);  // after the encoder that used it
}

std::vector<Coding> codings_of(Mode mode, uint32_t quality) {
    switch (mode) {
        // Symbol mode needs more memory than one generic region, so the
        // generic coding comes first: when symbol mode fails it stands.
        case Mode::kLossless: return {{false, 255}, {true, 255}};
        case Mode::kGeneric: return {{false, 255}};
        case Mode::kSymbol: return {{true, 255}};
        case Mode::kLossy: return {{false, 255}, {true, quality}};
    }
    return {};
}

bool to_byte_order(Pix *page) { return pixEndianByteSwap(page) == 0; }

bool PageEncoder::encode(Pix *page, Coding coding, PageForm form, EncodedPage *out, std::string *error) {
    kalo_jbig2_enc_set_compression_mode(encoder_, coding.symbol ? 1 : 0);
    kalo_jbig2_enc_set_output_mode(encoder_, form == PageForm::kFile ? 0 : 1);
    kalo_jbig2_result rc = KALO_JBIG2_OK;
    if (coding.symbol) rc = kalo_jbig2_enc_set_param_quality_factor(encoder_, coding.quality);
    // The matcher scales its rules by one resolution; the finer one is the
    // size of a pixel along the page's long strokes.
    const uint32_t dpi = std::max(out->x_dpi, out->y_dpi);
    OutputBlock block;
    uint32_t size = 0;
    if (rc == KALO_JBIG2_OK) {
        rc =
            kalo_jbig2_enc_img_compress_bw(encoder_, static_cast<uint32_t>(pixGetHeight(page)),
                                           static_cast<uint32_t>(pixGetWidth(page)),
                                           static_cast<uint32_t>(pixGetWpl(page)) * 4, dpi, /*black_is_one=*/1,
                                           reinterpret_cast<const uint8_t *>(pixGetData(page)), &block.handle, &size);
    }
    if (rc != KALO_JBIG2_OK) {
        *error = describe_result(rc);
        return false;
    }
    const uint8_t *p = kalo_jbig2_host_output_bytes(block.handle);
    out->globals.clear();
    if (form == PageForm::kPdf && coding.symbol) {
        // The 18-byte directory locates the global and the page segments.
        const uint32_t globals_offset = read_le32(p + 2), globals_length = read_le32(p + 6);
        const uint32_t page_offset = read_le32(p + 10), page_length = read_le32(p + 14);
        out->globals.assign(p + globals_offset, p + globals_offset + globals_length);
        out->data.assign(p + page_offset, p + page_offset + page_length);
    } else {
        out->data.assign(p, p + size);
    }
    out->width = static_cast<uint32_t>(pixGetWidth(page));
    out->height = static_cast<uint32_t>(pixGetHeight(page));
    out->mode = !coding.symbol ? "generic" : coding.quality == 255 ? "symbol" : "lossy";
    return true;
}

}  // namespace kalo_tool
