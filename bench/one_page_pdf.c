/* The one-page library's own PDF of a PBM page, for bench/same_bytes.sh:
 *   one_page_pdf PAGE.pbm QUALITY OUT.pdf  (QUALITY 255 lossless, 0..254 lossy)
 * Exits 0, or 1 with the reason on standard error. */
#include <stdio.h>
#include <stdlib.h>

#include "kalo_jbig2.h"
#include "kalo_jbig2_host.h"

/* The next number of a PBM header, past white space and comments. */
static int header_number(FILE *in, unsigned *value) {
    int c = fgetc(in);
    for (;;) {
        if (c == '#') {
            while (c != '\n' && c != EOF) c = fgetc(in);
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            c = fgetc(in);
        } else {
            break;
        }
    }
    if (c < '0' || c > '9') return 0;
    *value = 0;
    while (c >= '0' && c <= '9' && *value < 1000000) *value = *value * 10 + (unsigned)(c - '0'), c = fgetc(in);
    return 1; /* the one white space character after it is read */
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: one_page_pdf PAGE.pbm QUALITY OUT.pdf\n");
        return 1;
    }
    FILE *in = fopen(argv[1], "rb");
    unsigned width = 0, height = 0;
    if (in == NULL || fgetc(in) != 'P' || fgetc(in) != '4' || !header_number(in, &width) ||
        !header_number(in, &height) || width == 0 || height == 0 || width > 100000 || height > 100000) {
        fprintf(stderr, "%s: not a raw PBM\n", argv[1]);
        return 1;
    }
    const size_t stride = (width + 7) / 8;
    unsigned char *rows = malloc(stride * height);
    if (rows == NULL || fread(rows, 1, stride * height, in) != stride * height) {
        fprintf(stderr, "%s: short\n", argv[1]);
        return 1;
    }
    fclose(in);
    kalo_jbig2_encoder *e = kalo_jbig2_host_create_encoder(NULL);
    if (e == NULL) return 1;
    kalo_jbig2_enc_set_param_quality_factor(e, (uint32_t)atoi(argv[2]));
    const kalo_jbig2_result rc =
        kalo_jbig2_enc_img_compress_bw_to_pdf(e, height, width, (uint32_t)stride, 300, 1, rows, argv[3]);
    kalo_jbig2_enc_destroy(e);
    free(rows);
    if (rc != KALO_JBIG2_OK) fprintf(stderr, "%s: result %d\n", argv[1], (int)rc);
    return rc == KALO_JBIG2_OK ? 0 : 1;
}
