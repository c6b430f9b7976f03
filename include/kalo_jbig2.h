// SPDX-License-Identifier: BSD-2-Clause
/*
 * kalo-jbig2: a JBIG2 (ITU-T T.88) encoder for bilevel pages.
 *
 * The library allocates nothing of its own: every block comes from the five
 * memory operations the host passes to kalo_jbig2_enc_create. It starts no
 * threads and keeps no global state. One encoder must not be used by two
 * threads at once; separate encoders share nothing inside the library.
 *
 * Stack: an encode call uses up to about 90 KB of the calling thread's
 * stack (the arithmetic coder's record alone is 80 KB; measured 87 KB with
 * the reference host); a thread made for encoding needs at least 256 KiB.
 */
#ifndef KALO_JBIG2_H
#define KALO_JBIG2_H

#include <stdint.h>

/* On Windows the library's own build exports (its build defines
 * KALO_JBIG2_BUILDING) and a program imports, unless it links the archives
 * (KALO_JBIG2_STATIC defined). */
#if defined(_WIN32)
#  if defined(KALO_JBIG2_BUILDING)
#    define KALO_JBIG2_API __declspec(dllexport)
#  elif defined(KALO_JBIG2_STATIC)
#    define KALO_JBIG2_API
#  else
#    define KALO_JBIG2_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define KALO_JBIG2_API __attribute__((visibility("default")))
#else
#  define KALO_JBIG2_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of the quality call and the two encode calls. */
typedef uint32_t kalo_jbig2_result;
#define KALO_JBIG2_OK 0u              /* success */
#define KALO_JBIG2_ERR_NOT_ALLOWED 1u /* not allowed in this mode, or out of range */
#define KALO_JBIG2_ERR_MATCHER 3u     /* the matcher failed, or the PDF cannot be opened */
#define KALO_JBIG2_ERR_MEMORY                                                       \
  4u                                   /* a host block could not be had, no matcher \
                                          instance, or a page too large to address */
#define KALO_JBIG2_ERR_INCONSISTENT 6u /* the matcher reported inconsistent data */

/* ---- Host memory --------------------------------------------------------
 * Blocks are named by opaque 64-bit handles; 0 means no block. Sizes are
 * byte counts below 2^32. New blocks need not be zeroed.
 *   alloc:   a new block of `size` bytes, or 0 on failure.
 *   free:    release a block; must accept blocks that are still locked.
 *   realloc: resize an unlocked block, keeping the first min(old, new) bytes;
 *            returns its (possibly new) handle, or 0 on failure, after which
 *            the library never touches the old handle again, nor frees it.
 *            A failed realloc must therefore release the old block itself
 *            (unlike C realloc), or the host must reclaim it: the library
 *            has forgotten it.
 *   lock:    the address of the block's first byte, stable until it is
 *            unlocked or freed. Never tested for null.
 *   unlock:  end a lock.
 * Every operation receives the host's `context` first. */
typedef uint64_t kalo_jbig2_mem_handle;
typedef kalo_jbig2_mem_handle (*kalo_jbig2_alloc_fn)(void *context, uint32_t size);
typedef void (*kalo_jbig2_free_fn)(void *context, kalo_jbig2_mem_handle handle);
typedef kalo_jbig2_mem_handle (*kalo_jbig2_realloc_fn)(void *context, kalo_jbig2_mem_handle handle,
                                                       uint32_t new_size);
typedef void *(*kalo_jbig2_lock_fn)(void *context, kalo_jbig2_mem_handle handle);
typedef void (*kalo_jbig2_unlock_fn)(void *context, kalo_jbig2_mem_handle handle);

/* ---- Symbol matcher -----------------------------------------------------
 * Seventeen operations in fixed slot order, copied whole at creation. The
 * matcher finds connected components of a page and groups them into classes.
 * Ids, sizes and positions are signed 32-bit; counts unsigned 32-bit. Every
 * operation but create_instance takes the instance first. Lossless mode never
 * calls the matcher, but the table must still be readable at creation. */
typedef struct kalo_jbig2_matcher_table {
    /*  0 */ void (*get_class_bitmap)(void *instance, int32_t class_id, int32_t zero_a, int32_t zero_b,
                                      uint8_t *destination, int32_t height, int32_t width, int32_t stride);
    /*  1 */ int32_t (*process_page)(void *instance, uint8_t *bits, uint32_t height, uint32_t width, uint32_t stride);
    /*  2 */ int32_t (*next_instance)(void *instance, int32_t instance_id);
    /*  3 */ void (*get_instance_position)(void *instance, int32_t instance_id, int32_t *x, int32_t *y);
    /*  4 */ int32_t (*first_class)(void *instance);
    /*  5 */ int32_t (*next_class)(void *instance, int32_t class_id);
    /*  6 */ int32_t (*first_instance)(void *instance, int32_t class_id);
    /*  7 */ void (*get_class_size)(void *instance, int32_t class_id, int32_t *height, int32_t *width);
    /*  8 */ void (*set_resolution)(void *instance, int32_t value);
    /*  9 */ void (*set_option_a)(void *instance, int32_t value);
    /* 10 */ void (*set_option_b)(void *instance, int32_t value);
    /* 11 */ void (*destroy_instance)(void *instance);
    /* 12 */ void *(*create_instance)(void *matcher_arg1, void *matcher_arg2, void *matcher_arg3);
    /* 13 */ void (*class_count)(void *instance, uint32_t *count);
    /* 14 */ void (*instance_count)(void *instance, uint32_t *count);
    /* 15 */ void (*set_option_c)(void *instance, int32_t value);
    /* 16 */ void (*set_quality)(void *instance, uint32_t quality_factor);
} kalo_jbig2_matcher_table;

typedef struct kalo_jbig2_encoder kalo_jbig2_encoder;

/* Creates an encoder in one host block that stays locked until destroy.
 * The nine values after `context` are the host memory interface; the three
 * matcher arguments are passed unchanged to the matcher's create_instance.
 * `matcher_table` must point to a readable table even in lossless-only use.
 * Settings start as: symbol mode (1), file output (0), quality 75.
 * Returns null when the record's alloc fails. */
KALO_JBIG2_API kalo_jbig2_encoder *kalo_jbig2_enc_create(void *context, kalo_jbig2_alloc_fn alloc,
                                                         kalo_jbig2_free_fn free_fn, kalo_jbig2_realloc_fn realloc_fn,
                                                         kalo_jbig2_lock_fn lock, kalo_jbig2_unlock_fn unlock,
                                                         void *matcher_arg1, void *matcher_arg2, void *matcher_arg3,
                                                         const kalo_jbig2_matcher_table *matcher_table);

/* Unlocks and frees the encoder's block; the pointer is invalid afterwards. */
KALO_JBIG2_API void kalo_jbig2_enc_destroy(kalo_jbig2_encoder *encoder);

/* Back to symbol mode, file output, quality 75. */
KALO_JBIG2_API void kalo_jbig2_reset(kalo_jbig2_encoder *encoder);

/* Stores the low byte of `mode`: 0 lossless (one generic region), any other
 * value symbol mode. Always puts the quality factor back to 75. */
KALO_JBIG2_API void kalo_jbig2_enc_set_compression_mode(kalo_jbig2_encoder *encoder, int32_t mode);

/* Stores the low byte of `output_mode`: 1 embedded output, any other value a
 * stand-alone JBIG2 file. */
KALO_JBIG2_API void kalo_jbig2_enc_set_output_mode(kalo_jbig2_encoder *encoder, int32_t output_mode);

/* Quality 0..255 for the matcher. Refused with 1 unless the compression mode
 * is exactly 1, or when the value is above 255; nothing is stored then. */
KALO_JBIG2_API kalo_jbig2_result kalo_jbig2_enc_set_param_quality_factor(kalo_jbig2_encoder *encoder,
                                                                         uint32_t quality_factor);

/* Encodes one page. `data` holds `height` rows `bytes_per_row` bytes apart,
 * 8 pixels a byte, most significant bit leftmost; a 1 bit is black when
 * `black_is_one` is non-zero, a 0 bit otherwise. `resolution` (pixels per
 * metre or inch, as the host likes) is written into the page information.
 * `*out_handle` on entry: 0 to have a new block allocated, or a block of the
 * host's to be resized and overwritten. On return a non-zero `*out_handle`
 * names a block that the host owns and frees, also after a failure; on
 * success `*out_size` bytes of it hold the output. A page of width or
 * height 0 is refused with 1 before any host call, `*out_handle` untouched.
 * Returns 0, 1, 3, 4 or 6. */
KALO_JBIG2_API kalo_jbig2_result kalo_jbig2_enc_img_compress_bw(
    kalo_jbig2_encoder *encoder, uint32_t height, uint32_t width, uint32_t bytes_per_row, uint32_t resolution,
    uint8_t black_is_one, const uint8_t *data, kalo_jbig2_mem_handle *out_handle, uint32_t *out_size);

/* Encodes one page in symbol mode and writes it as a one-page PDF 1.4 file at
 * `pdf_path`. Allowed only in compression mode 1 and for a page of at least
 * one pixel (else 1). The library frees its own output block. Returns 0, 1,
 * 3 (file cannot be written), 4 or 6. */
KALO_JBIG2_API kalo_jbig2_result kalo_jbig2_enc_img_compress_bw_to_pdf(kalo_jbig2_encoder *encoder, uint32_t height,
                                                                       uint32_t width, uint32_t bytes_per_row,
                                                                       uint32_t resolution, uint8_t black_is_one,
                                                                       const uint8_t *data, const char *pdf_path);

#ifdef __cplusplus
}
#endif

#endif /* KALO_JBIG2_H */
