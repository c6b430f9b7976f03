// SPDX-License-Identifier: BSD-2-Clause
#include "scripted_matcher.h"

#include <cstring>

namespace kalo_test {

namespace {

// Answers a matcher's function table from a MatcherScript. create_instance ties a heap-allocated
// Live to the script given as its first argument, and the other callbacks get that Live back as
// their handle. Each callback adds a line to the script's calls, then answers from its classes
// unless an override is set. first_class starts a walk and next_class advances it; the walk number
// and position they keep in Live select some overrides, so those answers depend on call order as
// well as on ids.
struct Live {
    MatcherScript *script;
    int first_class_calls = 0;
    size_t position = 0;  // of the class last named in the walk in progress
};

Live &live(void *instance) { return *static_cast<Live *>(instance); }
MatcherScript &script(void *instance) { return *live(instance).script; }

void log(void *instance, const std::string &line) { script(instance).calls.push_back(line); }

// Counts walks from 0, since first_class raises the counter before it answers: the third walk is
// 2. Before the first walk this is -1.
int walk_of(void *instance) { return live(instance).first_class_calls - 1; }

std::optional<size_t> class_position(const MatcherScript &s, int32_t id) {
    for (size_t k = 0; k < s.classes.size(); ++k)
        if (s.classes[k].id == id) return k;
    return std::nullopt;
}

// Searches the classes in order, so an id used twice resolves to its first holder. When nothing
// matches, `cls` and `pos` are left as they were.
const ScriptedInstance *find_instance(const MatcherScript &s, int32_t id, size_t *cls, size_t *pos) {
    for (size_t c = 0; c < s.classes.size(); ++c)
        for (size_t i = 0; i < s.classes[c].instances.size(); ++i)
            if (s.classes[c].instances[i].id == id) {
                *cls = c;
                *pos = i;
                return &s.classes[c].instances[i];
            }
    return nullptr;
}

void *create_instance(void *arg1, void *arg2, void *arg3) {
    auto *s = static_cast<MatcherScript *>(arg1);
    // Logged before the null_instance check, so a refused creation still shows in calls while
    // instances_alive stays unchanged.
    s->calls.push_back(std::string("create") + (arg2 == nullptr && arg3 == nullptr ? "" : " with args"));
    if (s->null_instance) return nullptr;
    ++s->instances_alive;
    // Live only borrows the script, which must outlive the instance.
    return new Live{s};
}

void destroy_instance(void *instance) {
    // The log and the counter are both reached through Live, so it is deleted last.
    log(instance, "destroy");
    --script(instance).instances_alive;
    delete &live(instance);
}

void set_resolution(void *i, int32_t v) { log(i, "resolution " + std::to_string(v)); }
void set_option_a(void *i, int32_t v) { log(i, "option_a " + std::to_string(v)); }
void set_option_b(void *i, int32_t v) { log(i, "option_b " + std::to_string(v)); }
void set_option_c(void *i, int32_t v) { log(i, "option_c " + std::to_string(v)); }
void set_quality(void *i, uint32_t v) { log(i, "quality " + std::to_string(v)); }

// Height comes before width in the parameters, but the log line puts width first.
int32_t process_page(void *instance, uint8_t *bits, uint32_t height, uint32_t width, uint32_t stride) {
    MatcherScript &s = script(instance);
    log(instance,
        "process " + std::to_string(width) + "x" + std::to_string(height) + " stride " + std::to_string(stride));
    s.page_seen = Bitmap(width, height);
    // Each row is read to the end of its stride, so the padding is examined too: with width 10 and
    // stride 4, a set bit at x 10 to 31 raises filler_seen and stays out of page_seen.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < stride * 8; ++x) {
            const bool black = (bits[size_t{y} * stride + x / 8] >> (7 - x % 8)) & 1;
            if (!black) continue;
            if (x < width) s.page_seen.set(x, y);
            else s.filler_seen = true;
        }
    // A negative result returns before any pixel is taken, so the caller's page stays whole
    // although page_seen is already recorded.
    if (s.process_result < 0) return s.process_result;
    if (s.take_pixels) {
        for (const ScriptedClass &c : s.classes)
            for (const ScriptedInstance &in : c.instances)
                for (uint32_t j = 0; j < c.bitmap.height; ++j)
                    for (uint32_t i = 0; i < c.bitmap.width; ++i) {
                        // Added in 64 bits so that a large offset cannot wrap round before it is
                        // compared with the page size.
                        const int64_t x = int64_t{in.x} + i, y = int64_t{in.y} + j;
                        if (!c.bitmap.get(i, j) || x >= width || y >= height) continue;
                        // The leftmost pixel is the high bit: x = 10 clears 0x20 in byte 1. Where
                        // instances overlap, clearing a pixel twice does no harm.
                        bits[size_t(y) * stride + size_t(x) / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
                    }
    }
    return s.process_result;
}

// An override changes only the number reported; the walk still follows `classes`, so a script can
// make the two disagree.
void class_count(void *instance, uint32_t *count) {
    const MatcherScript &s = script(instance);
    log(instance, "class_count");
    *count = s.class_count.value_or(static_cast<uint32_t>(s.classes.size()));
}

void instance_count(void *instance, uint32_t *count) {
    const MatcherScript &s = script(instance);
    log(instance, "instance_count");
    uint32_t n = 0;
    for (const ScriptedClass &c : s.classes) n += static_cast<uint32_t>(c.instances.size());
    *count = s.instance_count.value_or(n);
}

int32_t class_id_in_walk(void *instance, size_t k) {
    const MatcherScript &s = script(instance);
    // Replacement ids are looked up by position and only in the third walk; positions without one
    // keep the class's own id.
    if (walk_of(instance) == 2) {
        auto it = s.third_walk_ids.find(k);
        if (it != s.third_walk_ids.end()) return it->second;
    }
    return s.classes[k].id;
}

int32_t first_class(void *instance) {
    // Must precede class_id_in_walk, which reads the walk number from this counter.
    ++live(instance).first_class_calls;
    log(instance, "first_class");
    live(instance).position = 0;
    return script(instance).classes.empty() ? script(instance).end_of_classes : class_id_in_walk(instance, 0);
}

int32_t next_class(void *instance, int32_t id) {
    log(instance, "next_class " + std::to_string(id));
    // The walk advances by position and `id` is only logged, so a replaced or repeated id cannot
    // derail it. With two classes, the first call gives position 1 and the second gives
    // end_of_classes.
    const size_t k = ++live(instance).position;
    return k < script(instance).classes.size() ? class_id_in_walk(instance, k) : script(instance).end_of_classes;
}

void get_class_size(void *instance, int32_t id, int32_t *height, int32_t *width) {
    const MatcherScript &s = script(instance);
    log(instance, "class_size " + std::to_string(id));
    // The override is keyed by walk and position, not by id: an entry for {1, 0} changes only the
    // first class of the second walk. The size must therefore be asked for while the walk stands
    // on that class.
    const size_t k = live(instance).position;
    auto it = s.sizes.find({walk_of(instance), k});
    if (it != s.sizes.end()) {
        *height = it->second.first;
        *width = it->second.second;
        return;
    }
    // An id that no class has, such as one from third_walk_ids, gets size 0 by 0.
    const auto pos = class_position(s, id);
    *height = pos ? static_cast<int32_t>(s.classes[*pos].bitmap.height) : 0;
    *width = pos ? static_cast<int32_t>(s.classes[*pos].bitmap.width) : 0;
}

void get_class_bitmap(void *instance, int32_t id, int32_t a, int32_t b, uint8_t *destination, int32_t height,
                      int32_t width, int32_t stride) {
    const MatcherScript &s = script(instance);
    log(instance, "class_bitmap " + std::to_string(id) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                      std::to_string(height) + "x" + std::to_string(width) + " stride " + std::to_string(stride));
    const auto pos = class_position(s, id);
    // For an unknown id the destination is left untouched.
    if (!pos) return;
    const Bitmap &bm = s.classes[*pos].bitmap;
    // Bounded by both the requested size and the bitmap, so a size override larger than the bitmap
    // reads nothing beyond it. Bits are only ORed in, so whatever the destination already held
    // remains.
    for (int32_t y = 0; y < height && uint32_t(y) < bm.height; ++y)
        for (int32_t x = 0; x < width && uint32_t(x) < bm.width; ++x)
            if (bm.get(uint32_t(x), uint32_t(y)))
                destination[size_t(y) * size_t(stride) + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
}

int32_t first_instance(void *instance, int32_t class_id) {
    const MatcherScript &s = script(instance);
    log(instance, "first_instance " + std::to_string(class_id));
    const auto pos = class_position(s, class_id);
    if (!pos || s.classes[*pos].instances.empty()) return -1;
    return s.classes[*pos].instances[0].id;
}

int32_t next_instance(void *instance, int32_t id) {
    const MatcherScript &s = script(instance);
    log(instance, "next_instance " + std::to_string(id));
    size_t c = 0, i = 0;
    // Iteration stays within the class that holds `id`: with instances 7 and 9, 7 leads to 9 and 9
    // to -1. An unknown id also ends it.
    if (find_instance(s, id, &c, &i) == nullptr || i + 1 >= s.classes[c].instances.size()) return -1;
    return s.classes[c].instances[i + 1].id;
}

void get_instance_position(void *instance, int32_t id, int32_t *x, int32_t *y) {
    const MatcherScript &s = script(instance);
    log(instance, "position " + std::to_string(id));
    // Checked first, so an override applies even to an id that no instance has.
    auto it = s.positions.find(id);
    if (it != s.positions.end()) {
        *x = it->second.first;
        *y = it->second.second;
        return;
    }
    size_t c = 0, i = 0;
    const ScriptedInstance *in = find_instance(s, id, &c, &i);
    *x = in ? in->x : -1;
    *y = in ? in->y : -1;
}

}  // namespace

kalo_jbig2_matcher_table MatcherScript::table() const {
    // The entries are positional and must keep the order of the table's fields. The two counts are
    // qualified because inside this member function the plain names would find the script's
    // optional fields.
    kalo_jbig2_matcher_table t = {
        get_class_bitmap, process_page,     next_instance,   get_instance_position,  first_class,
        next_class,       first_instance,   get_class_size,  set_resolution,         set_option_a,
        set_option_b,     destroy_instance, create_instance, kalo_test::class_count, kalo_test::instance_count,
        set_option_c,     set_quality};
    // Seventeen pointers without padding are what let a slot number become a byte offset below:
    // with 8-byte pointers, slot 2 starts at byte 16. Slots must lie in 0 to 16.
    static_assert(sizeof t == 17 * sizeof(void *));
    for (int slot : missing_slots)
        std::memset(reinterpret_cast<char *>(&t) + size_t(slot) * sizeof(void *), 0, sizeof(void *));
    return t;
}

// Overlapping shapes merge, and pixels beyond the right or bottom edge are dropped.
Bitmap compose(const std::vector<ScriptedClass> &classes, uint32_t width, uint32_t height) {
    Bitmap page(width, height);
    for (const ScriptedClass &c : classes)
        for (const ScriptedInstance &in : c.instances)
            for (uint32_t j = 0; j < c.bitmap.height; ++j)
                for (uint32_t i = 0; i < c.bitmap.width; ++i) {
                    const int64_t x = int64_t{in.x} + i, y = int64_t{in.y} + j;
                    if (c.bitmap.get(i, j) && x < width && y < height) page.set(uint32_t(x), uint32_t(y));
                }
    return page;
}

Bitmap MatcherScript::placed_page(uint32_t width, uint32_t height) const { return compose(classes, width, height); }

MatcherScript script_of(const std::vector<ScriptedClass> &classes) {
    MatcherScript s;
    s.classes = classes;
    return s;
}

}  // namespace kalo_test
