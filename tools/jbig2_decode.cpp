// SPDX-License-Identifier: BSD-2-Clause
#include "jbig2_decode.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" {
#include <jbig2.h>
}

#include "jbig2_claims.h"

namespace kalo_tool {

namespace {

// jbig2dec's allocations, counted against a cap: a page information
// segment may claim any size. Each block carries its size in front.
struct CappedAllocator {
    Jbig2Allocator base;  // first: jbig2dec hands back its address
    // `used` never passes `cap`, so `cap - used` cannot wrap. Only the sizes asked for are
    // counted, not the headers in front.
    uint64_t cap = 0;
    uint64_t used = 0;
    // Once set it stays set, which lets a failure be put down to the budget whatever jbig2dec
    // reports.
    bool over = false;
};

// A whole alignment unit, so that the address after the header is aligned as malloc's own is.
constexpr size_t kHeader = alignof(std::max_align_t);

void *capped_alloc(Jbig2Allocator *allocator, size_t size) {
    auto *a = reinterpret_cast<CappedAllocator *>(allocator);
    if (size > a->cap - a->used || size > SIZE_MAX - kHeader) {
        a->over = true;
        return nullptr;
    }
    auto *block = static_cast<unsigned char *>(std::malloc(size + kHeader));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof size);
    a->used += size;
    return block + kHeader;
}

void capped_free(Jbig2Allocator *allocator, void *p) {
    if (p == nullptr) return;
    auto *a = reinterpret_cast<CappedAllocator *>(allocator);
    unsigned char *block = static_cast<unsigned char *>(p) - kHeader;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    a->used -= size;
    std::free(block);
}

// Only growth is charged: from 100 to 150 bytes needs 50 free under the cap. On failure the old
// block and its count stay as they were, as realloc's contract asks.
void *capped_realloc(Jbig2Allocator *allocator, void *p, size_t size) {
    if (p == nullptr) return capped_alloc(allocator, size);
    auto *a = reinterpret_cast<CappedAllocator *>(allocator);
    unsigned char *block = static_cast<unsigned char *>(p) - kHeader;
    size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    if ((size > old && size - old > a->cap - a->used) || size > SIZE_MAX - kHeader) {
        a->over = true;
        return nullptr;
    }
    auto *grown = static_cast<unsigned char *>(std::realloc(block, size + kHeader));
    if (grown == nullptr) return nullptr;
    std::memcpy(grown, &size, sizeof size);
    a->used = a->used - old + size;
    return grown + kHeader;
}

struct Errors {
    std::string first;
    bool any = false;
};

// Keeps the first warning or fatal message; a warning alone is enough to fail the decode. No
// exception may leave, since the caller is C code.
void on_message(void *data, const char *message, Jbig2Severity severity, uint32_t) {
    if (severity != JBIG2_SEVERITY_FATAL && severity != JBIG2_SEVERITY_WARNING) return;
    auto *errors = static_cast<Errors *>(data);
    if (errors->any) return;
    errors->any = true;
    try {
        errors->first = message != nullptr ? message : "";
    } catch (...) {
        // the fault is recorded without its words
    }
}

struct FreeContext {
    void operator()(Jbig2Ctx *ctx) const { jbig2_ctx_free(ctx); }
};
struct FreeGlobals {
    void operator()(Jbig2GlobalCtx *ctx) const { jbig2_global_ctx_free(ctx); }
};

}  // namespace

bool decode_jbig2(const uint8_t *page, size_t page_size, const uint8_t *globals, size_t globals_size, uint32_t width,
                  uint32_t height, uint64_t max_memory, std::vector<uint8_t> *rows, std::string *why) {
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits.
    const uint64_t pixels = uint64_t{width} * height;
    if (!jbig2_claims_fit(globals, globals_size, pixels, why) || !jbig2_claims_fit(page, page_size, pixels, why))
        return false;
    // The contexts keep pointers to this and to `errors`, so both are declared first and destroyed
    // last.
    CappedAllocator allocator{{capped_alloc, capped_free, capped_realloc}, max_memory, 0, false};
    Errors errors;
    auto failed = [&](const char *what) {
        *why = allocator.over ? "decoding it would take more than the memory budget (--memory)"
                              : std::string("jbig2dec: ") + (errors.first.empty() ? what : errors.first);
        return false;
    };
    // Declared before `ctx`, which refers to it, so that the page's context is freed first.
    std::unique_ptr<Jbig2GlobalCtx, FreeGlobals> global;
    if (globals_size != 0) {
        Jbig2Ctx *g = jbig2_ctx_new(&allocator.base, JBIG2_OPTIONS_EMBEDDED, nullptr, on_message, &errors);
        if (g == nullptr) return failed("out of memory");
        if (jbig2_data_in(g, globals, globals_size) < 0 || errors.any) {
            jbig2_ctx_free(g);
            return failed("the globals do not decode");
        }
        global.reset(jbig2_make_global_ctx(g));  // takes `g` over
    }
    std::unique_ptr<Jbig2Ctx, FreeContext> ctx(
        jbig2_ctx_new(&allocator.base, JBIG2_OPTIONS_EMBEDDED, global.get(), on_message, &errors));
    if (ctx == nullptr) return failed("out of memory");
    if (jbig2_data_in(ctx.get(), page, page_size) < 0 || errors.any) return failed("the page does not decode");
    // Null while the page is still unfinished, as well as when there is none.
    Jbig2Image *image = jbig2_page_out(ctx.get());
    if (image == nullptr) {
        // Embedded streams need not end their page.
        if (jbig2_complete_page(ctx.get()) < 0 || errors.any) return failed("the page does not decode");
        image = jbig2_page_out(ctx.get());
    }
    if (image == nullptr) return failed("no page in the stream");
    // Copied now because the size message below is built after the image is released.
    const uint32_t got_width = image->width, got_height = image->height;
    bool ok = got_width == width && got_height == height && !errors.any;
    if (ok) {
        // Rows are packed to whole bytes, 10 pixels taking 2, while the image's own stride may be
        // longer; hence the separate row offsets. JBIG2 stores black as 1, so the bytes are
        // inverted and black becomes 0, with padding bits inverted too.
        const size_t stride = (size_t{width} + 7) / 8;
        try {
            rows->assign(stride * height, 0);
            for (uint32_t y = 0; y < height; ++y)
                for (size_t i = 0; i < stride; ++i)
                    (*rows)[y * stride + i] = static_cast<uint8_t>(~image->data[size_t{y} * image->stride + i]);
        } catch (...) {
            // The image is a plain pointer that no destructor releases, so it goes back to the
            // context before the exception travels on.
            jbig2_release_page(ctx.get(), image);
            throw;
        }
    }
    jbig2_release_page(ctx.get(), image);
    if (!ok) {
        // A decoder message takes precedence over a size mismatch, which may be only its
        // consequence.
        if (errors.any) return failed("");
        *why = "the JBIG2 page is " + std::to_string(got_width) + " x " + std::to_string(got_height) +
               ", not the image's size";
        return false;
    }
    return true;
}

}  // namespace kalo_tool
