#include "document_lossy.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "decoders.h"
#include "kalo_jbig2_document.h"

namespace kalo_test {

std::optional<Bitmap> document_lossy(const Bitmap &input, uint32_t dpi, uint32_t quality) {
    kalo_jbig2_doc_options options = kalo_jbig2_doc_default_options();
    options.quality = quality;
    options.mode = KALO_JBIG2_DOC_SYMBOL;
    kalo_jbig2_document *doc = kalo_jbig2_doc_create(&options);
    if (doc == nullptr) return std::nullopt;
    bool ok = kalo_jbig2_doc_add_page(doc, input.width, input.height, input.stride(), 1, input.rows.data(), dpi,
                                      dpi) == KALO_JBIG2_OK &&
              kalo_jbig2_doc_finish(doc) == KALO_JBIG2_OK;
    char *buffer = nullptr;
    size_t size = 0;
    if (FILE *memory = open_memstream(&buffer, &size); memory != nullptr) {
        ok = kalo_jbig2_doc_write_file(doc, memory) == KALO_JBIG2_OK && ok;
        std::fclose(memory);
    } else {
        ok = false;
    }
    kalo_jbig2_doc_destroy(doc);
    std::vector<uint8_t> file(buffer, buffer + size);
    std::free(buffer);
    if (!ok) return std::nullopt;
    return decode_jbig2_file(file);
}

}  // namespace kalo_test
