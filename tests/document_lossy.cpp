// SPDX-License-Identifier: BSD-2-Clause
#include "document_lossy.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "decoders.h"
#include "kalo_jbig2_document.h"

namespace kalo_test {

// Returns pages only if every encoder call succeeds and jbig2dec gives back as many pages as went
// in; an empty `pages` ends as nothing, since finishing a document without pages is refused.
std::optional<std::vector<Bitmap>> document_lossy_pages(const std::vector<Bitmap> &pages, uint32_t dpi,
                                                        uint32_t quality, uint32_t group_pages, size_t *bytes) {
    kalo_jbig2_doc_options options = kalo_jbig2_doc_default_options();
    options.quality = quality;
    options.mode = KALO_JBIG2_DOC_SYMBOL;
    options.group_pages = group_pages;
    kalo_jbig2_document *doc = kalo_jbig2_doc_create(&options);
    if (doc == nullptr) return std::nullopt;
    // Once false, `ok` short-circuits every later encoder call, while the stream, document and
    // buffer are still released below.
    bool ok = true;
    for (const Bitmap &page : pages)
        ok = ok && kalo_jbig2_doc_add_page(doc, page.width, page.height, page.stride(), 1, page.rows.data(), dpi,
                                           dpi) == KALO_JBIG2_OK;
    ok = ok && kalo_jbig2_doc_finish(doc) == KALO_JBIG2_OK;
    char *buffer = nullptr;
    size_t size = 0;
    if (FILE *memory = open_memstream(&buffer, &size); memory != nullptr) {
        ok = ok && kalo_jbig2_doc_write_file(doc, memory) == KALO_JBIG2_OK;
        // Closing flushes the stream; until then `buffer` and `size` need not hold all that was
        // written.
        std::fclose(memory);
    } else {
        ok = false;
    }
    kalo_jbig2_doc_destroy(doc);
    std::vector<uint8_t> file(buffer, buffer + size);
    std::free(buffer);
    if (!ok) return std::nullopt;
    // Set before decoding, so the size is reported even when the page count then mismatches.
    if (bytes != nullptr) *bytes = file.size();
    std::vector<Bitmap> decoded = decode_jbig2_pages(file);
    if (decoded.size() != pages.size()) return std::nullopt;
    return decoded;
}

std::optional<Bitmap> document_lossy(const Bitmap &input, uint32_t dpi, uint32_t quality) {
    std::optional<std::vector<Bitmap>> pages = document_lossy_pages({input}, dpi, quality);
    if (!pages.has_value()) return std::nullopt;
    // One page in means exactly one out here, so front() exists.
    return std::move(pages->front());
}

}  // namespace kalo_test
