// SPDX-License-Identifier: BSD-2-Clause
/* A program of a user's: encodes an 8x2 page losslessly and in symbol mode
   over the reference host, then a document of two pages. */
#include <kalo_jbig2.h>
#include <kalo_jbig2_document.h>
#include <kalo_jbig2_host.h>
#include <stdint.h>
#include <stdio.h>

int main(void) {
    // One byte per row: 11110000 above 00001111.
    const uint8_t page[2] = {0xF0, 0x0F};
    int status = 0;
    for (int mode = 0; mode <= 1; ++mode) {
        kalo_jbig2_encoder *enc = kalo_jbig2_host_create_encoder(NULL);
        if (!enc) return 1;
        kalo_jbig2_enc_set_compression_mode(enc, mode);
        kalo_jbig2_mem_handle out = 0;
        uint32_t size = 0;
        // Dimensions go in as 2, 8 here but as 8, 2 in kalo_jbig2_doc_add_page below.
        kalo_jbig2_result rc = kalo_jbig2_enc_img_compress_bw(enc, 2, 8, 1, 300, 1, page, &out, &size);
        // The encoder goes first and the output handle is released after it, so the output must
        // not depend on the encoder still existing.
        kalo_jbig2_enc_destroy(enc);
        if (rc != KALO_JBIG2_OK || size < 50) status = 2;
        printf("mode %d: %u bytes\n", mode, (unsigned)size);
        kalo_jbig2_host_free_output(out);
    }
    kalo_jbig2_document *doc = kalo_jbig2_doc_create(NULL);
    if (!doc) return 3;
    for (int k = 0; k < 2; ++k)
        if (kalo_jbig2_doc_add_page(doc, 8, 2, 1, 1, page, 300, 300) != KALO_JBIG2_OK) status = 4;
    FILE *file = tmpfile();
    if (!file || kalo_jbig2_doc_finish(doc) != KALO_JBIG2_OK || kalo_jbig2_doc_write_file(doc, file) != KALO_JBIG2_OK)
        status = 5;
    // The file is closed even when finishing or writing failed, and closing also deletes it, as it
    // came from tmpfile. ftell gives the size because the document is written from the start.
    if (file) {
        printf("document: %ld bytes\n", ftell(file));
        fclose(file);
    }
    kalo_jbig2_doc_destroy(doc);
    if (kalo_jbig2_doc_version() != KALO_JBIG2_VERSION) status = 6;
    printf("version %u: %s\n", (unsigned)kalo_jbig2_doc_version(), kalo_jbig2_doc_result_name(KALO_JBIG2_OK));
    return status;
}
