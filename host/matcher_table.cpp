// SPDX-License-Identifier: BSD-2-Clause
// The 17 matcher operations over a SymbolMatcher instance.
#include <algorithm>
#include <cstring>
#include <new>

#include "symbol_matcher.h"

namespace kalo_host {

namespace {

// Every operation below reaches its state through this cast, so the pointer must be one that
// create_instance returned and destroy_instance has not yet deleted.
SymbolMatcher &matcher(void *instance) { return *static_cast<SymbolMatcher *>(instance); }

// Ids are plain indices into the vectors. A negative id, such as the -1 that ends a walk, is
// refused here, so callers may pass one back in.
bool valid_class(const SymbolMatcher &m, int32_t id) { return id >= 0 && size_t(id) < m.classes.size(); }
bool valid_instance(const SymbolMatcher &m, int32_t id) { return id >= 0 && size_t(id) < m.instances.size(); }

// Writes the representative into the encoder's zeroed rows, within the size
// the encoder gives, whatever it asks.
void get_class_bitmap(void *instance, int32_t id, int32_t, int32_t, uint8_t *destination, int32_t height,
                      int32_t width, int32_t stride) {
    const SymbolMatcher &m = matcher(instance);
    // The sizes must be positive because they are converted to size_t below, where a negative one
    // would become huge.
    if (!valid_class(m, id) || destination == nullptr || height <= 0 || width <= 0 || stride <= 0) return;
    const Shape &s = m.classes[size_t(id)].bitmap;
    const int32_t rows = std::min(height, s.height);
    // The smaller of the two strides, so that the copy neither reads past a source row nor writes
    // past a destination row.
    const size_t bytes = std::min<size_t>(size_t(stride), s.stride());
    const int32_t columns = std::min(width, s.width);
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t *out = destination + size_t(y) * size_t(stride);
        std::memcpy(out, s.rows.data() + size_t(y) * s.stride(), bytes);
        // Nothing beyond the width the encoder asked for.
        if (size_t(columns + 7) / 8 <= bytes) {
            // With 3 bytes copied and 10 columns wanted, byte 2 is cleared and byte 1 keeps its
            // top two bits (0xFF00 >> 2 ends in 0xC0). At a multiple of 8 there is no partial
            // byte, and out[columns / 8] could lie past the row, hence the test.
            std::memset(out + size_t(columns + 7) / 8, 0, bytes - size_t(columns + 7) / 8);
            if (columns % 8 != 0) out[columns / 8] &= static_cast<uint8_t>(0xFF00u >> (columns % 8));
        }
    }
}

// The only operation that allocates. No exception may pass back into the
// encoder, which is C: running out of memory is the matcher failing on the
// page, and the half-built classes are dropped so that the walks find none.
int32_t process_page(void *instance, uint8_t *bits, uint32_t height, uint32_t width, uint32_t stride) {
    // A null page is accepted only when it has no pixels to read.
    if (bits == nullptr && height != 0 && width != 0) return -1;
    SymbolMatcher &m = matcher(instance);
    try {
        return m.process_page(bits, height, width, stride);
    } catch (...) {
        m.classes.clear();
        m.instances.clear();
        return -1;
    }
}

int32_t next_instance(void *instance, int32_t id) {
    const SymbolMatcher &m = matcher(instance);
    return valid_instance(m, id) ? m.instances[size_t(id)].next : -1;
}

void get_instance_position(void *instance, int32_t id, int32_t *x, int32_t *y) {
    const SymbolMatcher &m = matcher(instance);
    *x = valid_instance(m, id) ? m.instances[size_t(id)].x : -1;
    *y = valid_instance(m, id) ? m.instances[size_t(id)].y : -1;
}

int32_t first_class(void *instance) { return matcher(instance).classes.empty() ? -1 : 0; }

int32_t next_class(void *instance, int32_t id) {
    const SymbolMatcher &m = matcher(instance);
    // With three classes the walk goes 0, 1, 2, then -1; an unknown id also gives -1.
    return valid_class(m, id) && size_t(id) + 1 < m.classes.size() ? id + 1 : -1;
}

int32_t first_instance(void *instance, int32_t id) {
    const SymbolMatcher &m = matcher(instance);
    // front() needs a non-empty list, so a class must never be left without members.
    return valid_class(m, id) ? m.classes[size_t(id)].members.front() : -1;
}

void get_class_size(void *instance, int32_t id, int32_t *height, int32_t *width) {
    // An unknown class measures 0 by 0, a size for which get_class_bitmap writes nothing.
    const SymbolMatcher &m = matcher(instance);
    *height = valid_class(m, id) ? m.classes[size_t(id)].bitmap.height : 0;
    *width = valid_class(m, id) ? m.classes[size_t(id)].bitmap.width : 0;
}

void set_resolution(void *instance, int32_t value) {
    // Zero or a negative value selects 150.
    matcher(instance).settings.resolution = value > 0 ? value : 150;
}
void set_option_a(void *instance, int32_t value) { matcher(instance).settings.option_a = value; }
void set_option_b(void *instance, int32_t value) { matcher(instance).settings.option_b = value; }
void set_option_c(void *instance, int32_t value) { matcher(instance).settings.option_c = value; }
// Larger values are capped, so 300 is stored as 255.
void set_quality(void *instance, uint32_t value) { matcher(instance).settings.quality = std::min(value, 255u); }

void destroy_instance(void *instance) { delete static_cast<SymbolMatcher *>(instance); }

// A fresh instance per page; the options record is read once, here, and a
// workspace, when given, lends the page its working arrays.
void *create_instance(void *arg1, void *arg2, void *) {
    auto *m = new (std::nothrow) SymbolMatcher;
    if (m == nullptr) return nullptr;
    // Only a pointer is kept: the workspace must outlive the instance, and instances given the
    // same one share its arrays.
    if (arg2 != nullptr) m->workspace = &static_cast<kalo_jbig2_host_workspace *>(arg2)->buffers;
    const auto *options = static_cast<const kalo_jbig2_host_matcher_options *>(arg1);
    // A record shorter than this build's is ignored whole, leaving the default settings; a longer
    // one is accepted and its extra fields are not read.
    if (options != nullptr && options->struct_size >= sizeof *options) {
        m->settings.max_symbol_size = std::max(0, options->max_symbol_size);
        // A minimum of 0 is raised to 1, just as a negative max_symbol_size above becomes 0.
        m->settings.min_symbol_pixels = std::max(1u, options->min_symbol_pixels);
        m->settings.singletons_in_residue = options->singletons_in_residue != 0;
    }
    return m;
}

void class_count(void *instance, uint32_t *count) { *count = uint32_t(matcher(instance).classes.size()); }
void instance_count(void *instance, uint32_t *count) { *count = uint32_t(matcher(instance).instances.size()); }

// Entries are matched to the table's fields by position. Several share a signature, such as
// set_resolution and the three option setters, so swapping two of them would still compile.
constexpr kalo_jbig2_matcher_table kTable = {
    get_class_bitmap, process_page,   next_instance,  get_instance_position, first_class,  next_class,
    first_instance,   get_class_size, set_resolution, set_option_a,          set_option_b, destroy_instance,
    create_instance,  class_count,    instance_count, set_option_c,          set_quality,
};

}  // namespace

}  // namespace kalo_host

extern "C" {

// The table is constant and shared by all callers, who must not free it; what changes lives in the
// instances.
KALO_JBIG2_HOST_API const kalo_jbig2_matcher_table *kalo_jbig2_host_matcher(void) { return &kalo_host::kTable; }

KALO_JBIG2_HOST_API kalo_jbig2_host_workspace *kalo_jbig2_host_workspace_create(void) {
    return new (std::nothrow) kalo_jbig2_host_workspace;
}

// Destroy the instances that borrow the workspace first; a null pointer is harmless here.
KALO_JBIG2_HOST_API void kalo_jbig2_host_workspace_destroy(kalo_jbig2_host_workspace *workspace) { delete workspace; }

}  // extern "C"
