#include "refinement_choice.h"

#include "context_estimate.h"
#include "heap_memory.h"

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

// Sampled pixels, about.
constexpr uint64_t kSamples = 60000;

// A placement must save this share against the nominal one to be taken.
constexpr double kLeastGain = 0.003;

constexpr auto pixel = kalo::pixel_of;

// Every pixel of every n-th row over all the refinements, n such that
// about kSamples are taken.
std::vector<ContextSample> take_samples(const std::vector<kalo::InstanceRefinement> &refinements, uint64_t pixels) {
    const uint64_t step = pixels / kSamples + 1;
    std::vector<ContextSample> samples;
    samples.reserve(static_cast<size_t>(pixels / step + 64));
    uint64_t row = 0;
    for (const kalo::InstanceRefinement &r : refinements)
        for (int32_t y = 0; y < r.bitmap.height; ++y, ++row) {
            if (row % step != 0) continue;
            const int32_t ry = y - r.dy;
            for (int32_t x = 0; x < r.bitmap.width; ++x) {
                const int32_t rx = x - r.dx;
                ContextSample s{0, 0, static_cast<uint8_t>(pixel(r.bitmap, x, y))};
                uint32_t bit = 0;
                for (const Offset o : kOwn)
                    s.key = static_cast<uint16_t>(s.key | pixel(r.bitmap, x + o.x, y + o.y) << bit++);
                for (const Offset o : kReference)
                    s.key = static_cast<uint16_t>(s.key | pixel(r.reference, rx + o.x, ry + o.y) << bit++);
                for (uint32_t p = 0; p < 8; ++p) {
                    s.places = static_cast<uint16_t>(
                        s.places | pixel(r.bitmap, x + kA1Places[p].x, y + kA1Places[p].y) << p);
                    s.places = static_cast<uint16_t>(
                        s.places | pixel(r.reference, rx + kA2Places[p].x, ry + kA2Places[p].y) << (p + 8));
                }
                samples.push_back(s);
            }
        }
    return samples;
}

// What the refinements take coded in turn under `t`, as in a region.
ResultCode coded_bytes(const std::vector<kalo::InstanceRefinement> &refinements, const kalo::RefinementTemplate &t,
                       uint32_t *bytes) {
    kalo::MqEncoder coder;
    ResultCode rc = kalo::mq_start(coder, heap_memory());
    for (size_t k = 0; rc == kalo::kOk && k < refinements.size(); ++k) {
        const kalo::InstanceRefinement &r = refinements[k];
        rc = kalo::encode_refinement_bitmap(coder, r.bitmap, r.reference, r.dx, r.dy, t);
    }
    if (rc == kalo::kOk) rc = kalo::mq_flush(coder);
    if (rc == kalo::kOk) *bytes = kalo::mq_coded_length(coder);
    kalo::mq_release(coder);
    return rc;
}

}  // namespace

kalo::RefinementTemplate choose_refinement_template(const std::vector<kalo::InstanceRefinement> &in_dictionary,
                                                    const std::vector<kalo::InstanceRefinement> &in_text) {
    std::vector<kalo::InstanceRefinement> refinements(in_dictionary);
    refinements.insert(refinements.end(), in_text.begin(), in_text.end());
    uint64_t pixels = 0;
    for (const kalo::InstanceRefinement &r : refinements)
        pixels += uint64_t(uint32_t(r.bitmap.width)) * uint32_t(r.bitmap.height);
    const ContextEstimate estimate(take_samples(refinements, pixels), 1u << 11);
    if (estimate.size() < 1000) return kalo::kNominalRefinement;
    uint8_t at[2] = {0, 8};  // the nominal places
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
    if (best > nominal * (1 - kLeastGain)) return kalo::kNominalRefinement;
    const Offset a1 = kA1Places[at[0]], a2 = kA2Places[at[1] - 8];
    const kalo::RefinementTemplate chosen = {{{a1.x, a1.y}, {a2.x, a2.y}}};
    // Few pixels, each sampled: the counts are too thin to tell the coder's
    // learning apart from the estimate's, and coding them costs little.
    if (pixels <= kSamples) {
        uint32_t nominal_bytes = 0, chosen_bytes = 0;
        for (const auto *region : {&in_dictionary, &in_text}) {
            uint32_t nominal_part = 0, chosen_part = 0;
            if (coded_bytes(*region, kalo::kNominalRefinement, &nominal_part) != kalo::kOk ||
                coded_bytes(*region, chosen, &chosen_part) != kalo::kOk) {
                return kalo::kNominalRefinement;
            }
            nominal_bytes += nominal_part, chosen_bytes += chosen_part;
        }
        if (chosen_bytes >= nominal_bytes) return kalo::kNominalRefinement;
    }
    return chosen;
}

}  // namespace kalo_doc
