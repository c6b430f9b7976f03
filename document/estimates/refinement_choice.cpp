// SPDX-License-Identifier: BSD-2-Clause
#include "refinement_choice.h"

#include <algorithm>

#include "../common/tuning.h"
#include "context_estimate.h"

namespace kalo_doc {

namespace {

struct Offset {
    int8_t x, y;
};

// The template's eleven fixed pixels (T.88 Figure 12), the bits of a
// sample's key: three of the shape's own, eight of its reference's.
constexpr Offset kOwn[3] = {{-1, 0}, {1, -1}, {0, -1}};
constexpr Offset kReference[8] = {{1, 1}, {0, 1}, {-1, 1}, {1, 0}, {0, 0}, {-1, 0}, {1, -1}, {0, -1}};

// Places A1 (over the shape, coded before the pixel) and A2 (over the
// reference) may take, the nominal ones first.
constexpr Offset kA1Places[8] = {{-1, -1}, {0, -2}, {-2, 0}, {-2, -1}, {1, -2}, {-1, -2}, {2, -1}, {-3, 0}};
constexpr Offset kA2Places[8] = {{-1, -1}, {0, -2}, {0, -3}, {-2, 0}, {2, 0}, {0, 2}, {1, -2}, {-1, -2}};

// Rows above and below a pixel that the places reach, in the shape and in
// its reference.
constexpr int32_t kRowsUp = 3, kRowsDown = 3;

// Every pixel of every `step`-th refinement, each one's rows unpacked once,
// to `visit(key, places, pixel)`: with `kAllPlaces` every place an adaptive
// pixel may take, else the nominal two alone (bits 0 and 8).
template <bool kAllPlaces, typename Visit>
void for_each_pixel(const std::vector<kalo::InstanceRefinement> &refinements, uint64_t step, Visit &&visit) {
    std::vector<uint8_t> own, reference;  // rows -kRowsUp on of the shape, and its reference over it
    for (size_t k = 0; k < refinements.size(); k += step) {
        const kalo::InstanceRefinement &r = refinements[k];
        const int32_t w = r.bitmap.width, rows = r.bitmap.height + kRowsUp + kRowsDown;
        const auto stride = static_cast<size_t>(w + 2 * kalo::kRowPad);
        own.resize(stride * static_cast<size_t>(rows)), reference.resize(stride * static_cast<size_t>(rows));
        for (int32_t j = 0; j < rows; ++j) {
            kalo::unpack_row(r.bitmap, j - kRowsUp, 0, w, &own[stride * static_cast<size_t>(j)]);
            kalo::unpack_row(r.reference, j - kRowsUp - r.dy, r.dx, w, &reference[stride * static_cast<size_t>(j)]);
        }
        for (int32_t y = 0; y < r.bitmap.height; ++y) {
            // Pixel (x + o.x, y + o.y) of either, in the shape's columns.
            auto at = [&](const std::vector<uint8_t> &of, int32_t x, Offset o) -> uint32_t {
                const size_t row = stride * static_cast<size_t>(y + kRowsUp + o.y);
                return of[row + static_cast<size_t>(x + o.x + kalo::kRowPad)];
            };
            for (int32_t x = 0; x < w; ++x) {
                uint32_t key = 0, places = 0, bit = 0;
                for (const Offset o : kOwn) key |= at(own, x, o) << bit++;
                for (const Offset o : kReference) key |= at(reference, x, o) << bit++;
                for (uint32_t p = 0; p < (kAllPlaces ? 8u : 1u); ++p)
                    places |= at(own, x, kA1Places[p]) << p | at(reference, x, kA2Places[p]) << (p + 8);
                visit(key, places, at(own, x, {0, 0}));
            }
        }
    }
}

// The pixels of every `step`-th refinement as samples.
std::vector<ContextSample> take_samples(const std::vector<kalo::InstanceRefinement> &refinements, uint64_t pixels,
                                        uint64_t step) {
    std::vector<ContextSample> samples;
    samples.reserve(static_cast<size_t>(pixels / step + 1024));
    for_each_pixel<true>(refinements, step, [&](uint32_t key, uint32_t places, uint32_t pixel) {
        samples.push_back(context_sample(key, places, pixel));
    });
    return samples;
}

// A pixel's context under template 1 (T.88 Figure 13) from its key and
// places: the key's three pixels of the shape's own and six of its
// reference's (all but (-1, 1) and (-1, -1)), and the shape's (-1, -1),
// A1's nominal place.
uint32_t template1_context(uint32_t key, uint32_t places) {
    uint32_t k = key & 7u, bit = 3;
    for (const uint32_t reference_bit : {3u, 4u, 6u, 7u, 8u, 10u}) k |= (key >> reference_bit & 1u) << bit++;
    return k | (places & 1u) << bit;
}

// Template 0 with its nominal adaptive pixels against template 1, every
// refined pixel counted in each one's contexts.
kalo::RefinementTemplate nominal_or_template1(const std::vector<kalo::InstanceRefinement> &refinements) {
    std::vector<uint32_t> nominal(2u << 13, 0), template1(2u << 10, 0);  // by context: white, black
    for_each_pixel<false>(refinements, 1, [&](uint32_t key, uint32_t places, uint32_t pixel) {
        ++nominal[(key | (places & 1u) << 11 | (places >> 8 & 1u) << 12) * 2 + pixel];
        ++template1[template1_context(key, places) * 2 + pixel];
    });
    auto bits = [](const std::vector<uint32_t> &counts) {
        double total = 0;
        for (size_t c = 0; c < counts.size(); c += 2)
            if (counts[c] + counts[c + 1] != 0) total += context_bits(counts[c], counts[c + 1]);
        return total;
    };
    return bits(template1) < bits(nominal) * (1 - kLeastRefinementGain) ? kalo::kRefinementTemplate1
                                                                        : kalo::kNominalRefinement;
}

}  // namespace

kalo::RefinementTemplate choose_refinement_template(const std::vector<kalo::InstanceRefinement> &refinements) {
    uint64_t pixels = 0;
    for (const kalo::InstanceRefinement &r : refinements)
        pixels += uint64_t(uint32_t(r.bitmap.width)) * uint32_t(r.bitmap.height);
    // Too few refined pixels to choose among sixty-odd placements: template
    // 1, whose fewer contexts learn faster, is weighed against nominal.
    if (pixels < kLeastPixelsToPlace)
        return pixels == 0 ? kalo::kNominalRefinement : nominal_or_template1(refinements);
    uint8_t at[2] = {0, 8};  // the nominal places
    const uint64_t step = std::max<uint64_t>(kLeastRefinementSampleStep, pixels / kRefinementMostSamples + 1);
    const ContextEstimate estimate(take_samples(refinements, pixels, step));
    const double nominal = estimate.bits(at, 2);
    double best = nominal;
    // One adaptive pixel at a time, A2 first, then A1, then A2 again: the
    // two interact (either alone may save little).
    for (const uint32_t a : {1u, 0u, 1u}) {
        const uint8_t first = a == 0 ? 0 : 8;
        uint8_t place = at[a];
        for (uint8_t p = first; p < first + 8; ++p) {
            if (p == at[a]) continue;
            uint8_t tried[2] = {at[0], at[1]};
            tried[a] = p;
            if (const double bits = estimate.bits(tried, 2); bits < best) best = bits, place = p;
        }
        at[a] = place;
    }
    if (best > nominal * (1 - kLeastRefinementGain)) return kalo::kNominalRefinement;
    const Offset a1 = kA1Places[at[0]], a2 = kA2Places[at[1] - 8];
    return {{{a1.x, a1.y}, {a2.x, a2.y}}};
}

}  // namespace kalo_doc
