#include "base_substitution.h"

#include "kalo_jbig2_host.h"
#include "../page/shape_bits.h"

namespace kalo_doc {

namespace {

// Rows of (width + 7) / 8 bytes, most significant bit leftmost.
std::vector<uint8_t> byte_rows(const Glyph &s) {
    const uint32_t words = (s.width + 31) / 32, bytes = (s.width + 7) / 8;
    std::vector<uint8_t> rows(size_t{bytes} * s.height);
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t k = 0; k < bytes; ++k)
            rows[size_t{y} * bytes + k] =
                static_cast<uint8_t>(s.words[size_t{y} * words + k / 4] >> (24 - 8 * (k % 4)));
    return rows;
}

}  // namespace

std::vector<Substitution> substitute_bases(const std::vector<const Glyph *> &shapes, const std::vector<Room> &room,
                                           RefinementPlan *plan, uint32_t quality) {
    std::vector<Substitution> out(shapes.size());
    std::vector<std::vector<uint8_t>> base_rows(plan->bases.size());
    for (uint32_t k = 0; k < shapes.size(); ++k) {
        RefinementPlan::Entry &e = plan->entries[k];
        if (!e.refined) continue;
        const Glyph &base = *plan->bases[e.base], &shape = *shapes[k];
        int32_t dx = e.dx, dy = e.dy;  // the base's top-left over the shape's
        if (quality >= 255) {
            if (difference(shape, base, dx, dy, 0) != 0) continue;
        } else {
            if (base_rows[e.base].empty()) base_rows[e.base] = byte_rows(base);
            const std::vector<uint8_t> rows = byte_rows(shape);
            int32_t x = 0, y = 0;  // the shape's top-left in the base's frame
            if (kalo_jbig2_host_same_character(base_rows[e.base].data(), base.width, base.height, rows.data(),
                                               shape.width, shape.height, quality, &x, &y) == 0) {
                continue;
            }
            dx = -x, dy = -y;
        }
        if (-dx > room[k].left || -dy > room[k].top) continue;
        e.refined = false;
        out[k] = {true, dx, dy + static_cast<int32_t>(base.height) - static_cast<int32_t>(shape.height)};
    }
    return out;
}

}  // namespace kalo_doc
