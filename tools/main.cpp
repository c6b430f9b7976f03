// kalo-jbig2: encode a page image as JBIG2.
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "file_output.h"
#include "kalo_jbig2.h"
#include "kalo_jbig2_host.h"
#include "pbm_reader.h"

using namespace kalo_tool;

namespace {

int fail(const std::string &message) {
    std::fprintf(stderr, "kalo-jbig2: %s\n", message.c_str());
    return 1;
}

const char *describe(kalo_jbig2_result rc) {
    switch (rc) {
        case KALO_JBIG2_ERR_NOT_ALLOWED: return "not allowed in this mode";
        case KALO_JBIG2_ERR_MATCHER: return "the symbol matcher failed";
        case KALO_JBIG2_ERR_MEMORY: return "out of memory, or the page is too large";
        case KALO_JBIG2_ERR_INCONSISTENT: return "the symbol matcher gave inconsistent data";
        default: return "unknown error";
    }
}

}  // namespace

int main(int argc, char **argv) {
    // One page's blocks (raster, bitmaps, coder output, the matcher's runs)
    // come and go within a call; keeping freed memory in the heap instead of
    // returning it to the system saves the page faults of fetching it again.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    Options options;
    std::string error;
    if (!parse_command_line(argc, argv, &options, &error)) {
        if (error.empty()) {
            std::fputs(usage_text(), stdout);
            return 0;
        }
        std::fprintf(stderr, "kalo-jbig2: %s\n%s", error.c_str(), usage_text());
        return 2;
    }

    std::vector<uint8_t> bytes;
    Page page;
    if (!read_file(options.input, &bytes, &error)) return fail(error);
    if (!parse_pbm(bytes, &page, &error)) return fail(options.input + ": " + error);

    kalo_jbig2_encoder *encoder = kalo_jbig2_host_create_encoder(nullptr);
    if (encoder == nullptr) return fail("out of memory");
    if (options.mode == Mode::kGeneric) {
        kalo_jbig2_enc_set_compression_mode(encoder, 0);
    } else {
        kalo_jbig2_enc_set_param_quality_factor(encoder, options.quality);
    }
    kalo_jbig2_enc_set_output_mode(encoder, options.embedded ? 1 : 0);

    kalo_jbig2_mem_handle out = 0;
    uint32_t out_size = 0;
    const kalo_jbig2_result rc =
        kalo_jbig2_enc_img_compress_bw(encoder, page.height, page.width, page.bytes_per_row, options.dpi,
                                       /*black_is_one=*/1, page.rows, &out, &out_size);
    kalo_jbig2_enc_destroy(encoder);
    int status = 0;
    if (rc != KALO_JBIG2_OK) {
        status = fail(options.input + ": " + describe(rc));
    } else if (!write_file(options.output, kalo_jbig2_host_output_bytes(out), out_size, &error)) {
        status = fail(error);
    }
    kalo_jbig2_host_free_output(out);
    return status;
}
