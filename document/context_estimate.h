// What an adaptive coder would spend on a sample of pixels under each
// placement of a template's adaptive pixels: each pixel counted in its
// context as the coder learns it. Serves the choice of a generic region's
// template and of a refinement template alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalo_doc {

// A sampled pixel: `key` the template's fixed pixels (any fixed order),
// `places` bit p the pixel at the p-th place an adaptive pixel may take.
struct ContextSample {
    uint16_t key;
    uint16_t places;
    uint8_t pixel;
};

// b of n pixels seen in a context gives the next (2b + 1) / (2n + 2), a
// context's pixels costing in all log2 n! - log2 (1/2)(3/2)..(n0 - 1/2) -
// log2 (1/2)..(n1 - 1/2), whatever their order. So the samples are sorted
// by key, and each run of one key is counted apart, by its adaptive pixels
// alone.
class ContextEstimate {
public:
    // Keys below `num_keys`.
    ContextEstimate(std::vector<ContextSample> samples, uint32_t num_keys);
    // Bits for the samples with adaptive pixel i at place at[i], i < count
    // (1 to 4).
    double bits(const uint8_t *at, uint32_t count) const;
    size_t size() const { return samples_.size(); }

private:
    template <uint32_t kCount>
    double bits_of(const uint8_t *at) const;

    std::vector<ContextSample> samples_;
    std::vector<uint32_t> run_end_;           // by sample: where its run of one key ends
    std::vector<double> factorial_, halves_;  // log2 k!, log2 (1/2)(3/2)..(k - 1/2)
};

}  // namespace kalo_doc
