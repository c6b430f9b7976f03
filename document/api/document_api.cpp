// SPDX-License-Identifier: BSD-2-Clause
// The document encoder's C functions: every exception ends here, as a
// result code.
#include <climits>
#include <memory>
#include <new>

#include "../analysis/analyse_page.h"
#include "../choice/coding_choice.h"
#include "../choice/retemplating.h"
#include "../common/tuning.h"
#include "document.h"
#include "group_pdf.h"
#include "jbig2_file.h"
#include "kalo_jbig2_document.h"
#include "pdf_document.h"
#include "workspace_pool.h"

// These C functions drive a document encoder through opaque handles: they check arguments and call
// order, pass the work to the C++ classes, and turn most failures into result codes. A page is
// analysed into a handle of its own, optionally joined from two halves, then added. Coding ends
// with one finish call, or with begin, one call per page, and end. Finished documents are written
// whole; coded groups can be written and released one at a time while later pages come in. The
// document's decided, deferred and finished states settle which calls are allowed.
struct kalo_jbig2_document {
    kalo_doc::Document document;
    // The matcher's working memory, kept for the pages to come; analysing
    // a page borrows from it, whatever thread it runs in.
    mutable kalo_doc::WorkspacePool workspaces;
};

// The options a page was analysed under are those that shape its analysis:
// a document takes only pages it would have made itself. Where it came from
// does not matter; nothing in it refers back to the document that made it.
struct kalo_jbig2_doc_page {
    kalo_doc::AnalysedPage page;
    // Copied from the document's options at analysis and compared for equality when pages are
    // joined or added.
    uint32_t quality = 0;
    uint32_t mode = 0;  // the document's, also for a page analysed as one half
};

// Created by kalo_jbig2_pdf_begin and deleted by either kalo_jbig2_pdf_end or
// kalo_jbig2_pdf_discard, so exactly one of those two may be called on it.
struct kalo_jbig2_pdf {
    explicit kalo_jbig2_pdf(FILE *out) : pdf(out) {}
    kalo_doc::PdfDocument pdf;
};

struct kalo_jbig2_doc_file {
    kalo_jbig2_doc_file(FILE *out, uint32_t pages) : file(out, pages) {}
    kalo_doc::Jbig2File file;
};

namespace {

// Runs `f` and passes its result through. An exception must not cross into a C caller, so whatever
// is thrown becomes KALO_JBIG2_ERR_MEMORY, even where memory was not the cause.
template <typename F>
kalo_jbig2_result guarded(F &&f) {
    try {
        return f();
    } catch (const std::bad_alloc &) {
        return KALO_JBIG2_ERR_MEMORY;
    } catch (...) {
        return KALO_JBIG2_ERR_MEMORY;
    }
}

// Only quality and mode count. The grouping options, group_pages and share, are not compared, so a
// page may go into a document that differs from its own in those alone.
bool analysed_alike(const kalo_jbig2_doc_page &a, uint32_t quality, uint32_t mode) {
    return a.quality == quality && a.mode == mode;
}

kalo_doc::Raster raster_of(uint32_t width, uint32_t height, uint32_t bytes_per_row, int black_is_one,
                           const uint8_t *data, uint32_t x_resolution, uint32_t y_resolution) {
    return {data, width, height, bytes_per_row, black_is_one != 0, x_resolution, y_resolution};
}

// A page analysed for `doc` as `mode`.
kalo_jbig2_result analyse_as(const kalo_jbig2_document *doc, uint32_t mode, const kalo_doc::Raster &raster,
                             kalo_jbig2_doc_page **page) {
    // A refusal here leaves `*page` untouched. Past this check it is null unless the analysis
    // succeeds.
    if (doc == nullptr || page == nullptr || mode > KALO_JBIG2_DOC_GENERIC) return KALO_JBIG2_ERR_NOT_ALLOWED;
    *page = nullptr;
    // A copy, because mode and half are set for this one page while other threads may be reading
    // the document's options.
    kalo_doc::DocOptions options = doc->document.options();
    // One half of BEST mode's analysis is retemplated once joined.
    const bool half = options.mode == KALO_JBIG2_DOC_BEST && mode != KALO_JBIG2_DOC_BEST;
    options.mode = mode;
    // For a BEST document analysed as GENERIC, half is true and the final retemplating waits for
    // the join. For a GENERIC document analysed as GENERIC, half is false and the region is
    // retemplated below at once.
    options.half = half;
    return guarded([&] {
        // Owned here until the very end, so a failed or throwing analysis frees the page and the
        // caller keeps a null handle.
        auto made = std::make_unique<kalo_jbig2_doc_page>();
        made->quality = options.quality;
        // The document's mode and not `mode`: a GENERIC half of a BEST document is recorded as
        // BEST, so that it matches its other half in the join and the document when it is added.
        made->mode = doc->document.options().mode;
        // The lease has to outlive the analysis, since host.memory points at the workspace it
        // holds. It ends with this lambda, on a throw as well.
        const kalo_doc::WorkspacePool::Lease workspace(doc->workspaces);
        kalo_doc::PageHost host;
        host.memory.matcher_arg2 = workspace.get();
        kalo_jbig2_result rc = kalo_doc::analyse_page(options, host, raster, &made->page);
        // The generic half codes its region again ahead, beside the symbol
        // half; the symbol half's residue waits for the join's choice.
        if (rc == KALO_JBIG2_OK)
            rc = !half                            ? kalo_doc::retemplate_chosen_regions(&made->page)
                 : mode == KALO_JBIG2_DOC_GENERIC ? kalo_doc::recode_generic_half_ahead(&made->page)
                                                  : KALO_JBIG2_OK;
        if (rc == KALO_JBIG2_OK) *page = made.release();
        return rc;
    });
}

// Every group, none let go: the whole document is there to write.
bool whole(const kalo_doc::Document &d) {
    for (size_t g = 0; g < d.group_count(); ++g)
        if (d.released(g)) return false;
    return true;
}

}  // namespace

extern "C" {

kalo_jbig2_doc_options kalo_jbig2_doc_default_options(void) {
    kalo_jbig2_doc_options o{};
    // kalo_jbig2_doc_create refuses a struct_size below its own, so options built by hand need
    // this field set too.
    o.struct_size = sizeof o;
    o.quality = 255;
    o.mode = KALO_JBIG2_DOC_BEST;
    o.group_pages = kalo_doc::kDefaultGroupPages;
    o.share = 1;
    return o;
}

kalo_jbig2_document *kalo_jbig2_doc_create(const kalo_jbig2_doc_options *options) {
    const kalo_jbig2_doc_options o = options != nullptr ? *options : kalo_jbig2_doc_default_options();
    // Quality runs from 0 to 255: 255 is accepted and 256 gives null. A struct_size larger than
    // this struct passes, and whatever lies beyond the known fields is ignored.
    if (o.struct_size < sizeof o || o.quality > 255 || o.mode > KALO_JBIG2_DOC_GENERIC) return nullptr;
    kalo_doc::DocOptions d;
    d.quality = o.quality;
    d.mode = o.mode;
    d.group_pages = o.group_pages;
    d.share = o.share != 0;
    // Document holds a mutex and atomics and cannot be moved, so it has to be built in place by
    // this temporary. Making a named Document first and passing it in would not compile.
    return new (std::nothrow) kalo_jbig2_document{kalo_doc::Document(d), {}};
}

void kalo_jbig2_doc_destroy(kalo_jbig2_document *doc) { delete doc; }

// With a BEST document, the two halves of one page can be analysed by separate calls and given to
// kalo_jbig2_doc_join_pages. The page is not part of the document until it is added.
kalo_jbig2_result kalo_jbig2_doc_analyse_page_as(const kalo_jbig2_document *doc, uint32_t mode, uint32_t width,
                                                 uint32_t height, uint32_t bytes_per_row, int black_is_one,
                                                 const uint8_t *data, uint32_t x_resolution, uint32_t y_resolution,
                                                 kalo_jbig2_doc_page **page) {
    return analyse_as(doc, mode,
                      raster_of(width, height, bytes_per_row, black_is_one, data, x_resolution, y_resolution), page);
}

kalo_jbig2_result kalo_jbig2_doc_analyse_page(const kalo_jbig2_document *doc, uint32_t width, uint32_t height,
                                              uint32_t bytes_per_row, int black_is_one, const uint8_t *data,
                                              uint32_t x_resolution, uint32_t y_resolution,
                                              kalo_jbig2_doc_page **page) {
    // Tested before analyse_as does so, because the document's mode is read to make that call.
    if (doc == nullptr) return KALO_JBIG2_ERR_NOT_ALLOWED;
    return analyse_as(doc, doc->document.options().mode,
                      raster_of(width, height, bytes_per_row, black_is_one, data, x_resolution, y_resolution), page);
}

// The result is the symbol page's own object, changed in place, while the generic page only gives
// up its regions. Both inputs are consumed even when the join is refused, so the caller must not
// free them afterwards.
kalo_jbig2_result kalo_jbig2_doc_join_pages(kalo_jbig2_doc_page *symbol, kalo_jbig2_doc_page *generic,
                                            kalo_jbig2_doc_page **page) {
    // Taken over once each, also when both are the same page.
    std::unique_ptr<kalo_jbig2_doc_page> s(symbol), g(generic != symbol ? generic : nullptr);
    if (page == nullptr) return KALO_JBIG2_ERR_NOT_ALLOWED;
    *page = nullptr;
    // The order of the arguments matters: the first page must be in symbol mode and the second
    // must not. The same page passed twice leaves `g` null and is refused here, having been freed
    // once.
    if (!s || !g || !s->page.symbol_mode || g->page.symbol_mode || s->page.width != g->page.width ||
        s->page.height != g->page.height || !analysed_alike(*g, s->quality, s->mode))
        return KALO_JBIG2_ERR_NOT_ALLOWED;
    return guarded([&] {
        if (kalo_jbig2_result rc =
                kalo_doc::choose_coding(&s->page, std::move(g->page.region), std::move(g->page.region_pending));
            rc != KALO_JBIG2_OK) {
            return rc;
        }
        // This is the step analyse_as left out for the halves. It has to follow choose_coding,
        // which settles what the page keeps.
        if (kalo_jbig2_result rc = kalo_doc::retemplate_chosen_regions(&s->page); rc != KALO_JBIG2_OK) return rc;
        *page = s.release();
        return KALO_JBIG2_OK;
    });
}

// For pages that were neither joined nor added, as both of those calls take the page over.
void kalo_jbig2_doc_page_free(kalo_jbig2_doc_page *page) { delete page; }

kalo_jbig2_result kalo_jbig2_doc_add_analysed_page(kalo_jbig2_document *doc, kalo_jbig2_doc_page *page) {
    const std::unique_ptr<kalo_jbig2_doc_page> taken(page);  // the document's on every path
    if (doc == nullptr || !taken || doc->document.decided()) return KALO_JBIG2_ERR_NOT_ALLOWED;
    const kalo_doc::DocOptions &options = doc->document.options();
    if (!analysed_alike(*taken, options.quality, options.mode)) return KALO_JBIG2_ERR_NOT_ALLOWED;
    return guarded([&] {
        // A half never joined comes with its pixels.
        if (kalo_jbig2_result rc = kalo_doc::retemplate_chosen_regions(&taken->page); rc != KALO_JBIG2_OK) return rc;
        // Where coding is not deferred, the page that fills a group also has the whole group
        // decided and coded in this call. With sharing on and group_pages 10, the tenth call codes
        // ten pages, and its result may be a failure of any of them.
        return doc->document.add(std::move(taken->page));
    });
}

kalo_jbig2_result kalo_jbig2_doc_add_page(kalo_jbig2_document *doc, uint32_t width, uint32_t height,
                                          uint32_t bytes_per_row, int black_is_one, const uint8_t *data,
                                          uint32_t x_resolution, uint32_t y_resolution) {
    // The decided state is tested before the analysis, so that a page which could not be added is
    // not analysed first.
    if (doc == nullptr || doc->document.decided()) return KALO_JBIG2_ERR_NOT_ALLOWED;
    kalo_jbig2_doc_page *page = nullptr;
    const kalo_jbig2_result rc =
        analyse_as(doc, doc->document.options().mode,
                   raster_of(width, height, bytes_per_row, black_is_one, data, x_resolution, y_resolution), &page);
    if (rc != KALO_JBIG2_OK) return rc;
    // Ownership passes on with this call, so nothing is freed here even if adding fails.
    return kalo_jbig2_doc_add_analysed_page(doc, page);
}

kalo_jbig2_result kalo_jbig2_doc_finish(kalo_jbig2_document *doc) {
    // Deciding sets a state that is never cleared, so a finish that got that far and then failed
    // in coding cannot be started again.
    if (doc == nullptr || doc->document.decided() || doc->document.page_count() == 0)
        return KALO_JBIG2_ERR_NOT_ALLOWED;
    return guarded([&] { return doc->document.finish(); });
}

// The first of three steps that let the caller spread the coding over threads. For three pages:
// this call, kalo_jbig2_doc_finish_page for 0, 1 and 2 in any order, then
// kalo_jbig2_doc_end_finish.
kalo_jbig2_result kalo_jbig2_doc_begin_finish(kalo_jbig2_document *doc) {
    if (doc == nullptr || doc->document.decided() || doc->document.page_count() == 0)
        return KALO_JBIG2_ERR_NOT_ALLOWED;
    return guarded([&] { return doc->document.decide(); });
}

kalo_jbig2_result kalo_jbig2_doc_finish_page(kalo_jbig2_document *doc, uint32_t page) {
    // The range is checked here because Document::code looks the page up without a check of its
    // own. A page coded ahead still gets one successful call, which only marks it as reported; a
    // second call is refused.
    if (doc == nullptr || !doc->document.decided() || doc->document.finished() || page >= doc->document.page_count())
        return KALO_JBIG2_ERR_NOT_ALLOWED;
    return guarded([&] { return doc->document.code(page); });
}

kalo_jbig2_result kalo_jbig2_doc_end_finish(kalo_jbig2_document *doc) {
    if (doc == nullptr || !doc->document.decided()) return KALO_JBIG2_ERR_NOT_ALLOWED;
    // Fails if coding failed or a page is still uncoded. In the latter case it may be called again
    // once the remaining pages are done.
    return doc->document.complete() ? KALO_JBIG2_OK : KALO_JBIG2_ERR_NOT_ALLOWED;
}

kalo_jbig2_result kalo_jbig2_doc_defer_coding(kalo_jbig2_document *doc) {
    // Allowed only before the first page: adding reads the setting when a group fills, and a group
    // already coded on that path cannot be deferred afterwards.
    if (doc == nullptr || doc->document.page_count() != 0 || doc->document.decided())
        return KALO_JBIG2_ERR_NOT_ALLOWED;
    doc->document.defer_coding();
    return KALO_JBIG2_OK;
}

// Grows by whole groups. With sharing on, groups of 4 and 10 pages, it goes 0, 4, 8, and reaches
// 10 only when finishing decides the last, short group.
uint32_t kalo_jbig2_doc_pages_ready(const kalo_jbig2_document *doc) {
    return doc != nullptr ? static_cast<uint32_t>(doc->document.pages_ready()) : 0;
}

kalo_jbig2_result kalo_jbig2_doc_code_page(kalo_jbig2_document *doc, uint32_t page) {
    if (doc == nullptr || !doc->document.deferred()) return KALO_JBIG2_ERR_NOT_ALLOWED;
    // The page number needs no check here, since code_ready refuses anything at or past
    // pages_ready.
    return guarded([&] { return doc->document.code_ready(page); });
}

kalo_jbig2_result kalo_jbig2_doc_plan_group(kalo_jbig2_document *doc, uint32_t page, int *planned) {
    // Cleared ahead of the checks, so a refused call also leaves 0 behind.
    if (planned != nullptr) *planned = 0;
    if (doc == nullptr || planned == nullptr || !doc->document.deferred()) return KALO_JBIG2_ERR_NOT_ALLOWED;
    return guarded([&] {
        bool announced = false;
        // Success with 0 in `*planned` is no failure: the planning is still going on in other
        // threads, or another call has already been told. One call per group gets 1.
        const kalo_jbig2_result rc = doc->document.plan_ready(page, &announced);
        *planned = announced ? 1 : 0;
        return rc;
    });
}

uint32_t kalo_jbig2_doc_page_count(const kalo_jbig2_document *doc) {
    return doc != nullptr ? static_cast<uint32_t>(doc->document.page_count()) : 0;
}

// Stays 0 until the document is finished, as pages still to come may open new groups. To write
// groups earlier, go by kalo_jbig2_doc_group_coded.
uint32_t kalo_jbig2_doc_group_count(const kalo_jbig2_document *doc) {
    return doc != nullptr && doc->document.finished() ? static_cast<uint32_t>(doc->document.group_count()) : 0;
}

kalo_jbig2_result kalo_jbig2_doc_globals(const kalo_jbig2_document *doc, uint32_t group, const uint8_t **bytes,
                                         size_t *size) {
    if (doc == nullptr || !doc->document.group_coded(group) || bytes == nullptr || size == nullptr)
        return KALO_JBIG2_ERR_NOT_ALLOWED;
    // The pointer leads into the document's own buffer and holds until the group is released or
    // the document destroyed. After a release it is null, while the size is still the one the
    // stream had.
    const kalo_doc::Document &d = doc->document;
    *bytes = d.released(group) ? nullptr : d.globals_stream(group).data();
    *size = d.globals_size(group);
    return KALO_JBIG2_OK;
}

kalo_jbig2_result kalo_jbig2_doc_page_stream(const kalo_jbig2_document *doc, uint32_t page, const uint8_t **bytes,
                                             size_t *size, kalo_jbig2_doc_page_info *info) {
    if (doc == nullptr || page >= doc->document.page_count()) return KALO_JBIG2_ERR_NOT_ALLOWED;
    const kalo_doc::Document &d = doc->document;
    // The page range has to be checked before this, as group_of indexes directly.
    const size_t group = d.group_of(page);
    if (!d.group_coded(group)) return KALO_JBIG2_ERR_NOT_ALLOWED;
    const kalo_doc::CodedPage &c = d.coded(page);
    // Each output is optional. After a release the bytes are null, but the size and the page facts
    // below are still filled in.
    if (bytes != nullptr) *bytes = d.released(group) ? nullptr : d.page_stream(page).data();
    if (size != nullptr) *size = d.page_stream_size(page);
    if (info != nullptr) {
        *info = {c.width,
                 c.height,
                 c.x_resolution,
                 c.y_resolution,
                 c.group,
                 c.symbol_mode ? 1u : 0u,
                 c.shared_occurrences};
    }
    return KALO_JBIG2_OK;
}

kalo_jbig2_result kalo_jbig2_doc_write_file(const kalo_jbig2_document *doc, FILE *out) {
    // Releasing even one group rules this out, because the bytes needed for the file are gone.
    // Such a document has to be written group by group.
    if (doc == nullptr || !doc->document.finished() || out == nullptr || !whole(doc->document))
        return KALO_JBIG2_ERR_NOT_ALLOWED;
    const kalo_doc::Document &d = doc->document;
    return guarded([&] {
        kalo_doc::Jbig2File file(out, static_cast<uint32_t>(d.page_count()));
        for (size_t g = 0; g < d.group_count(); ++g) file.add_group(d, g);
        return file.finish() ? KALO_JBIG2_OK : KALO_JBIG2_ERR_WRITE;
    });
}

kalo_jbig2_result kalo_jbig2_doc_write_pdf(const kalo_jbig2_document *doc, FILE *out) {
    if (doc == nullptr || !doc->document.finished() || out == nullptr || !whole(doc->document))
        return KALO_JBIG2_ERR_NOT_ALLOWED;
    const kalo_doc::Document &d = doc->document;
    // Nothing is written of a document with a page that PDF cannot show.
    for (size_t g = 0; g < d.group_count(); ++g)
        if (!kalo_doc::group_fits_pdf(d, g)) return KALO_JBIG2_ERR_NOT_ALLOWED;
    return guarded([&] {
        kalo_doc::PdfDocument pdf(out);
        for (size_t g = 0; g < d.group_count(); ++g) kalo_doc::write_group_pdf(d, g, pdf);
        // The flush brings out write errors still hidden in the stream's buffer, so that success
        // is not reported too early.
        return pdf.finish() && std::fflush(out) == 0 ? KALO_JBIG2_OK : KALO_JBIG2_ERR_WRITE;
    });
}

// May be polled from any thread while pages are added. A group number that does not exist yet
// simply gives 0.
int kalo_jbig2_doc_group_coded(const kalo_jbig2_document *doc, uint32_t group) {
    return doc != nullptr && doc->document.group_coded(group) ? 1 : 0;
}

kalo_jbig2_result kalo_jbig2_doc_write_group_pdf(const kalo_jbig2_document *doc, uint32_t group,
                                                 kalo_jbig2_pdf *pdf) {
    // group_coded comes first because it also establishes that the group exists, which the later
    // tests rely on.
    if (doc == nullptr || pdf == nullptr || !doc->document.group_coded(group) || doc->document.released(group) ||
        !kalo_doc::group_fits_pdf(doc->document, group))
        return KALO_JBIG2_ERR_NOT_ALLOWED;
    return guarded([&] {
        kalo_doc::write_group_pdf(doc->document, group, pdf->pdf);
        return pdf->pdf.ok() ? KALO_JBIG2_OK : KALO_JBIG2_ERR_WRITE;
    });
}

kalo_jbig2_doc_file *kalo_jbig2_doc_file_begin(FILE *out, uint32_t pages) {
    if (out == nullptr) return nullptr;
    // guarded returns a result code and cannot serve a function that returns a handle, so
    // exceptions are turned into null here.
    try {
        return new kalo_jbig2_doc_file(out, pages);
    } catch (...) {
        return nullptr;
    }
}

kalo_jbig2_result kalo_jbig2_doc_write_group_file(const kalo_jbig2_document *doc, uint32_t group,
                                                  kalo_jbig2_doc_file *file) {
    if (doc == nullptr || file == nullptr || !file->file.accepts(doc->document, group))
        return KALO_JBIG2_ERR_NOT_ALLOWED;
    return guarded([&] {
        file->file.add_group(doc->document, group);
        return file->file.ok() ? KALO_JBIG2_OK : KALO_JBIG2_ERR_WRITE;
    });
}

kalo_jbig2_result kalo_jbig2_doc_file_end(kalo_jbig2_doc_file *file) {
    if (file == nullptr) return KALO_JBIG2_ERR_NOT_ALLOWED;
    // The result is kept first because the handle is deleted whether or not finishing succeeded.
    // It must not be discarded afterwards.
    const kalo_jbig2_result rc = guarded([&] { return file->file.finish() ? KALO_JBIG2_OK : KALO_JBIG2_ERR_WRITE; });
    delete file;
    return rc;
}

void kalo_jbig2_doc_file_discard(kalo_jbig2_doc_file *file) { delete file; }

// Call this after the group is written: pointers obtained earlier from kalo_jbig2_doc_globals or
// kalo_jbig2_doc_page_stream no longer hold. Releasing the same group twice does nothing more.
kalo_jbig2_result kalo_jbig2_doc_release_group(kalo_jbig2_document *doc, uint32_t group) {
    if (doc == nullptr || !doc->document.group_coded(group)) return KALO_JBIG2_ERR_NOT_ALLOWED;
    doc->document.release_coded(group);
    return KALO_JBIG2_OK;
}

kalo_jbig2_pdf *kalo_jbig2_pdf_begin(FILE *out) {
    if (out == nullptr) return nullptr;
    try {
        return new kalo_jbig2_pdf(out);
    } catch (...) {
        return nullptr;
    }
}

uint32_t kalo_jbig2_pdf_add_globals(kalo_jbig2_pdf *pdf, const uint8_t *bytes, size_t size) {
    // Refused input and an exception both give 0, so the caller cannot tell them apart.
    if (pdf == nullptr || bytes == nullptr || size == 0) return 0;
    try {
        return static_cast<uint32_t>(pdf->pdf.add_globals(bytes, size));
    } catch (...) {
        return 0;
    }
}

kalo_jbig2_result kalo_jbig2_pdf_add_page(kalo_jbig2_pdf *pdf, const uint8_t *stream, size_t size, uint32_t globals,
                                          uint32_t width, uint32_t height, uint32_t x_dpi, uint32_t y_dpi) {
    // `globals` is handed on as an int, so 2147483647 is the largest value that fits and
    // 2147483648 is refused.
    if (pdf == nullptr || stream == nullptr || width == 0 || height == 0 || globals > INT_MAX)
        return KALO_JBIG2_ERR_NOT_ALLOWED;
    return guarded([&] {
        return pdf->pdf.add_page({width, height, kalo_doc::pdf_dpi(x_dpi), kalo_doc::pdf_dpi(y_dpi), stream, size,
                                  static_cast<int>(globals)})
                   ? KALO_JBIG2_OK
                   : KALO_JBIG2_ERR_NOT_ALLOWED;
    });
}

kalo_jbig2_result kalo_jbig2_pdf_end(kalo_jbig2_pdf *pdf) {
    if (pdf == nullptr) return KALO_JBIG2_ERR_NOT_ALLOWED;
    // The handle is freed below on failure too, so this call is the last one allowed on it.
    const kalo_jbig2_result rc = guarded([&] { return pdf->pdf.finish() ? KALO_JBIG2_OK : KALO_JBIG2_ERR_WRITE; });
    delete pdf;
    return rc;
}

void kalo_jbig2_pdf_discard(kalo_jbig2_pdf *pdf) { delete pdf; }

}  // extern "C"
