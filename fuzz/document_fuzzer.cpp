// SPDX-License-Identifier: BSD-2-Clause
// Documents: one page from the fuzzer's bytes, and pages made of it (the
// same page again, moved on a larger canvas, cut to its upper half), through
// the document encoder in every mode, shared, unshared and grouped. Every
// lossless page must decode exactly through jbig2dec, from the multi-page
// file and from its embedded stream with its group's globals; lossy pages
// must decode alike both ways. The file written a group at a time as the
// groups are coded, with the header of an unknown page count, holds the
// same segments as the whole document's.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "decoders.h"
#include "fuzz_input.h"
#include "kalo_jbig2_document.h"

using kalo_fuzz::require;
using kalo_test::Bitmap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kalo_fuzz::FuzzInput in{data, size};
    const uint8_t settings = in.byte();
    kalo_jbig2_doc_options options = kalo_jbig2_doc_default_options();
    options.mode = settings % 3;
    options.share = (settings & 4) == 0 ? 1 : 0;
    options.group_pages = options.share != 0 ? (settings >> 3) & 3 : 0;
    options.quality = (settings & 0x20) != 0 ? in.byte() : 255;
    const uint8_t shift = in.byte();
    const kalo_fuzz::FuzzPage fuzz_page = kalo_fuzz::read_page(in, 600, 160);
    const Bitmap &first = fuzz_page.visible;
    const uint32_t dx = shift & 15, dy = shift >> 4;
    std::vector<Bitmap> pages = {first, first,
                                 kalo_test::placed(first, first.width + dx + 3, first.height + dy + 1, dx, dy)};
    if (first.height > 1) pages.push_back(kalo_test::placed(first, first.width, first.height / 2, 0, 0));

    kalo_jbig2_document *doc = kalo_jbig2_doc_create(&options);
    require(doc != nullptr, "document created");
    char *streamed_buffer = nullptr;
    size_t streamed_size = 0;
    FILE *streamed_memory = open_memstream(&streamed_buffer, &streamed_size);
    kalo_jbig2_doc_file *streamed =
        streamed_memory != nullptr ? kalo_jbig2_doc_file_begin(streamed_memory, 0) : nullptr;
    require(streamed != nullptr, "streamed file begun");
    uint32_t next_group = 0;
    const auto write_coded = [&] {
        for (; kalo_jbig2_doc_group_coded(doc, next_group) != 0; ++next_group)
            require(kalo_jbig2_doc_write_group_file(doc, next_group, streamed) == KALO_JBIG2_OK, "group written");
    };
    // The first page as the fuzzer laid its rows out (refused when they are
    // shorter than the page), the others tightly.
    std::vector<Bitmap> added;  // the pages the document holds, in order
    const kalo_jbig2_result rc = kalo_jbig2_doc_add_page(doc, first.width, first.height, fuzz_page.bytes_per_row,
                                                         fuzz_page.black_is_one, fuzz_page.raster.data(), 300, 300);
    if (fuzz_page.bytes_per_row < first.stride()) {
        require(rc == KALO_JBIG2_ERR_NOT_ALLOWED, "rows shorter than the page are refused");
    } else {
        require(rc == KALO_JBIG2_OK, "page added");
        added.push_back(first);
    }
    write_coded();
    for (size_t k = 1; k < pages.size(); ++k) {
        const Bitmap &p = pages[k];
        require(kalo_jbig2_doc_add_page(doc, p.width, p.height, p.stride(), 1, p.rows.data(), 200, 100) ==
                    KALO_JBIG2_OK,
                "page added");
        added.push_back(p);
        write_coded();
    }
    require(kalo_jbig2_doc_finish(doc) == KALO_JBIG2_OK, "document finished");
    write_coded();
    require(kalo_jbig2_doc_file_end(streamed) == KALO_JBIG2_OK, "streamed file ended");
    std::fclose(streamed_memory);
    const std::vector<uint8_t> streamed_file(streamed_buffer, streamed_buffer + streamed_size);
    std::free(streamed_buffer);
    require(kalo_jbig2_doc_page_count(doc) == added.size(), "every page counted");

    char *buffer = nullptr;
    size_t file_size = 0;
    FILE *memory = open_memstream(&buffer, &file_size);
    require(memory != nullptr && kalo_jbig2_doc_write_file(doc, memory) == KALO_JBIG2_OK, "file written");
    std::fclose(memory);
    const std::vector<uint8_t> file(buffer, buffer + file_size);
    std::free(buffer);
    const std::vector<Bitmap> decoded = kalo_test::decode_jbig2_pages(file);
    require(decoded.size() == added.size(), "every page of the file decodes");
    // Headers of 13 bytes (a count) and 9 (unknown, T.88 7.4.2.1.2), then the same segments.
    require(streamed_file.size() + 4 == file.size() &&
                std::equal(file.begin(), file.begin() + 8, streamed_file.begin()) &&
                streamed_file[8] == (file[8] | 2) &&
                std::equal(streamed_file.begin() + 9, streamed_file.end(), file.begin() + 13),
            "the file written group by group holds the whole file's segments");

    const bool exact = options.quality == 255 || options.mode == KALO_JBIG2_DOC_GENERIC;
    for (uint32_t k = 0; k < added.size(); ++k) {
        if (exact) require(decoded[k] == added[k], "lossless file page decodes to the page");
        require(decoded[k].width == added[k].width && decoded[k].height == added[k].height, "page size kept");
        const uint8_t *stream = nullptr, *globals = nullptr;
        size_t stream_size = 0, globals_size = 0;
        kalo_jbig2_doc_page_info info{};
        require(kalo_jbig2_doc_page_stream(doc, k, &stream, &stream_size, &info) == KALO_JBIG2_OK, "page stream");
        require(kalo_jbig2_doc_globals(doc, info.group, &globals, &globals_size) == KALO_JBIG2_OK, "globals");
        const std::optional<Bitmap> embedded =
            kalo_test::decode_jbig2_embedded(std::vector<uint8_t>(stream, stream + stream_size),
                                             std::vector<uint8_t>(globals, globals + globals_size));
        require(embedded.has_value() && *embedded == decoded[k], "the stream decodes as the file's page");
    }
    kalo_jbig2_doc_destroy(doc);
    return 0;
}
