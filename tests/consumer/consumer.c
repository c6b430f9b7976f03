/* A program of a user's: encodes an 8x2 page losslessly over malloc. */
#include <kalo_jbig2.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static kalo_jbig2_mem_handle heap_alloc(void *ctx, uint32_t size) {
    (void)ctx;
    return (kalo_jbig2_mem_handle)(uintptr_t)malloc(size ? size : 1);
}
static void heap_free(void *ctx, kalo_jbig2_mem_handle h) {
    (void)ctx;
    free((void *)(uintptr_t)h);
}
static kalo_jbig2_mem_handle heap_realloc(void *ctx, kalo_jbig2_mem_handle h, uint32_t size) {
    (void)ctx;
    return (kalo_jbig2_mem_handle)(uintptr_t)realloc((void *)(uintptr_t)h, size ? size : 1);
}
static void *heap_lock(void *ctx, kalo_jbig2_mem_handle h) {
    (void)ctx;
    return (void *)(uintptr_t)h;
}
static void heap_unlock(void *ctx, kalo_jbig2_mem_handle h) {
    (void)ctx;
    (void)h;
}

int main(void) {
    static const kalo_jbig2_matcher_table no_matcher;
    const uint8_t page[2] = {0xF0, 0x0F};
    kalo_jbig2_mem_handle out = 0;
    uint32_t size = 0;
    kalo_jbig2_encoder *enc = kalo_jbig2_enc_create(NULL, heap_alloc, heap_free, heap_realloc, heap_lock,
                                                    heap_unlock, NULL, NULL, NULL, &no_matcher);
    if (!enc) return 1;
    kalo_jbig2_enc_set_compression_mode(enc, 0);
    kalo_jbig2_result rc = kalo_jbig2_enc_img_compress_bw(enc, 2, 8, 1, 300, 1, page, &out, &size);
    kalo_jbig2_enc_destroy(enc);
    if (rc != KALO_JBIG2_OK) return 2;
    printf("%u bytes\n", (unsigned)size);
    free((void *)(uintptr_t)out);
    return size > 102 ? 0 : 3;
}
