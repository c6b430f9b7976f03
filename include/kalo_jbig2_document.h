// SPDX-License-Identifier: BSD-2-Clause
/*
 * kalo-jbig2 document encoder: whole documents, whose pages share one
 * symbol dictionary. The shapes of a group of pages are gathered into
 * families across its pages; a family's base used on two or more pages is
 * coded once, in the global part (a JBIG2 file's global segments, or the
 * /JBIG2Globals stream of a PDF that every page's image names), and each
 * page codes its shapes as refinements of it; a base of one page only
 * stays in that page's own dictionary. Lossless by default: at quality 255
 * every page decodes to its input bit for bit.
 *
 *     kalo_jbig2_document *doc = kalo_jbig2_doc_create(NULL);   // lossless
 *     for (each page)
 *         kalo_jbig2_doc_add_page(doc, w, h, bpr, 1, rows, 300, 300);
 *     if (kalo_jbig2_doc_finish(doc) == KALO_JBIG2_OK)
 *         kalo_jbig2_doc_write_pdf(doc, file);
 *     kalo_jbig2_doc_destroy(doc);
 *
 * Pages are analysed as they are added and keep only what the dictionary
 * needs: their shapes, where the shapes stand, and the coded residue; never
 * their pixels. A group of pages, once coded, may be written and let go
 * while later pages are added (below, "Writing a group as soon as it is
 * coded"). kalo_jbig2_doc_analyse_page does the analysis alone and may
 * run in any number of threads at once; a document itself must be used by
 * one thread at a time, but for the calls that code its pages in several
 * (kalo_jbig2_doc_finish_page, and those of kalo_jbig2_doc_defer_coding;
 * kalo_jbig2_doc_group_coded may be asked beside them). Every call reports
 * failure by its result; nothing is printed, no thread is started and
 * nothing is global.
 *
 * Stack: analysing, finishing or writing uses up to about 110 KB of the
 * calling thread's stack (measured 107 KB; the arithmetic coder's record
 * alone is 80 KB); a thread made for these calls needs at least 512 KiB.
 */
#ifndef KALO_JBIG2_DOCUMENT_H
#define KALO_JBIG2_DOCUMENT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "kalo_jbig2.h"

/* On Windows the library's own build exports (its build defines
 * KALO_JBIG2_DOC_BUILDING) and a program imports, unless it links the archives
 * (KALO_JBIG2_STATIC defined). */
#if defined(_WIN32)
#  if defined(KALO_JBIG2_DOC_BUILDING)
#    define KALO_JBIG2_DOC_API __declspec(dllexport)
#  elif defined(KALO_JBIG2_STATIC)
#    define KALO_JBIG2_DOC_API
#  else
#    define KALO_JBIG2_DOC_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define KALO_JBIG2_DOC_API __attribute__((visibility("default")))
#else
#  define KALO_JBIG2_DOC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version, held here alone: the build reads it for the
 * shared libraries' versions. KALO_JBIG2_VERSION is MAJOR * 10000 +
 * MINOR * 100 + PATCH (0.1.0 is 100), for comparisons in #if. */
#define KALO_JBIG2_VERSION_MAJOR 0
#define KALO_JBIG2_VERSION_MINOR 1
#define KALO_JBIG2_VERSION_PATCH 0
#define KALO_JBIG2_VERSION \
  (KALO_JBIG2_VERSION_MAJOR * 10000 + KALO_JBIG2_VERSION_MINOR * 100 + KALO_JBIG2_VERSION_PATCH)

/* KALO_JBIG2_VERSION of the library the program runs with, which may be
 * newer than the header it was built with. */
KALO_JBIG2_DOC_API uint32_t kalo_jbig2_doc_version(void);

/* Results: those of kalo_jbig2.h, and one more. */
#define KALO_JBIG2_ERR_WRITE 5u /* the output could not be written */

/* A result of either library in a few words ("out of memory, or a page too
 * large to address"); "unknown result" for a code neither returns. Never
 * NULL; the text is static. */
KALO_JBIG2_DOC_API const char *kalo_jbig2_doc_result_name(kalo_jbig2_result code);

/* How pages are coded. */
#define KALO_JBIG2_DOC_BEST 0u    /* per page the smaller of symbol mode and one generic region */
#define KALO_JBIG2_DOC_SYMBOL 1u  /* always symbol mode */
#define KALO_JBIG2_DOC_GENERIC 2u /* always one generic region (nothing is shared) */

typedef struct kalo_jbig2_doc_options {
    uint32_t struct_size; /* sizeof(kalo_jbig2_doc_options) */
    uint32_t quality;     /* 255 (default): lossless; 0..254: shapes merge as the
                             reference matcher allows at that quality */
    uint32_t mode;        /* KALO_JBIG2_DOC_BEST (default), _SYMBOL or _GENERIC */
    uint32_t group_pages; /* N (default 24): each run of N pages has a global
                             part of its own, and is coded (its shapes let go)
                             once its last page is added: the memory of a
                             document stays that of one group and the coded
                             pages, and its time grows with its pages;
                             0: one dictionary for the whole document */
    uint8_t share;        /* 1 (default): shapes of several pages are shared;
                             0: every page keeps its own dictionary */
} kalo_jbig2_doc_options;

/* The defaults above, with struct_size set. */
KALO_JBIG2_DOC_API kalo_jbig2_doc_options kalo_jbig2_doc_default_options(void);

typedef struct kalo_jbig2_document kalo_jbig2_document;
typedef struct kalo_jbig2_doc_page kalo_jbig2_doc_page;

/* NULL options: the defaults. NULL when out of memory or the options are
 * out of range (quality above 255, an unknown mode, a short struct_size). */
KALO_JBIG2_DOC_API kalo_jbig2_document *kalo_jbig2_doc_create(const kalo_jbig2_doc_options *options);
KALO_JBIG2_DOC_API void kalo_jbig2_doc_destroy(kalo_jbig2_document *doc);

/* Analyses one page (rows of `bytes_per_row` bytes, leftmost pixel in the
 * top bit, 1 = black when `black_is_one`, else 0 = black) under the
 * document's options; safe in several threads at once. Resolutions are in
 * dots per inch, 0 where unknown. On success `*page` is the caller's, for
 * kalo_jbig2_doc_add_analysed_page or kalo_jbig2_doc_page_free. Results: 1 for
 * an empty page or bytes_per_row below the width, 4 out of memory, 3 or 6
 * from the matcher. */
KALO_JBIG2_DOC_API kalo_jbig2_result kalo_jbig2_doc_analyse_page(const kalo_jbig2_document *doc, uint32_t width,
                                                                 uint32_t height, uint32_t bytes_per_row,
                                                                 int black_is_one, const uint8_t *data,
                                                                 uint32_t x_resolution, uint32_t y_resolution,
                                                                 kalo_jbig2_doc_page **page);
KALO_JBIG2_DOC_API void kalo_jbig2_doc_page_free(kalo_jbig2_doc_page *page);

/* The two halves of the analysis under KALO_JBIG2_DOC_BEST, for running them
 * in two threads at once: the page analysed as `mode` (KALO_JBIG2_DOC_SYMBOL
 * or _GENERIC) whatever the document's mode, then the two joined into the
 * page that kalo_jbig2_doc_analyse_page would have made. Joining takes both
 * pages over (on failure as well) and fails with 1 unless they are two
 * pages, one symbol and one generic analysis of pages of one size, made
 * under one quality and mode. */
KALO_JBIG2_DOC_API kalo_jbig2_result kalo_jbig2_doc_analyse_page_as(
    const kalo_jbig2_document *doc, uint32_t mode, uint32_t width, uint32_t height, uint32_t bytes_per_row,
    int black_is_one, const uint8_t *data, uint32_t x_resolution, uint32_t y_resolution, kalo_jbig2_doc_page **page);
KALO_JBIG2_DOC_API kalo_jbig2_result kalo_jbig2_doc_join_pages(kalo_jbig2_doc_page *symbol,
                                                               kalo_jbig2_doc_page *generic,
                                                               kalo_jbig2_doc_page **page);

/* Adds an analysed page as the next page; the document takes it over, on
 * failure as well. The page that completes a group of group_pages pages
 * codes the group, which then keeps only its coded bytes: a failure there
 * (4) is the document's, which takes and finishes no page after it.
 * 1 after kalo_jbig2_doc_finish, and for a page analysed
 * under another quality or mode than the document's (a page of another
 * document of the same quality and mode is taken: it is the page this one
 * would have made). */
KALO_JBIG2_DOC_API kalo_jbig2_result kalo_jbig2_doc_add_analysed_page(kalo_jbig2_document *doc,
                                                                      kalo_jbig2_doc_page *page);
/* Both steps in one. */
KALO_JBIG2_DOC_API kalo_jbig2_result kalo_jbig2_doc_add_page(kalo_jbig2_document *doc, uint32_t width,
                                                             uint32_t height, uint32_t bytes_per_row,
                                                             int black_is_one, const uint8_t *data,
                                                             uint32_t x_resolution, uint32_t y_resolution);

/* Decides the dictionaries and codes every page; afterwards the calls below
 * may be used and no page may be added. 1 without pages. */
KALO_JBIG2_DOC_API kalo_jbig2_result kalo_jbig2_doc_finish(kalo_jbig2_document *doc);

/* kalo_jbig2_doc_finish in three steps, for coding the pages in several
 * threads: begin decides the dictionaries (no page may be added after it);
 * then kalo_jbig2_doc_finish_page codes page `page` (from 0), each page
 * once, any number of pages at once in different threads (the first page of
 * each group to be coded codes the group's shared dictionary too, while the
 * others go on); end completes the document (1 while a page is not coded). */
KALO_JBIG2_DOC_API kalo_jbig2_result kalo_jbig2_doc_begin_finish(kalo_jbig2_document *doc);
KALO_JBIG2_DOC_API kalo_jbig2_result kalo_jbig2_doc_finish_page(kalo_jbig2_document *doc, uint32_t page);
KALO_JBIG2_DOC_API kalo_jbig2_result kalo_jbig2_doc_end_finish(kalo_jbig2_document *doc);

/* Groups coded by the caller's threads while pages are still added. After
 * kalo_jbig2_doc_defer_coding (before the first page; 1 after it), the page
 * that completes a group decides the group and codes nothing: its pages,
 * 0 to kalo_jbig2_doc_pages_ready() - 1, are coded by
 * kalo_jbig2_doc_code_page, any number at once in other threads, also while
 * this thread adds the pages after them (the two calls, and
 * kalo_jbig2_doc_pages_ready, are the only ones safe beside others). Each
 * page once: 1 for a page not ready or taken already. The thread that codes
 * a group's last page lets go of all the group kept but its coded bytes. A
 * failure (4) is the document's: no page is added, coded nor finished after
 * it. A page's coding first plans its group's families with the other
 * threads coding its pages, and waits for them; kalo_jbig2_doc_plan_group
 * takes part in that planning of the group of ready page `page` and
 * returns, without waiting, once no part is left to take: `*planned` is 1
 * for the one call that finds the group planned first, after which its
 * pages are coded without waiting. Finishing then codes what is left: kalo_jbig2_doc_finish_page reports
 * a page coded here as coded (once). Output is the same bytes whichever
 * threads code the pages, in whatever order. */
KALO_JBIG2_DOC_API kalo_jbig2_result kalo_jbig2_doc_defer_coding(kalo_jbig2_document *doc);
KALO_JBIG2_DOC_API uint32_t kalo_jbig2_doc_pages_ready(const kalo_jbig2_document *doc);
KALO_JBIG2_DOC_API kalo_jbig2_result kalo_jbig2_doc_code_page(kalo_jbig2_document *doc, uint32_t page);
KALO_JBIG2_DOC_API kalo_jbig2_result kalo_jbig2_doc_plan_group(kalo_jbig2_document *doc, uint32_t page, int *planned);

/* ---- After finish -------------------------------------------------------- */
KALO_JBIG2_DOC_API uint32_t kalo_jbig2_doc_page_count(const kalo_jbig2_document *doc);
KALO_JBIG2_DOC_API uint32_t kalo_jbig2_doc_group_count(const kalo_jbig2_document *doc);

/* The global segments of group `group` (from 0) for a /JBIG2Globals stream:
 * size 0 where the group shares no shape. Also before finish, for a group
 * already coded (kalo_jbig2_doc_group_coded). */
KALO_JBIG2_DOC_API kalo_jbig2_result kalo_jbig2_doc_globals(const kalo_jbig2_document *doc, uint32_t group,
                                                            const uint8_t **bytes, size_t *size);

typedef struct kalo_jbig2_doc_page_info {
    uint32_t width, height;              /* pixels */
    uint32_t x_resolution, y_resolution; /* dots per inch, as given (0: unknown) */
    uint32_t group;                      /* whose globals the page refers to */
    uint32_t symbol_mode;                /* 1: text region and dictionaries; 0: one generic region */
    uint32_t shared_occurrences;         /* occurrences of shared shapes on the page */
} kalo_jbig2_doc_page_info;

/* Page `page` (from 0): its embedded stream (page information and region
 * segments, page association 1, for a PDF image with the group's globals)
 * and its facts; also before finish, once its group is coded. Pointers stay
 * valid until the document is destroyed or the group released
 * (kalo_jbig2_doc_release_group), after which `*bytes` is NULL (for the
 * globals above too) and the size and the facts stay. */
KALO_JBIG2_DOC_API kalo_jbig2_result kalo_jbig2_doc_page_stream(const kalo_jbig2_document *doc, uint32_t page,
                                                                const uint8_t **bytes, size_t *size,
                                                                kalo_jbig2_doc_page_info *info);

/* The whole document as one JBIG2 file (T.88 Annex D, sequential
 * organisation: every group's global segments before its first page). 1,
 * and nothing written, once a group is released. */
KALO_JBIG2_DOC_API kalo_jbig2_result kalo_jbig2_doc_write_file(const kalo_jbig2_document *doc, FILE *out);

/* The whole document as one PDF: a page per page, each with a MediaBox from
 * its resolution (300 dpi where unknown), every image naming its group's
 * /JBIG2Globals. 1, and nothing written, where a page's MediaBox would not
 * be 0 or beyond 14 400 points either way (the largest page PDF readers
 * are held to show), or once a group is released. */
KALO_JBIG2_DOC_API kalo_jbig2_result kalo_jbig2_doc_write_pdf(const kalo_jbig2_document *doc, FILE *out);

/* ---- A PDF of JBIG2 pages --------------------------------------------------
 * The writer behind kalo_jbig2_doc_write_pdf, for streams made elsewhere (the
 * one-page library's embedded output, say): pages in the order added, each
 * image naming the /JBIG2Globals object given (0: none). Every page holds
 * the image, content stream and resources of the library's one-page writer;
 * its MediaBox is width x 72 / x_dpi by height x 72 / y_dpi points (300 dpi
 * where 0). Nothing is checked of the streams. */
typedef struct kalo_jbig2_pdf kalo_jbig2_pdf;
/* Writes the head; NULL when out of memory. */
KALO_JBIG2_DOC_API kalo_jbig2_pdf *kalo_jbig2_pdf_begin(FILE *out);
/* The object number of a /JBIG2Globals stream of these bytes; 0 on failure. */
KALO_JBIG2_DOC_API uint32_t kalo_jbig2_pdf_add_globals(kalo_jbig2_pdf *pdf, const uint8_t *bytes, size_t size);
/* 1, and nothing written, for a globals number that add_globals did not
 * return on this writer (nor 0), or a MediaBox side of 0 (as written, to a
 * ten-thousandth of a point) or beyond 14 400 points. */
KALO_JBIG2_DOC_API kalo_jbig2_result kalo_jbig2_pdf_add_page(kalo_jbig2_pdf *pdf, const uint8_t *stream, size_t size,
                                                             uint32_t globals, uint32_t width, uint32_t height,
                                                             uint32_t x_dpi, uint32_t y_dpi);
/* Writes the page tree, cross-reference table and trailer, and frees the
 * writer; 5 when any write failed. */
KALO_JBIG2_DOC_API kalo_jbig2_result kalo_jbig2_pdf_end(kalo_jbig2_pdf *pdf);
/* Frees the writer without writing its end, after a failure: what was
 * written stays a PDF without a cross-reference table, which no reader
 * takes for a whole one. */
KALO_JBIG2_DOC_API void kalo_jbig2_pdf_discard(kalo_jbig2_pdf *pdf);

/* ---- Writing a group as soon as it is coded --------------------------------
 * A group is coded once its last page is added (or by finishing, for the
 * last group, and for every group with group_pages 0); with
 * kalo_jbig2_doc_defer_coding, once the other threads have coded its
 * pages (the writing stays with the thread that adds the pages). Each group written
 * as soon as it is coded, in the order of groups, and released, the
 * document holds the coded bytes of the groups not yet written, not of
 * every page, while later pages come in:
 *
 *     kalo_jbig2_pdf *pdf = kalo_jbig2_pdf_begin(file);
 *     uint32_t next = 0;
 *     for (each page) {
 *         kalo_jbig2_doc_add_page(doc, ...);
 *         for (; kalo_jbig2_doc_group_coded(doc, next); ++next) {
 *             kalo_jbig2_doc_write_group_pdf(doc, next, pdf);
 *             kalo_jbig2_doc_release_group(doc, next);
 *         }
 *     }
 *     kalo_jbig2_doc_finish(doc);
 *     (the loop above once more, for the groups coded by finishing)
 *     kalo_jbig2_pdf_end(pdf);
 *
 * The bytes are those of kalo_jbig2_doc_write_pdf and _write_file. */

/* 1 when group `group` (from 0) is there and all its pages and its globals
 * are coded, whether or not it was released; else 0. */
KALO_JBIG2_DOC_API int kalo_jbig2_doc_group_coded(const kalo_jbig2_document *doc, uint32_t group);

/* Group `group`'s /JBIG2Globals stream, where it shares shapes, then its
 * pages, into `pdf`. 1, and nothing written, where the group is not coded,
 * or released, or a page's MediaBox would not fit (as
 * kalo_jbig2_doc_write_pdf); 5 when a write failed. */
KALO_JBIG2_DOC_API kalo_jbig2_result kalo_jbig2_doc_write_group_pdf(const kalo_jbig2_document *doc, uint32_t group,
                                                                    kalo_jbig2_pdf *pdf);

/* A JBIG2 file written in pieces (T.88 Annex D.1, sequential organisation):
 * begin writes the file header, with `pages` as its count of pages, or for
 * 0 the header of "number of pages unknown" (T.88 7.4.2.1.2), which
 * jbig2dec reads as well; each group's global segments and its pages follow,
 * every group of one document in order from 0; end writes the end of file
 * segment, frees the writer, and, where `pages` was given and the pages
 * written are not that many, writes the header again with their count
 * (seeking `out` back to where begin found it: 5 where it cannot, as on a
 * pipe; a stream opened for appending must not be given a count). A count
 * given as the document's page count makes the bytes of
 * kalo_jbig2_doc_write_file. Begin gives NULL when out of memory; a write
 * that fails is reported by the call that made it or by end (5). */
typedef struct kalo_jbig2_doc_file kalo_jbig2_doc_file;
KALO_JBIG2_DOC_API kalo_jbig2_doc_file *kalo_jbig2_doc_file_begin(FILE *out, uint32_t pages);
/* 1, and nothing written, where the group is not coded, released, or not
 * the next of the file's document; 5 when a write failed. */
KALO_JBIG2_DOC_API kalo_jbig2_result kalo_jbig2_doc_write_group_file(const kalo_jbig2_document *doc, uint32_t group,
                                                                     kalo_jbig2_doc_file *file);
KALO_JBIG2_DOC_API kalo_jbig2_result kalo_jbig2_doc_file_end(kalo_jbig2_doc_file *file);
/* Frees the writer without writing the end of file segment, after a
 * failure. */
KALO_JBIG2_DOC_API void kalo_jbig2_doc_file_discard(kalo_jbig2_doc_file *file);

/* Lets go of a coded group's streams once written (see above). 1 where the
 * group is not coded. */
KALO_JBIG2_DOC_API kalo_jbig2_result kalo_jbig2_doc_release_group(kalo_jbig2_document *doc, uint32_t group);

#ifdef __cplusplus
}
#endif

#endif
