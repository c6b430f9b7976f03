// SPDX-License-Identifier: BSD-2-Clause
// A hostile matcher. From the fuzz input it makes a plan (classes with
// their ids, sizes, bitmaps and instances at any position) and answers the
// library's walks from it, so that whole pages get through; and the input
// picks lies to tell on the way: counts that are off, walks that disagree,
// ids that repeat, sizes and positions that are negative or huge, a failing
// page pass, pixels left anywhere. Whatever it says, the library must answer
// with one of its documented codes, keep to the memory contract, leave
// nothing behind, and write output that decodes when it reports success.
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "kalo_jbig2.h"
#include "test_host.h"

using kalo_fuzz::FuzzInput;
using kalo_fuzz::require;

namespace {

// The lies, one bit each in the plan's lie mask.
enum Lie : uint32_t {
    kClassCountOff = 1 << 0,
    kInstanceCountOff = 1 << 1,
    kWalkDisagrees = 1 << 2,  // the second or third walk names another class
    kSizeChanges = 1 << 3,    // a later walk gives another size
    kEndlessWalk = 1 << 4,    // next_class never ends (the call budget does)
    kInstancesDisagree = 1 << 5,
    kNullInstance = 1 << 6,
    kPageFails = 1 << 7,
};

struct PlannedClass {
    int32_t id, height, width;
    std::vector<int32_t> xs, ys;
};

struct Hostile {
    FuzzInput *in;
    uint32_t lies = 0;
    std::vector<PlannedClass> classes;
    int walk = -1;       // which class walk is running
    size_t walk_at = 0;  // its position
    uint32_t calls = 0;  // bounded, so that an endless walk still ends
};

constexpr uint32_t kMaxCalls = 20000;

Hostile &of(void *instance) { return *static_cast<Hostile *>(instance); }

// Mostly small positive values; now and then 0, -1 or anything at all.
int32_t value(FuzzInput &in) {
    const uint8_t kind = in.byte();
    switch (kind >> 5) {
        case 0: return (kind & 1) ? -1 : 0;
        case 1: return static_cast<int32_t>(in.u32());
        default: return 1 + (kind & 0x3F);
    }
}

int32_t process_page(void *instance, uint8_t *bits, uint32_t height, uint32_t, uint32_t stride) {
    Hostile &m = of(instance);
    FuzzInput &in = *m.in;
    // Sets or clears a few pixels anywhere in the rows it was given.
    const size_t bytes = size_t{height} * stride;
    for (uint32_t k = in.byte() & 7; k > 0 && bytes != 0; --k) bits[in.u32() % bytes] = in.byte();
    if (m.lies & kPageFails) return -static_cast<int32_t>(1 + in.byte());
    const size_t n = in.byte() % 12;
    for (size_t c = 0; c < n; ++c) {
        PlannedClass planned{value(in), value(in), value(in), {}, {}};
        for (size_t k = 1 + in.byte() % 5; k > 0; --k) {
            planned.xs.push_back(value(in));
            planned.ys.push_back(value(in));
        }
        m.classes.push_back(planned);
    }
    return 0;
}

int32_t class_at(Hostile &m, size_t at) {
    if (at >= m.classes.size()) return (m.lies & kEndlessWalk) ? static_cast<int32_t>(at) : -1;
    if ((m.lies & kWalkDisagrees) && m.walk == 2 && at == m.classes.size() - 1) return m.classes[at].id + 1;
    return m.classes[at].id;
}

int32_t first_class(void *instance) {
    Hostile &m = of(instance);
    ++m.walk;
    m.walk_at = 0;
    return class_at(m, 0);
}

int32_t next_class(void *instance, int32_t) {
    Hostile &m = of(instance);
    if (++m.calls > kMaxCalls) return -1;
    return class_at(m, ++m.walk_at);
}

const PlannedClass *current(Hostile &m) { return m.walk_at < m.classes.size() ? &m.classes[m.walk_at] : nullptr; }

void get_size(void *instance, int32_t, int32_t *height, int32_t *width) {
    Hostile &m = of(instance);
    const PlannedClass *c = current(m);
    *height = c != nullptr ? c->height : 1;
    *width = c != nullptr ? c->width : 1;
    if ((m.lies & kSizeChanges) && m.walk > 0) *width += 1;
}

void get_class_bitmap(void *instance, int32_t, int32_t, int32_t, uint8_t *destination, int32_t height, int32_t,
                      int32_t stride) {
    Hostile &m = of(instance);
    if (height <= 0 || stride <= 0) return;
    const size_t bytes = size_t(height) * size_t(stride);
    size_t i = 0;
    for (; i < bytes && !m.in->empty(); ++i) destination[i] = m.in->byte();
    std::memset(destination + i, 0x5A, bytes - i);
}

// Instance ids: 1000 times the class's place plus the instance's.
int32_t first_instance(void *instance, int32_t) {
    Hostile &m = of(instance);
    const PlannedClass *c = current(m);
    if (c == nullptr) return -1;
    if ((m.lies & kInstancesDisagree) && m.walk_at == 0) return -1;
    return static_cast<int32_t>(m.walk_at * 1000);
}

int32_t next_instance(void *instance, int32_t id) {
    Hostile &m = of(instance);
    if (++m.calls > kMaxCalls || id < 0) return -1;
    const size_t c = static_cast<size_t>(id) / 1000, k = static_cast<size_t>(id) % 1000 + 1;
    return c < m.classes.size() && k < m.classes[c].xs.size() ? id + 1 : -1;
}

void get_position(void *instance, int32_t id, int32_t *x, int32_t *y) {
    Hostile &m = of(instance);
    const size_t c = static_cast<size_t>(id) / 1000, k = static_cast<size_t>(id) % 1000;
    const bool known = id >= 0 && c < m.classes.size() && k < m.classes[c].xs.size();
    *x = known ? m.classes[c].xs[k] : -5;
    *y = known ? m.classes[c].ys[k] : -5;
}

void class_count(void *instance, uint32_t *n) {
    Hostile &m = of(instance);
    *n = static_cast<uint32_t>(m.classes.size()) + ((m.lies & kClassCountOff) ? 1 : 0);
}

void instance_count(void *instance, uint32_t *n) {
    Hostile &m = of(instance);
    uint32_t total = 0;
    for (const PlannedClass &c : m.classes) total += static_cast<uint32_t>(c.xs.size());
    *n = total - ((m.lies & kInstanceCountOff) ? 1 : 0);
}

void ignore(void *, int32_t) {}
void ignore_quality(void *, uint32_t) {}

void *create_instance(void *arg1, void *, void *) {
    auto *in = static_cast<FuzzInput *>(arg1);
    // Most runs tell no lie: each lie has one chance in eight.
    uint32_t lies = 0;
    for (uint32_t bit = 0; bit < 8; ++bit)
        if ((in->byte() & 7) == 0) lies |= 1u << bit;
    if (lies & kNullInstance) return nullptr;
    return new Hostile{in, lies, {}};
}
void destroy_instance(void *instance) { delete static_cast<Hostile *>(instance); }

constexpr kalo_jbig2_matcher_table kHostile = {get_class_bitmap, process_page, next_instance,  get_position,
                                               first_class,      next_class,   first_instance, get_size,
                                               ignore,           ignore,       ignore,         destroy_instance,
                                               create_instance,  class_count,  instance_count, ignore,
                                               ignore_quality};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in{data, size};
    const uint8_t settings = in.byte();
    const bool embedded = (settings & 1) != 0;
    const uint32_t quality = in.byte();
    const uint32_t width = 1 + in.byte() % 160, height = 1 + in.byte() % 96;
    kalo_test::Bitmap page(width, height);
    const uint8_t pattern = in.byte();
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (((x * 7 + y * 13) ^ pattern) & 4) page.set(x, y);
    const kalo_fuzz::FuzzPage raster = kalo_fuzz::raster_of(page, settings >> 1);

    kalo_test::TestHost host;
    // Sizes the matcher claims are not the host's to meet; a symbol of a few
    // megabytes is as good a test as one of a gigabyte, and quicker.
    host.limit_block_size(4 << 20);
    kalo_jbig2_encoder *e = host.create_encoder(&kHostile, &in);
    require(e != nullptr, "encoder created");
    kalo_jbig2_enc_set_output_mode(e, embedded ? 1 : 0);
    kalo_jbig2_enc_set_param_quality_factor(e, quality);
    kalo_jbig2_mem_handle out = 0;
    uint32_t out_size = 0;
    const kalo_jbig2_result rc =
        kalo_jbig2_enc_img_compress_bw(e, height, width, raster.bytes_per_row, 300, raster.black_is_one,
                                       raster.raster.data(), &out, &out_size);
    require(rc == KALO_JBIG2_OK || rc == KALO_JBIG2_ERR_MATCHER || rc == KALO_JBIG2_ERR_MEMORY ||
                rc == KALO_JBIG2_ERR_INCONSISTENT,
            "a documented result code");
    require(host.violations().empty(), "memory contract kept");
    if (rc == KALO_JBIG2_OK) kalo_fuzz::require_decodable(host, out, out_size, embedded, width, height);
    host.release(out);
    kalo_jbig2_enc_destroy(e);
    require(host.live_blocks().empty(), "nothing left behind");
    return 0;
}
