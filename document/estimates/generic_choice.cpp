// SPDX-License-Identifier: BSD-2-Clause
#include "generic_choice.h"

#include "../common/tuning.h"
#include "context_estimate.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace kalo_doc {

namespace {

struct Offset {
    int8_t x, y;
};

// Places an adaptive pixel may take: the four nominal ones first, then
// along the row (dither periods), and three and four rows up.
constexpr Offset kPlaces[] = {{3, -1},  {-3, -1}, {2, -2},  {-2, -2}, {-5, 0}, {-6, 0}, {-7, 0}, {-8, 0},
                              {-3, -3}, {-2, -3}, {-1, -3}, {0, -3},  {1, -3}, {2, -3}, {3, -3}, {0, -4}};
constexpr uint32_t kNumPlaces = sizeof kPlaces / sizeof kPlaces[0];
static_assert(kNumPlaces <= 16, "one bit a place in a sample");

// The twelve template-0 pixels besides A1..A4 (T.88 6.2.5.3), the bits of
// a sample's key.
constexpr Offset kFixed[12] = {{-1, 0}, {-2, 0},  {-3, 0},  {-4, 0}, {2, -1}, {1, -1},
                               {0, -1}, {-1, -1}, {-2, -1}, {1, -2}, {0, -2}, {-1, -2}};

// A sample takes its key and places as runs of adjacent columns of a row,
// the leftmost at the highest bit; three rows up the places run the other
// way, and are turned round.
constexpr uint32_t reversed7(uint32_t n) {
    uint32_t r = 0;
    for (uint32_t i = 0; i < 7; ++i) r |= ((n >> i) & 1u) << (6 - i);
    return r;
}
constexpr auto kReversed7 = [] {
    std::array<uint32_t, 128> table{};
    for (uint32_t n = 0; n < 128; ++n) table[n] = reversed7(n);
    return table;
}();

// The runs take_samples reads, against kFixed and kPlaces: (row up, first
// bit, leftmost and rightmost column, leftmost at the highest bit).
struct Run {
    uint32_t up, bit;
    int32_t low, high;
    bool reversed;
};
constexpr Run kKeyRuns[] = {{0, 0, -4, -1, false}, {1, 4, -2, 2, false}, {2, 9, -1, 1, false}};
constexpr Run kPlaceRuns[] = {{1, 0, 3, 3, false},   {1, 1, -3, -3, false}, {2, 2, 2, 2, false},
                              {2, 3, -2, -2, false}, {0, 4, -8, -5, false}, {3, 8, -3, 3, true},
                              {4, 15, 0, 0, false}};
template <size_t kRuns, size_t kCount>
constexpr bool runs_match(const Run (&runs)[kRuns], const Offset (&pixels)[kCount]) {
    uint32_t covered = 0;
    for (const Run &r : runs)
        for (int32_t x = r.low; x <= r.high; ++x) {
            const auto bit = r.bit + static_cast<uint32_t>(r.reversed ? x - r.low : r.high - x);
            if (bit >= kCount || pixels[bit].x != x || pixels[bit].y != -static_cast<int32_t>(r.up)) return false;
            covered |= 1u << bit;
        }
    return covered == (1u << kCount) - 1;
}
static_assert(runs_match(kKeyRuns, kFixed) && runs_match(kPlaceRuns, kPlaces));
static_assert(kPlaceRuns[5].reversed && kPlaceRuns[5].high - kPlaceRuns[5].low == 6, "kReversed7 turns 7 bits");

// Whether the word of row y at `w` lies in white space: white, as are the
// words beside it and those of the four rows above.
bool in_white_space(const uint32_t *rows, uint32_t words, uint32_t y, uint32_t w) {
    uint32_t any = 0;
    for (uint32_t up = 0; up <= 4 && up <= y; ++up)
        for (uint32_t n = w == 0 ? 0 : w - 1; n <= w + 1 && n < words; ++n)
            any |= rows[static_cast<size_t>(y - up) * words + n];
    return any == 0;
}

// The pixels out of white space of every n-th row, n such that about
// kGenericSamples are taken from all over the region; `*rows_taken` the
// rows they were taken from.
std::vector<ContextSample> take_samples(const uint32_t *rows, uint32_t width, uint32_t height, uint32_t *rows_taken) {
    const uint32_t words = (width + 31) / 32;
    // Rows all white, and rows whose four above are too: no word of theirs
    // is out of white space (a residue is mostly such rows).
    std::vector<uint8_t> white(height), white_above(height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t *row = rows + static_cast<size_t>(y) * words;
        white[y] = std::all_of(row, row + words, [](uint32_t v) { return v == 0; }) ? 1 : 0;
        white_above[y] = white[y];
        for (uint32_t up = 1; up <= 4 && up <= y && white_above[y]; ++up) white_above[y] = white[y - up];
    }
    // Words out of white space in every 4th row: the five rows each looks
    // at cover every row, so no ink goes uncounted.
    uint64_t inked = 0;
    for (uint32_t y = 0; y < height; y += 4)
        if (white_above[y] == 0)
            for (uint32_t w = 0; w < words; ++w) inked += in_white_space(rows, words, y, w) ? 0u : 1u;
    const uint64_t pixels = inked * 4 * 32;
    const auto step = static_cast<uint32_t>(pixels / kGenericSamples + 1);
    std::vector<ContextSample> samples;
    samples.reserve(static_cast<size_t>(pixels / step + 64));
    *rows_taken = 0;
    for (uint32_t y = 0; y < height && samples.size() < kGenericMostSamples; y += step) {
        ++*rows_taken;
        for (uint32_t w = 0; w < words && white_above[y] == 0; ++w) {
            if (in_white_space(rows, words, y, w)) continue;
            // The word and its neighbours, in this row and the four above:
            // columns w * 32 - 32 on, every pixel a sample looks at.
            uint32_t near[5][3] = {};
            for (uint32_t up = 0; up <= 4 && up <= y; ++up)
                for (uint32_t n = 0; n < 3; ++n)
                    if (w + n >= 1 && w + n - 1 < words)
                        near[up][n] = rows[static_cast<size_t>(y - up) * words + w + n - 1];
            // Columns w * 32 - 16 to w * 32 + 47 of each row, the first at
            // bit 63: every pixel a sample of the word looks at.
            uint64_t v[5];
            for (uint32_t up = 0; up < 5; ++up)
                v[up] = uint64_t{near[up][0]} << 48 | uint64_t{near[up][1]} << 16 | near[up][2] >> 16;
            for (uint32_t j = 0; j < 32 && w * 32 + j < width; ++j) {
                auto take = [&](const Run &r) {
                    const uint32_t bits = static_cast<uint32_t>(v[r.up] >> (47 - static_cast<int32_t>(j) - r.high)) &
                                          ((1u << (r.high - r.low + 1)) - 1);
                    return (r.reversed ? kReversed7[bits] : bits) << r.bit;
                };
                uint32_t key = 0, places = 0;
                for (const Run &r : kKeyRuns) key |= take(r);
                for (const Run &r : kPlaceRuns) places |= take(r);
                samples.push_back(context_sample(key, places, take({0, 0, 0, 0, false})));
            }
        }
    }
    return samples;
}

// Rows with ink, and those of them the same as the row above: a page
// scanned at half its rows and doubled, a drawing's long bars.
struct RowRepeats {
    uint32_t inked = 0, repeated = 0;
};

RowRepeats count_repeats(const uint32_t *rows, uint32_t width, uint32_t height) {
    const uint32_t words = (width + 31) / 32;
    RowRepeats r;
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t *row = rows + static_cast<size_t>(y) * words;
        if (std::all_of(row, row + words, [](uint32_t w) { return w == 0; })) continue;
        ++r.inked;
        if (y > 0 && std::equal(row, row + words, row - words)) ++r.repeated;
    }
    return r;
}

}  // namespace

TemplateChoice choose_generic_template(const uint32_t *rows, uint32_t width, uint32_t height) {
    TemplateChoice choice{kalo::kNominalGeneric, 0.0, 0.0};
    if (width == 0 || height == 0) return choice;
    uint32_t rows_taken = 0;
    const ContextEstimate estimate(take_samples(rows, width, height, &rows_taken));
    uint8_t at[4] = {0, 1, 2, 3};
    const double nominal = estimate.bits(at, 4);
    // Each row taken stands for those up to the next.
    choice.nominal_bytes = nominal / 8 * (static_cast<double>(height) / std::max(rows_taken, 1u));
    if (estimate.size() < kLeastGenericSamples) return choice;
    double best = nominal;
    // One adaptive pixel at a time, to the place that saves most (one that
    // saves next to nothing stays): A1 tries every place, the others the
    // places that did best for A1.
    uint8_t shortlist[kNumPlaces];
    double for_a1[kNumPlaces];
    uint32_t listed = 0;
    for (uint32_t a = 0; a < 4; ++a) {
        uint8_t place = at[a];
        double slot_best = best;
        const uint32_t tries = a == 0 ? kNumPlaces : listed;
        for (uint32_t i = 0; i < tries; ++i) {
            const auto p = static_cast<uint8_t>(a == 0 ? i : shortlist[i]);
            if (p == at[0] || p == at[1] || p == at[2] || p == at[3]) continue;
            uint8_t tried[4] = {at[0], at[1], at[2], at[3]};
            tried[a] = p;
            const double bits = estimate.bits(tried, 4);
            if (a == 0) for_a1[listed] = bits, shortlist[listed++] = p;
            if (bits < slot_best) slot_best = bits, place = p;
        }
        if (a == 0) {  // the best few for A1, best first
            for (uint32_t i = 0; i < listed; ++i)
                for (uint32_t j = i + 1; j < listed; ++j)
                    if (for_a1[j] < for_a1[i]) std::swap(for_a1[i], for_a1[j]), std::swap(shortlist[i], shortlist[j]);
            listed = std::min(listed, kGenericPlaceShortlist);
        }
        if (slot_best > best * (1 - kLeastGenericPlaceStep)) continue;
        at[a] = place;
        best = slot_best;
    }
    for (uint32_t a = 0; a < 4; ++a) {
        choice.chosen.at[a][0] = kPlaces[at[a]].x;
        choice.chosen.at[a][1] = kPlaces[at[a]].y;
    }
    choice.gain = nominal > 0 ? 1 - best / nominal : 0;
    // Where enough of the inked rows repeat the row above, typical
    // prediction is tried too; a repeated row costs the template alone
    // kRepeatedRowShare of a row of its own.
    const RowRepeats repeats = count_repeats(rows, width, height);
    if (repeats.inked != 0 && kTypicalOneRowIn * uint64_t{repeats.repeated} >= repeats.inked) {
        choice.chosen.typical = true;
        choice.gain += kRepeatedRowShare * static_cast<double>(repeats.repeated) / repeats.inked;
    }
    return choice;
}

}  // namespace kalo_doc
