// SPDX-License-Identifier: BSD-2-Clause
#include "scan_dust.h"

#include <algorithm>

namespace kalo_doc {

namespace {

// Finds isolated specks of black pixels on a page and gives back a raster without them. The scan
// tests each black pixel against the untouched input and gathers the specks in a list; only then
// are the rows copied and the listed pixels cleared, so no removal affects a later test. Where
// nothing is to be removed, the input raster comes back and the caller's buffer is left alone.
struct Pixel {
    int32_t x, y;
};

class Page {
public:
    explicit Page(const Raster &r) : r_(r) {}
    bool black(int32_t x, int32_t y) const {
        // Outside the page counts as white, so the neighbour test needs no clipping at the edges.
        if (x < 0 || y < 0 || x >= int32_t(r_.width) || y >= int32_t(r_.height)) return false;
        const uint8_t byte = r_.pixels[size_t(y) * r_.stride + size_t(x) / 8];
        // The leftmost pixel is the high bit: x = 10 is read from byte 1, shifted down by 5.
        // Comparing with the polarity makes true mean black in either form.
        return (((byte >> (7 - x % 8)) & 1) != 0) == r_.black_is_one;
    }
    // Black pixels in the box, up to `most` + 1 of them.
    uint32_t count(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t most) const {
        uint32_t n = 0;
        for (int32_t y = std::max(y0, 0); y <= std::min(y1, int32_t(r_.height) - 1); ++y)
            for (int32_t x = std::max(x0, 0); x <= std::min(x1, int32_t(r_.width) - 1); ++x)
                if (black(x, y) && ++n > most) return n;
        return n;
    }
    // The black 8-neighbours of (x, y), up to two.
    uint32_t neighbours(int32_t x, int32_t y, Pixel *first) const {
        uint32_t n = 0;
        for (int32_t v = y - 1; v <= y + 1; ++v)
            for (int32_t u = x - 1; u <= x + 1; ++u)
                if ((u != x || v != y) && black(u, v)) {
                    if (n++ == 0) *first = {u, v};
                    // Two already rule out dust, so pixels inside letters are rejected after a few
                    // reads.
                    if (n > 1) return n;
                }
        return n;
    }

private:
    const Raster &r_;
};

// The black piece that (x, y) starts in raster order, where it is dust.
bool dust_at(const Page &page, int32_t x, int32_t y, std::vector<Pixel> *piece) {
    piece->assign(1, {x, y});
    Pixel other{};
    const uint32_t n = page.neighbours(x, y, &other);
    if (n > 1 || (n == 1 && kDustPixels < 2)) return false;
    if (n == 1) {
        // A piece of two, found once: from its first pixel in raster order.
        if (other.y < y || (other.y == y && other.x < x)) return false;
        Pixel back{};
        // The second pixel must touch nothing but the first, or the piece is larger than two.
        if (page.neighbours(other.x, other.y, &back) != 1) return false;
        piece->push_back(other);
    }
    static_assert(kDustPixels <= 2, "pieces of three are not looked at");
    int32_t x0 = x, x1 = x, y0 = y, y1 = y;
    for (const Pixel &p : *piece)
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    const auto size = static_cast<uint32_t>(piece->size());
    // The box includes the piece itself, so a count equal to its size means no other ink. A single
    // pixel at (10, 20) has x 7 to 13 and y 17 to 23 searched, stopping at a second black pixel.
    return page.count(x0 - kDustClearance, y0 - kDustClearance, x1 + kDustClearance, y1 + kDustClearance, size) ==
           size;
}

}  // namespace

Raster without_dust(const Raster &raster, std::vector<uint8_t> *rows) {
    // A pixel of a coarser axis covers more of the page than its size says.
    if (std::min(raster.x_resolution, raster.y_resolution) < kDustLeastDpi || !raster.usable()) return raster;
    const Page page(raster);
    std::vector<Pixel> dust, piece;
    const uint8_t white_byte = raster.black_is_one ? 0x00 : 0xFF;
    for (int32_t y = 0; y < int32_t(raster.height); ++y) {
        const uint8_t *row = raster.pixels + size_t(y) * raster.stride;
        for (int32_t x = 0; x < int32_t(raster.width); ++x) {
            // Eight white pixels are skipped at once; the loop's own increment adds the eighth
            // step.
            if (x % 8 == 0 && row[x / 8] == white_byte) {
                x += 7;
                continue;
            }
            if (page.black(x, y) && dust_at(page, x, y, &piece)) dust.insert(dust.end(), piece.begin(), piece.end());
        }
    }
    if (dust.empty()) return raster;
    const uint32_t bytes = (raster.width + 7) / 8;
    rows->assign(size_t{bytes} * raster.height, 0);
    for (uint32_t y = 0; y < raster.height; ++y)
        for (uint32_t k = 0; k < bytes; ++k) {
            const uint8_t byte = raster.pixels[size_t{y} * raster.stride + k];
            (*rows)[size_t{y} * bytes + k] = raster.black_is_one ? byte : static_cast<uint8_t>(~byte);
        }
    // Bits past the width stay white.
    if (raster.width % 8 != 0)
        for (uint32_t y = 0; y < raster.height; ++y)
            (*rows)[size_t{y} * bytes + bytes - 1] &= static_cast<uint8_t>(0xFF00u >> (raster.width % 8));
    // Rows are now 1 = black whatever the input was, so clearing a bit whitens it: x = 10 clears
    // 0x20 in byte 1.
    for (const Pixel &p : dust)
        (*rows)[size_t(p.y) * bytes + size_t(p.x) / 8] &= static_cast<uint8_t>(~(0x80u >> (p.x % 8)));
    Raster out = raster;
    // The result points into `*rows`, which must outlive it and not be resized meanwhile.
    out.pixels = rows->data();
    out.stride = bytes;
    out.black_is_one = true;
    return out;
}

}  // namespace kalo_doc
