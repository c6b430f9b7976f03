// SPDX-License-Identifier: BSD-2-Clause
#include "symbol_page.h"

#include "../stream/big_endian.h"
#include "../stream/segment_header.h"
#include "page_analysis.h"
#include "residue_region.h"
#include "symbol_dictionary.h"
#include "text_region.h"

namespace kalo {

namespace {

// Encodes one page in symbol mode, from raster to a complete JBIG2 file or to an embedded block
// with a directory in front. encode_symbol_page runs the matcher through with_matcher, obtains the
// output block with room for its head, and has write_segments append the dictionary, the page
// information and text region, and the residue if there is one. PageBlocks holds what analysis
// allocated until its last reader is done. The order is fixed: the text region names the
// dictionary's segment number, and the directory needs lengths known only at the end.
constexpr int32_t kOptionB = 1;
constexpr int32_t kOptionC = 1;
constexpr uint32_t kEndSegmentsBytes = 22;

// Slots 0 to 12 are tested before the matcher is used; 13 to 16 must be
// there too, so they are tested with them.
bool matcher_complete(const kalo_jbig2_matcher_table &m) {
    return m.get_class_bitmap && m.process_page && m.next_instance && m.get_instance_position && m.first_class &&
           m.next_class && m.first_instance && m.get_class_size && m.set_resolution && m.set_option_a &&
           m.set_option_b && m.destroy_instance && m.create_instance && m.class_count && m.instance_count &&
           m.set_option_c && m.set_quality;
}

// Everything analysis leaves behind, freed through one door on every path.
struct PageBlocks {
    // Its `memory` member is what the frees below go through, so it has to be set before analysis
    // runs.
    PageAnalysis analysis;
    WordBitmap page_bitmap;

    // Runs twice on a page that gets as far as write_segments, once there and once from the final
    // free_all. It depends on free_block, which gets the handle's address, accepting a handle it
    // has already dealt with.
    void free_analysis() {
        free_block(analysis.memory, &analysis.records_handle);
        free_block(analysis.memory, &analysis.pool_handle);
    }
    void free_page_bitmap() { free_block(analysis.memory, &page_bitmap.handle); }
    void free_all() {
        free_page_bitmap();
        free_analysis();
    }
};

// Everything after the first output block: the segments of the page.
ResultCode write_segments(const HostMemory &memory, PageBlocks &blocks, bool embedded, uint32_t height,
                          uint32_t width, uint32_t resolution, MemHandle &out_handle, uint32_t &out_size) {
    uint32_t segment_counter = 0;
    uint32_t dictionary_segment = 0;
    // What is already in the block is the head, so lengths are taken as differences from here.
    const uint32_t globals_start = out_size;
    if (ResultCode rc = write_symbol_dictionary_segment(memory, blocks.analysis, segment_counter, dictionary_segment,
                                                        out_handle, out_size);
        rc != kOk) {
        return rc;
    }
    // The dictionary just written forms the globals; everything appended from here on belongs to
    // the page.
    const uint32_t page_start = out_size;
    const ResultCode text_rc =
        write_text_region_segments(memory, blocks.analysis, segment_counter, dictionary_segment, width, height,
                                   resolution, out_handle, out_size);
    // Freed before the result is looked at, so success and failure both release it. The text
    // region was the last to read the classes and instances.
    blocks.free_analysis();
    if (text_rc != kOk) return text_rc;
    // A zero handle means that analysis left no page bitmap, and then no residue segment is
    // written.
    if (blocks.page_bitmap.handle != 0) {
        const ResultCode residue_rc =
            write_residue_region_segment(memory, segment_counter, blocks.page_bitmap, out_handle, out_size);
        blocks.free_page_bitmap();
        if (residue_rc != kOk) return residue_rc;
    }

    if (embedded) {
        // With a dictionary of 100 bytes and 400 bytes of page segments this is {18, 100, 118,
        // 400}. Embedded output gets no end-of-page or end-of-file segment.
        const EmbeddedDirectory directory = {kEmbeddedDirectoryBytes, page_start - globals_start,
                                             kEmbeddedDirectoryBytes + page_start - globals_start,
                                             out_size - page_start};
        // The appends may have changed the handle, so the head is reached through the current one.
        auto *base = static_cast<uint8_t *>(memory.lock(memory.context, out_handle));
        write_embedded_directory(base, directory);
        memory.unlock(memory.context, out_handle);
        return kOk;
    }
    // Both segments consist of a header alone, 11 bytes each, which makes up kEndSegmentsBytes.
    const SegmentHeaderInfo end_of_page = {segment_counter, kEndOfPage, 0, 0, 1, 0, {0, 0}, 0};
    const SegmentHeaderInfo end_of_file = {segment_counter + 1, kEndOfFile, 0, 0, 0, 0, {0, 0}, 0};
    return grow_output(memory, &out_handle, &out_size, kEndSegmentsBytes, [&](uint8_t *p) {
        p += write_segment_header(p, end_of_page);
        write_segment_header(p, end_of_file);
    });
}

}  // namespace

namespace {

// `analyse(context)` with a matcher instance made for it and configured.
template <typename Analyse>
ResultCode with_matcher(const HostMemory &memory, const kalo_jbig2_matcher_table &matcher, uint32_t quality_factor,
                        Analyse &&analyse) {
    // An incomplete table gives the same result as a failed allocation, and it is found before an
    // instance exists.
    if (!matcher_complete(matcher)) return kNoMemory;
    void *instance = matcher.create_instance(memory.matcher_arg1, memory.matcher_arg2, memory.matcher_arg3);
    if (instance == nullptr) return kNoMemory;
    const MemHandle context_handle = memory.alloc(memory.context, sizeof(AnalysisContext));
    if (context_handle == 0) {
        // The instance exists by now but no context holds it yet, so it has to be destroyed here.
        matcher.destroy_instance(instance);
        return kNoMemory;
    }
    auto *context = static_cast<AnalysisContext *>(memory.lock(memory.context, context_handle));
    *context = {context_handle, instance, memory, 1, &matcher};

    matcher.set_option_b(instance, kOptionB);
    matcher.set_option_c(instance, kOptionC);
    matcher.set_quality(instance, quality_factor);
    // The result is kept rather than returned at once, so that the instance and the context go on
    // every path.
    const ResultCode rc = analyse(*context);
    context->matcher->destroy_instance(context->instance);
    // Read through the context, so `m` must not be used once the block is freed.
    const HostMemory &m = context->memory;
    m.free(m.context, context_handle);  // still locked; the host's free accepts it
    return rc;
}

}  // namespace

ResultCode run_page_analysis(const HostMemory &memory, const kalo_jbig2_matcher_table &matcher,
                             uint32_t quality_factor, PageAnalysis &analysis, WordBitmap &page_bitmap,
                             uint32_t height, uint32_t width, uint32_t bytes_per_row, uint32_t resolution,
                             uint8_t black_is_one, const uint8_t *data) {
    return with_matcher(memory, matcher, quality_factor, [&](AnalysisContext &context) {
        return analyse_page(context, analysis, page_bitmap, height, width, bytes_per_row, resolution, black_is_one,
                            data);
    });
}

ResultCode run_prepared_page_analysis(const HostMemory &memory, const kalo_jbig2_matcher_table &matcher,
                                      uint32_t quality_factor, PageAnalysis &analysis, WordBitmap &page_bitmap,
                                      uint32_t resolution) {
    return with_matcher(memory, matcher, quality_factor, [&](AnalysisContext &context) {
        return analyse_prepared_page(context, analysis, page_bitmap, resolution);
    });
}

void write_embedded_directory(uint8_t *position, const EmbeddedDirectory &directory) {
    // The two marker bytes are followed by four little-endian words at 2, 6, 10 and 14, which end
    // at byte 18. An offset of 18 is stored as 12 00 00 00 in hex.
    position[0] = 0x41;  // 'A'
    position[1] = 0x42;  // 'B'
    uint8_t *p = put_u32_le(position + 2, directory.globals_offset);
    p = put_u32_le(p, directory.globals_length);
    p = put_u32_le(p, directory.page_offset);
    put_u32_le(p, directory.page_length);
}

EmbeddedDirectory read_embedded_directory(const uint8_t *position) {
    return {get_u32_le(position + 2), get_u32_le(position + 6), get_u32_le(position + 10), get_u32_le(position + 14)};
}

ResultCode encode_symbol_page(const HostMemory &memory, uint32_t height, uint32_t width, uint32_t bytes_per_row,
                              uint32_t resolution, uint8_t black_is_one, const uint8_t *data, bool embedded,
                              uint32_t quality_factor, MemHandle *out_handle, uint32_t *out_size,
                              const kalo_jbig2_matcher_table &matcher) {
    // Zeroed so that free_all finds defined handles even if analysis fails early.
    PageBlocks blocks{};
    blocks.analysis.memory = memory;
    if (ResultCode rc = run_page_analysis(memory, matcher, quality_factor, blocks.analysis, blocks.page_bitmap,
                                          height, width, bytes_per_row, resolution, black_is_one, data);
        rc != kOk) {
        blocks.free_all();
        return rc;
    }

    *out_size = 0;
    // The head comes first in the block. A file header can be written at once, while the
    // directory's space is only reserved until the lengths are known.
    const uint32_t head = embedded ? kEmbeddedDirectoryBytes : kFileHeaderBytes;
    if (ResultCode rc = obtain_block(memory, out_handle, head); rc != kOk) {
        blocks.free_all();
        return rc;
    }
    if (!embedded) {
        auto *base = static_cast<uint8_t *>(memory.lock(memory.context, *out_handle));
        write_file_header(base);
        memory.unlock(memory.context, *out_handle);
    }
    *out_size = head;
    // Handle and size go in by reference, so each growth reaches the caller's variables. After a
    // failure the block is not freed here and remains the caller's.
    const ResultCode rc = write_segments(memory, blocks, embedded, height, width, resolution, *out_handle, *out_size);
    blocks.free_all();  // whatever the writers left
    return rc;
}

}  // namespace kalo
