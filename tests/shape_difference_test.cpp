// SPDX-License-Identifier: BSD-2-Clause
// The narrow shapes' count of differing pixels is difference()'s, give-up
// included (counted plainly and with the processor's population count), and the rows' bound is never above it: for
// every width up to the 64 a row word holds, heights that overlap in every way, and every offset (the frame narrow or
// not).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "../document/page/pixel_counts.h"
#include "../document/page/projections.h"
#include "../document/page/shape_difference.h"

namespace {

using kalo_doc::Glyph;

Glyph noise(uint32_t width, uint32_t height, std::mt19937 &random) {
    Glyph s;
    s.width = width;
    s.height = height;
    const uint32_t words = (width + 31) / 32;
    s.words.assign(size_t{words} * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (random() % 3 == 0) s.words[size_t{y} * words + x / 32] |= 0x80000000u >> (x % 32);
    return s;
}

TEST(ShapeDifference, NarrowCountAndRowBoundAgainstTheWordByWordCount) {
    std::mt19937 random(25);
    // Widths about the one-word and two-word edges; heights from one row.
    const uint32_t widths[] = {1, 2, 31, 32, 33, 40, 63, 64};
    const uint32_t heights[] = {1, 3, 9};
    size_t narrow = 0;
    for (const uint32_t tw : widths)
        for (const uint32_t rw : widths)
            for (const uint32_t th : heights)
                for (const uint32_t rh : heights) {
                    const Glyph t = noise(tw, th, random), r = noise(rw, rh, random);
                    const kalo_doc::NarrowRows tn = kalo_doc::narrow_rows(t), rn = kalo_doc::narrow_rows(r);
                    ASSERT_EQ(tn.size(), th);
                    const std::vector<uint32_t> tb = kalo_doc::row_blacks(t), rb = kalo_doc::row_blacks(r);
                    for (int32_t dy = -static_cast<int32_t>(rh) - 1; dy <= static_cast<int32_t>(th) + 1; ++dy) {
                        // The bound as plainly counted, over both shapes' rows.
                        uint32_t rows = 0;
                        const auto ih = static_cast<int32_t>(th), jh = static_cast<int32_t>(rh);
                        for (int32_t y = std::min(0, dy); y < std::max(ih, jh + dy); ++y) {
                            const int64_t a = y >= 0 && y < ih ? tb[static_cast<size_t>(y)] : 0;
                            const int64_t b = y - dy >= 0 && y - dy < jh ? rb[static_cast<size_t>(y - dy)] : 0;
                            rows += static_cast<uint32_t>(a > b ? a - b : b - a);
                        }
                        ASSERT_EQ(kalo_doc::rows_apart(tb, rb, dy, UINT32_MAX), rows);
                        for (const uint32_t give_up : {1u, rows / 2 + 1, rows, rows + 1})
                            ASSERT_GE(kalo_doc::rows_apart(tb, rb, dy, give_up), std::min(give_up, rows));
                        for (int32_t dx = -static_cast<int32_t>(rw) - 1; dx <= static_cast<int32_t>(tw) + 1; ++dx) {
                            const uint32_t all = kalo_doc::difference(t, r, dx, dy, UINT32_MAX);
                            for (const uint32_t give_up : {0u, all / 3, all == 0 ? 0u : all - 1, all, UINT32_MAX}) {
                                const uint32_t plain = kalo_doc::difference(t, r, dx, dy, give_up);
                                ASSERT_EQ(kalo_doc::difference_of(t, tn, r, rn, dx, dy, give_up), plain)
                                    << tw << "x" << th << " against " << rw << "x" << rh << " at " << dx << "," << dy
                                    << " giving up past " << give_up;
                                // Both counts of the narrow rows, whichever this processor takes.
                                if (std::max(static_cast<int32_t>(tw), static_cast<int32_t>(rw) + dx) -
                                        std::min(0, dx) <=
                                    64) {
                                    ASSERT_EQ(kalo_doc::narrow_difference_plain(tn, rn, dx, dy, give_up), plain);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
                                    if (kalo_doc::has_popcnt()) {
                                        ASSERT_EQ(kalo_doc::narrow_difference_popcnt(tn, rn, dx, dy, give_up), plain);
                                    }
#endif
                                }
                            }
                            const int32_t frame =
                                std::max(static_cast<int32_t>(tw), static_cast<int32_t>(rw) + dx) - std::min(0, dx);
                            if (frame <= 64) ++narrow;
                            ASSERT_LE(rows, all) << "a bound above the count at " << dx << "," << dy;
                        }
                    }
                }
    EXPECT_GT(narrow, 10000u);  // the narrow path was taken, not only the plain one
    // Wider than a row word: no narrow rows, the plain count.
    EXPECT_TRUE(kalo_doc::narrow_rows(noise(65, 2, random)).empty());
}

}  // namespace

// The narrow rows' reads and outline count are the word-by-word ones: at
// every offset a window may fall (before, across and past the shape), on
// noise, empty and full shapes about the one-word and two-word edges.
TEST(ShapeDifference, NarrowReadsAndOutlineAgainstTheWordReads) {
    std::mt19937 random(25);
    for (const uint32_t width : {1u, 2u, 31u, 32u, 33u, 40u, 63u, 64u})
        for (const uint32_t height : {1u, 2u, 7u})
            for (int fill = 0; fill < 3; ++fill) {
                Glyph s = noise(width, height, random);
                if (fill < 2) {
                    for (uint32_t y = 0; y < height; ++y)
                        for (uint32_t w = 0; w < (width + 31) / 32; ++w) {
                            const uint32_t bits = width - 32 * w >= 32 ? ~0u : ~(~0u >> (width - 32 * w));
                            s.words[size_t{y} * ((width + 31) / 32) + w] = fill == 0 ? 0 : bits;
                        }
                }
                const kalo_doc::NarrowRows n = kalo_doc::narrow_rows(s);
                ASSERT_FALSE(n.empty());
                for (int32_t y = -2; y <= static_cast<int32_t>(height) + 1; ++y)
                    for (int32_t x = -40; x <= 100; ++x)
                        ASSERT_EQ(kalo_doc::narrow_bits_at(s, n, x, y), kalo_doc::bits_at(s, x, y))
                            << width << " x " << height << " at " << x << ", " << y;
                ASSERT_EQ(kalo_doc::outline_pixels(s, n), kalo_doc::outline_pixels(s, {}))
                    << width << " x " << height << ", fill " << fill;
            }
}

// The byte counts' bounds are the plain one over the capped counts, at
// each of the three shifts one pass counts, and never above the pixels'
// count: lengths about the 16-byte read (1 to 33 rows or columns)
// overlapping in every way, counts about the 255 cap (rows 254 to 300
// wide, full), empty and full shapes.
TEST(ShapeDifference, ProjectionBoundsAgainstThePlainCountAndThePixels) {
    std::mt19937 random(23);
    auto plain = [](std::vector<uint32_t> t, std::vector<uint32_t> r, int32_t shift) {
        for (uint32_t &n : t) n = std::min(n, 255u);
        for (uint32_t &n : r) n = std::min(n, 255u);
        return kalo_doc::rows_apart(t, r, shift, UINT32_MAX);
    };
    // The three bounds about `shift`, each checked against the plain count.
    auto apart = [&](const std::vector<uint32_t> &t, const std::vector<uint32_t> &r, int32_t shift) {
        std::vector<uint32_t> out(3);
        kalo_doc::ProjectionBook book;
        book.add(t), book.add(r);
        kalo_doc::projections_apart(book[0], book[1], shift, out.data());
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_EQ(out[static_cast<size_t>(k)], plain(t, r, shift + k - 1))
                << t.size() << " counts against " << r.size() << " at " << shift + k - 1;
        return out[1];
    };
    auto filled = [](Glyph s, bool black) {
        for (uint32_t y = 0; y < s.height; ++y)
            for (uint32_t w = 0; w < (s.width + 31) / 32; ++w)
                s.words[size_t{y} * ((s.width + 31) / 32) + w] = !black ? 0
                                                                 : s.width - 32 * w >= 32
                                                                     ? ~0u
                                                                     : ~(~0u >> (s.width - 32 * w));
        return s;
    };
    const uint32_t sizes[] = {1, 2, 15, 16, 17, 31, 32, 33};
    for (const uint32_t tw : sizes)
        for (const uint32_t th : sizes)
            for (const uint32_t rw : {1u, 16u, 17u})
                for (const uint32_t rh : {1u, 15u, 16u, 33u})
                    for (int fill = 0; fill < 3; ++fill) {
                        Glyph t = noise(tw, th, random);
                        if (fill < 2) t = filled(t, fill == 1);
                        const Glyph r = noise(rw, rh, random);
                        const std::vector<uint32_t> trows = kalo_doc::row_blacks(t), rrows = kalo_doc::row_blacks(r);
                        const std::vector<uint32_t> tcols = kalo_doc::column_blacks(t);
                        const std::vector<uint32_t> rcols = kalo_doc::column_blacks(r);
                        // The columns' bound at each column shift, whatever the row shift.
                        const int32_t dx0 = -static_cast<int32_t>(rw) - 2;
                        std::vector<uint32_t> columns;
                        for (int32_t dx = dx0; dx <= static_cast<int32_t>(tw) + 2; ++dx)
                            columns.push_back(apart(tcols, rcols, dx));
                        for (int32_t dy = -static_cast<int32_t>(rh) - 2; dy <= static_cast<int32_t>(th) + 2; ++dy) {
                            const uint32_t rows = apart(trows, rrows, dy);
                            for (int32_t dx = dx0; dx <= static_cast<int32_t>(tw) + 2; ++dx) {
                                const uint32_t pixels = kalo_doc::difference(t, r, dx, dy, UINT32_MAX);
                                ASSERT_LE(rows, pixels) << dx << "," << dy;
                                ASSERT_LE(columns[static_cast<size_t>(dx - dx0)], pixels) << dx << "," << dy;
                            }
                        }
                        ASSERT_FALSE(HasFailure()) << tw << "x" << th << " against " << rw << "x" << rh;
                    }
    // Counts past the cap: rows of 254 to 300 black pixels against their
    // own, shifted.
    for (const uint32_t width : {254u, 255u, 256u, 300u}) {
        const Glyph t = filled(noise(width, 20, random), true), r = noise(width - 1, 18, random);
        const std::vector<uint32_t> trows = kalo_doc::row_blacks(t), rrows = kalo_doc::row_blacks(r);
        for (int32_t dy = -20; dy <= 21; ++dy)
            ASSERT_LE(apart(trows, rrows, dy), kalo_doc::difference(t, r, 0, dy, UINT32_MAX));
    }
}

// The bit-plane counts give the plain per-pixel majority of the shapes
// counted, after any run of shapes added and taken away: frames about the
// one-word and two-word edges (narrow rows and wide shapes alike), odd
// and even numbers of shapes (a tie keeps the first one's pixel), shapes
// laid across and past the frame's edges.
TEST(ShapeDifference, PixelCountsMajorityAgainstThePlainCount) {
    std::mt19937 random(25);
    struct Laid {
        Glyph s;
        kalo_doc::NarrowRows n;
        int32_t dx, dy;
    };
    for (const uint32_t width : {1u, 31u, 32u, 33u, 63u, 64u, 65u, 97u})
        for (const uint32_t height : {1u, 5u}) {
            std::vector<Laid> all;
            for (int k = 0; k < 7; ++k) {
                const auto w = static_cast<uint32_t>(1 + random() % 70), h = static_cast<uint32_t>(1 + random() % 7);
                Glyph s = noise(w, h, random);
                if (k == 1) s.words.assign(s.words.size(), 0);  // an empty one
                const kalo_doc::NarrowRows n = kalo_doc::narrow_rows(s);
                all.push_back({std::move(s), n, static_cast<int32_t>(random() % 81) - 40,
                               static_cast<int32_t>(random() % 9) - 4});
            }
            kalo_doc::PixelCounts counts(width, height, all.size());
            std::vector<bool> in(all.size(), false);
            for (int step = 0; step < 40; ++step) {
                const size_t k = random() % all.size();
                const Laid &l = all[k];
                if (in[k]) {
                    counts.remove(l.s, l.n, l.dx, l.dy);
                } else {
                    counts.add(l.s, l.n, l.dx, l.dy);
                }
                in[k] = !in[k];
                std::vector<size_t> members;
                for (size_t m = 0; m < all.size(); ++m)
                    if (in[m]) members.push_back(m);
                if (members.empty()) continue;
                const Laid &f = all[members[0]];
                const Glyph got = counts.majority(members.size(), f.s, f.n, f.dx, f.dy);
                ASSERT_EQ(got.width, width);
                ASSERT_EQ(got.height, height);
                for (uint32_t y = 0; y < height; ++y)
                    for (uint32_t x = 0; x < width; ++x) {
                        auto pixel = [&](const Laid &o) {
                            return kalo_doc::bits_at(o.s, static_cast<int32_t>(x) + o.dx,
                                                     static_cast<int32_t>(y) + o.dy) >>
                                       31 !=
                                   0;
                        };
                        size_t black = 0;
                        for (const size_t m : members) black += pixel(all[m]) ? 1u : 0u;
                        const bool want = 2 * black > members.size() || (2 * black == members.size() && pixel(f));
                        ASSERT_EQ(kalo_doc::bits_at(got, static_cast<int32_t>(x), static_cast<int32_t>(y)) >> 31 != 0,
                                  want)
                            << width << " x " << height << ", " << members.size() << " shapes, at " << x << ", " << y;
                    }
                // Nothing set past the frame's right edge.
                for (uint32_t y = 0; y < height; ++y)
                    ASSERT_EQ(kalo_doc::bits_at(got, static_cast<int32_t>(width), static_cast<int32_t>(y)), 0u);
            }
        }
}
