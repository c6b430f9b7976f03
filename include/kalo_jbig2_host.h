// SPDX-License-Identifier: BSD-2-Clause
/*
 * kalo-jbig2 reference host: memory operations over the C heap and a
 * connected-component symbol matcher, so that a program gets symbol mode
 * without writing either.
 *
 *     kalo_jbig2_encoder *e = kalo_jbig2_host_create_encoder(NULL);
 *     kalo_jbig2_enc_set_param_quality_factor(e, 255);   // lossless symbols
 *     kalo_jbig2_mem_handle out = 0; uint32_t size = 0;
 *     if (kalo_jbig2_enc_img_compress_bw(e, h, w, bpr, 300, 1, rows, &out, &size) == KALO_JBIG2_OK)
 *         fwrite(kalo_jbig2_host_output_bytes(out), 1, size, file);
 *     kalo_jbig2_host_free_output(out);                   // also after a failure
 *     kalo_jbig2_enc_destroy(e);
 *
 * Everything here is free of threads and global state: every matcher
 * instance (one per page) shares nothing with any other.
 */
#ifndef KALO_JBIG2_HOST_H
#define KALO_JBIG2_HOST_H

#include <stdint.h>

#include "kalo_jbig2.h"

/* On Windows the library's own build exports (its build defines
 * KALO_JBIG2_HOST_BUILDING) and a program imports, unless it links the archives
 * (KALO_JBIG2_STATIC defined). */
#if defined(_WIN32)
#  if defined(KALO_JBIG2_HOST_BUILDING)
#    define KALO_JBIG2_HOST_API __declspec(dllexport)
#  elif defined(KALO_JBIG2_STATIC)
#    define KALO_JBIG2_HOST_API
#  else
#    define KALO_JBIG2_HOST_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define KALO_JBIG2_HOST_API __attribute__((visibility("default")))
#else
#  define KALO_JBIG2_HOST_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Memory over the C heap ---------------------------------------------
 * A handle is the block's address: lock returns it, unlock does nothing, and
 * free accepts locked blocks. A realloc that fails releases the old block,
 * as the library asks of every host. `context` is not used (pass NULL). */
KALO_JBIG2_HOST_API kalo_jbig2_mem_handle kalo_jbig2_host_alloc(void *context, uint32_t size);
KALO_JBIG2_HOST_API void kalo_jbig2_host_free(void *context, kalo_jbig2_mem_handle handle);
KALO_JBIG2_HOST_API kalo_jbig2_mem_handle kalo_jbig2_host_realloc(void *context, kalo_jbig2_mem_handle handle,
                                                                  uint32_t size);
KALO_JBIG2_HOST_API void *kalo_jbig2_host_lock(void *context, kalo_jbig2_mem_handle handle);
KALO_JBIG2_HOST_API void kalo_jbig2_host_unlock(void *context, kalo_jbig2_mem_handle handle);

/* ---- The matcher ----------------------------------------------------------
 * Finds the 8-connected components of black pixels within the page width
 * and groups them into classes; every component that becomes an instance is
 * cleared from the page, all others stay there for the residue region.
 * What the encoder's settings mean to it:
 *   quality 255      lossless: only pixel-identical components share a class,
 *                    and the decoded page equals the input bit for bit.
 *   quality 0..254   near-identical shapes share a class, only where they
 *                    are the same character up to noise. Two shapes merge
 *                    only when: both are at least 5 pixels wide and high
 *                    with at least 24 black pixels (smaller ones only when
 *                    identical); they have the same holes and the same
 *                    pieces when split 4-connected; every differing pixel
 *                    lies on the outline of both, and flipping it neither
 *                    joins, splits, opens or closes anything nor adds or
 *                    removes a stroke end (a comma's tail, an r's arm, a
 *                    point touching its digit); no 2x2 square and no patch
 *                    of more than 3 touching pixels (or 1.5 per pixel of
 *                    stroke width) differs; sizes differ by at most one
 *                    pixel, and only on shapes 12 pixels wide and high; and
 *                    the differing pixels stay below a share of the black
 *                    ones: 3% at quality 254 rising linearly to 40% at
 *                    quality 0. Quality scales only that share.
 *   resolution       half the page's resolution, taken as dots per inch
 *                    (0 counts as 150). By default it is the largest symbol
 *                    size in pixels (half an inch): larger components
 *                    (rules, images, logos) stay in the residue.
 *   option a (5), option b (1), option c (1) are accepted and not used.
 * Class bitmaps may carry white rows below and white columns at their sides:
 * they line the occurrences of a text line up on one bottom row and make the
 * gaps between letters regular, which the text region codes in fewer bytes.
 * They add no black pixel. */
typedef struct kalo_jbig2_host_matcher_options {
    uint32_t struct_size;          /* sizeof(kalo_jbig2_host_matcher_options); a smaller
                                      value makes the record count as absent */
    int32_t max_symbol_size;       /* pixels; 0: the resolution value (half the dpi) */
    uint32_t min_symbol_pixels;    /* smaller components stay in the residue; 0 means 1 */
    uint8_t singletons_in_residue; /* 1: shapes that occur once stay in the residue;
                                      0 (default): they become symbols, which codes
                                      smaller on the pages we measured */
} kalo_jbig2_host_matcher_options;

/* The 17 operations in slot order. Their create_instance takes, as
 * matcher_arg1, NULL for the defaults or a pointer to an options record that
 * must stay valid while the encoder is used; as matcher_arg2, NULL or a
 * workspace (below); matcher_arg3 is not used. */
KALO_JBIG2_HOST_API const kalo_jbig2_matcher_table *kalo_jbig2_host_matcher(void);

/* The matcher's rule for two shapes of the caller's: whether bitmap `b` is
 * the same character as bitmap `a` up to noise at `quality` (as above; 255:
 * identical pixels only), each taken as its ink (white rows and columns
 * around it are ignored). Where it is, (*dx, *dy) is where b's top-left
 * lies in a's frame when b's ink is laid where it fits a's. Rows of
 * (width + 7) / 8 bytes, most significant bit leftmost, 1 black. Returns 1
 * or 0 (also for a bitmap without ink, or when the heap is exhausted). */
KALO_JBIG2_HOST_API int kalo_jbig2_host_same_character(const uint8_t *a, uint32_t a_width, uint32_t a_height,
                                                       const uint8_t *b, uint32_t b_width, uint32_t b_height,
                                                       uint32_t quality, int32_t *dx, int32_t *dy);

/* Glyphs whose ink is fewer rows high than this are never changed by lossy
 * coding (nor merged unless identical): at that size one flipped pixel can
 * be what tells two characters apart. */
#define KALO_JBIG2_HOST_LEAST_NOISY_HEIGHT 14

/* Lossy coding's change to a shape coded as a refinement of `target`: the
 * pixels where `shape` differs from `target` (its top-left at (dx, dy) in
 * the shape's frame) that are isolated noise, flipped toward the target:
 * each has no other differing pixel within 2 pixels, smooths the outline
 * (a bump taken off or a notch filled where the edge runs on straight, or
 * a diagonal step moved), and changes neither pieces, holes, stroke
 * ends nor junctions; none turns black where `crowded` (a bitmap the
 * shape's size, or NULL for none) is set: near another glyph's ink on the
 * page, which it could join; and none at all where the two differ in more
 * than 7% of the shape's black pixels (the target may be another
 * character). `quality` takes a share of them: none at 255,
 * all at 0. The result, the shape's size, goes to `cleaned` (rows as
 * above). Returns
 * the pixels still differing (0: the shape may be drawn as the target), or
 * UINT32_MAX for a null bitmap or an exhausted heap. */
KALO_JBIG2_HOST_API uint32_t kalo_jbig2_host_remove_noise(const uint8_t *shape, uint32_t width, uint32_t height,
                                                          const uint8_t *target, uint32_t target_width,
                                                          uint32_t target_height, int32_t dx, int32_t dy,
                                                          const uint8_t *crowded, uint32_t quality, uint8_t *cleaned);

/* ---- Working memory kept between pages -------------------------------------
 * A workspace keeps the matcher's large working arrays (runs, components,
 * shapes) from one page to the next, so that the pages after the first find
 * their memory already there instead of asking the system for it afresh.
 * Pass it as matcher_arg2 to kalo_jbig2_enc_create; it must outlive the
 * encoder. It holds no page once a page is done, only room for one, and
 * serves one page at a time: an encoder per thread, a workspace per thread.
 * Create returns NULL when the heap is exhausted; destroy accepts NULL. */
typedef struct kalo_jbig2_host_workspace kalo_jbig2_host_workspace;
KALO_JBIG2_HOST_API kalo_jbig2_host_workspace *kalo_jbig2_host_workspace_create(void);
KALO_JBIG2_HOST_API void kalo_jbig2_host_workspace_destroy(kalo_jbig2_host_workspace *workspace);

/* ---- Convenience -----------------------------------------------------------
 * An encoder over the heap operations and the matcher (symbol mode, file
 * output, quality 75), or NULL when the heap is exhausted. `options` may be
 * NULL; otherwise it must outlive the encoder. */
KALO_JBIG2_HOST_API kalo_jbig2_encoder *kalo_jbig2_host_create_encoder(
    const kalo_jbig2_host_matcher_options *options);

/* The bytes of an output block; frees an output block (0 is ignored). */
KALO_JBIG2_HOST_API const uint8_t *kalo_jbig2_host_output_bytes(kalo_jbig2_mem_handle handle);
KALO_JBIG2_HOST_API void kalo_jbig2_host_free_output(kalo_jbig2_mem_handle handle);

#ifdef __cplusplus
}
#endif

#endif /* KALO_JBIG2_HOST_H */
