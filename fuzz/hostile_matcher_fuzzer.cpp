// A hostile matcher: every answer it gives (instance, result of the page
// pass, counts, ids, sizes, positions, bitmaps, the pixels it leaves) comes
// from the fuzz input. Whatever it says, the library must answer with one of
// its documented codes, keep to the memory contract, leave nothing behind,
// and write output that decodes when it reports success.
#include <cstring>

#include "decoders.h"
#include "fuzz_input.h"
#include "kalo_jbig2.h"
#include "test_host.h"

using kalo_fuzz::FuzzInput;
using kalo_fuzz::require;

namespace {

struct Hostile {
    FuzzInput *in;
    uint32_t calls = 0;  // bounded, so that an endless walk still ends
};

constexpr uint32_t kMaxCalls = 20000;

Hostile &of(void *instance) { return *static_cast<Hostile *>(instance); }

bool spent(Hostile &m) { return ++m.calls > kMaxCalls || m.in->empty(); }

// Mostly small ids, sizes and positions; now and then an extreme one.
int32_t value(Hostile &m) {
    const uint8_t kind = m.in->byte();
    switch (kind >> 5) {
        case 0: return -1;
        case 1: return static_cast<int32_t>(m.in->u32());
        default: return kind & 0x3F;
    }
}

int32_t process_page(void *instance, uint8_t *bits, uint32_t height, uint32_t, uint32_t stride) {
    Hostile &m = of(instance);
    const uint8_t how = m.in->byte();
    if (how & 0x80) return -static_cast<int32_t>(1 + (how & 0x7F));
    // Sets or clears a few pixels anywhere in the rows it was given.
    const size_t bytes = size_t{height} * stride;
    for (uint32_t k = how & 15; k > 0 && bytes != 0; --k) bits[m.in->u32() % bytes] = m.in->byte();
    return 0;
}

void get_class_bitmap(void *instance, int32_t, int32_t, int32_t, uint8_t *destination, int32_t height,
                      int32_t, int32_t stride) {
    Hostile &m = of(instance);
    if (height <= 0 || stride <= 0) return;
    const size_t bytes = size_t(height) * size_t(stride);
    for (size_t i = 0; i < bytes; ++i) destination[i] = m.in->byte();
}

int32_t next_id(void *instance, int32_t) {
    Hostile &m = of(instance);
    return spent(m) ? -1 : value(m);
}
int32_t first_class(void *instance) { return next_id(instance, 0); }

void get_position(void *instance, int32_t, int32_t *x, int32_t *y) {
    Hostile &m = of(instance);
    *x = value(m);
    *y = value(m);
}

void get_size(void *instance, int32_t, int32_t *height, int32_t *width) {
    Hostile &m = of(instance);
    *height = value(m);
    *width = value(m);
}

void count(void *instance, uint32_t *n) {
    Hostile &m = of(instance);
    const uint8_t kind = m.in->byte();
    *n = kind == 0xFF ? m.in->u32() : kind & 0x1F;
}

void ignore(void *, int32_t) {}
void ignore_quality(void *, uint32_t) {}

void *create_instance(void *arg1, void *, void *) {
    auto *in = static_cast<FuzzInput *>(arg1);
    if (in->byte() == 0xEE) return nullptr;
    return new Hostile{in};
}
void destroy_instance(void *instance) { delete static_cast<Hostile *>(instance); }

constexpr kalo_jbig2_matcher_table kHostile = {
    get_class_bitmap, process_page, next_id, get_position, first_class, next_id, next_id, get_size,
    ignore, ignore, ignore, destroy_instance, create_instance, count, count, ignore, ignore_quality};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The page comes first and takes a fixed share; the matcher reads the rest.
    FuzzInput head{data, size < 40 ? size : 40};
    const uint8_t settings = head.byte();
    const bool embedded = (settings & 1) != 0;
    const uint32_t quality = head.byte();
    const uint32_t width = 1 + head.byte() % 96, height = 1 + head.byte() % 48;
    kalo_test::Bitmap page(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (head.size != 0 && ((x * 7 + y * 13) ^ head.data[(x + y) % head.size]) & 4) page.set(x, y);
    const kalo_fuzz::FuzzPage raster = kalo_fuzz::raster_of(page, settings >> 1);
    FuzzInput in{data + head.size, size - head.size};

    kalo_test::TestHost host;
    host.limit_block_size(64 << 20);  // sizes the matcher claims are not the host's to meet
    kalo_jbig2_encoder *e = host.create_encoder(&kHostile, &in);
    require(e != nullptr, "encoder created");
    kalo_jbig2_enc_set_output_mode(e, embedded ? 1 : 0);
    kalo_jbig2_enc_set_param_quality_factor(e, quality);
    kalo_jbig2_mem_handle out = 0;
    uint32_t out_size = 0;
    const kalo_jbig2_result rc = kalo_jbig2_enc_img_compress_bw(
        e, height, width, raster.bytes_per_row, 300, raster.black_is_one, raster.raster.data(), &out, &out_size);
    require(rc == KALO_JBIG2_OK || rc == KALO_JBIG2_ERR_MATCHER || rc == KALO_JBIG2_ERR_MEMORY ||
                rc == KALO_JBIG2_ERR_INCONSISTENT,
            "a documented result code");
    require(host.violations().empty(), "memory contract kept");
    if (rc == KALO_JBIG2_OK) {
        require(host.block_size(out) == out_size, "output block as large as the output");
        const std::optional<kalo_test::Bitmap> decoded =
            kalo_test::decode_output(host.block_bytes(out, out_size), embedded);
        require(decoded.has_value(), "output decodes");
        require(decoded->width == width && decoded->height == height, "decoded page has the page's size");
    } else {
        require(out == 0, "no output block after an analysis failure");
    }
    host.release(out);
    kalo_jbig2_enc_destroy(e);
    require(host.live_blocks().empty(), "nothing left behind");
    return 0;
}
