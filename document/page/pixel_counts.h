// SPDX-License-Identifier: BSD-2-Clause
// How many of a set of shapes, laid in one frame, are black at each pixel,
// kept as the set changes: a family's split moves few shapes from one part
// to the other each round, and its parts' majorities follow from the moves
// alone, not from every member counted again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shape_difference.h"

namespace kalo_doc {

// The counts of a word's 32 pixels in bit planes: bit i of plane p is
// bit p of pixel i's count, so one shape's word is added or taken away
// by a carry or borrow through the planes.
class PixelCounts {
public:
    // A width x height frame for at most `most` shapes at once.
    PixelCounts(uint32_t width, uint32_t height, size_t most)
        : width_(width), height_(height), words_((width + 31) / 32) {
        while ((most >> planes_) != 0) ++planes_;
        counts_.assign(size_t{words_} * height_ * planes_, 0);
    }

    // `s` (narrow rows `n`) with the frame's (0, 0) over its (dx, dy).
    void add(const Glyph &s, const NarrowRows &n, int32_t dx, int32_t dy) {
        for_each_word(s, n, dx, dy, [](uint32_t *c, uint32_t carry) {
            for (uint32_t p = 0; carry != 0; ++p) {
                const uint32_t next = c[p] & carry;
                c[p] ^= carry;
                carry = next;
            }
        });
    }
    void remove(const Glyph &s, const NarrowRows &n, int32_t dx, int32_t dy) {
        for_each_word(s, n, dx, dy, [](uint32_t *c, uint32_t borrow) {
            for (uint32_t p = 0; borrow != 0; ++p) {
                const uint32_t next = ~c[p] & borrow;
                c[p] ^= borrow;
                borrow = next;
            }
        });
    }

    // Black where more than half of the `members` shapes counted are; for
    // an even number, where exactly half are and `first` (laid as added) is.
    Glyph majority(size_t members, const Glyph &first, const NarrowRows &first_rows, int32_t dx, int32_t dy) const {
        Glyph out;
        out.width = width_;
        out.height = height_;
        out.words.assign(size_t{words_} * height_, 0);
        const size_t half = members / 2;
        for (uint32_t v = 0; v < height_; ++v)
            for (uint32_t w = 0; w < words_; ++w) {
                const uint32_t *c = counts_.data() + (size_t{v} * words_ + w) * planes_;
                uint32_t above = 0, equal = ~0u;
                for (uint32_t p = planes_; p-- > 0;) {
                    if ((half >> p) & 1) {
                        equal &= c[p];
                    } else {
                        above |= equal & c[p];
                        equal &= ~c[p];
                    }
                }
                uint32_t bits = above;
                if (members % 2 == 0)
                    bits |= equal & narrow_bits_at(first, first_rows, static_cast<int32_t>(w * 32) + dx,
                                                   static_cast<int32_t>(v) + dy);
                if (width_ - w * 32 < 32) bits &= ~(~0u >> (width_ - w * 32));
                out.words[size_t{v} * words_ + w] = bits;
            }
        return out;
    }

private:
    template <typename Step>
    void for_each_word(const Glyph &s, const NarrowRows &n, int32_t dx, int32_t dy, Step step) {
        for (uint32_t v = 0; v < height_; ++v)
            for (uint32_t w = 0; w < words_; ++w) {
                const uint32_t bits =
                    narrow_bits_at(s, n, static_cast<int32_t>(w * 32) + dx, static_cast<int32_t>(v) + dy);
                if (bits != 0) step(counts_.data() + (size_t{v} * words_ + w) * planes_, bits);
            }
    }

    uint32_t width_, height_, words_, planes_ = 1;
    std::vector<uint32_t> counts_;
};

}  // namespace kalo_doc
