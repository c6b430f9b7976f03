// SPDX-License-Identifier: BSD-2-Clause
// What an adaptive coder would spend on a sample of pixels under each
// placement of a template's adaptive pixels: each pixel counted in its
// context as the coder learns it. Serves the choice of a generic region's
// template and of a refinement template alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalo_doc {

// A sampled pixel in a word: its `key`, the template's fixed pixels (any
// fixed order, below kMostKeys), from bit 17; bit p + 1 the pixel at the
// p-th place an adaptive pixel may take (16 at most); bit 0 the pixel.
using ContextSample = uint32_t;
constexpr uint32_t kMostKeys = 4096;
constexpr ContextSample context_sample(uint32_t key, uint32_t places, uint32_t pixel) {
    return key << 17 | places << 1 | pixel;
}

// b of n pixels seen in a context gives the next (2b + 1) / (2n + 2), a
// context's n0 white and n1 black pixels costing in all log2 n! - log2
// (1/2)(3/2)..(n0 - 1/2) - log2 (1/2)..(n1 - 1/2), whatever their order.
double context_bits(uint32_t n0, uint32_t n1);

// The samples are sorted by key, and each run of one key is counted apart,
// by its adaptive pixels alone; samples alike in everything are counted
// once, with their number.
class ContextEstimate {
public:
    explicit ContextEstimate(std::vector<ContextSample> samples);
    // Bits for the samples with adaptive pixel i at place at[i], i < count
    // (1 to 4).
    double bits(const uint8_t *at, uint32_t count) const;
    size_t size() const { return size_; }

private:
    template <uint32_t kCount>
    double bits_of(const uint8_t *at) const;

    struct Alike {
        ContextSample sample;
        uint32_t count;
    };
    size_t size_ = 0;
    std::vector<Alike> alike_;       // in the order of their words
    std::vector<uint32_t> run_end_;  // by entry: where its run of one key ends
    // log2 k! and log2 (1/2)(3/2)..(k - 1/2): tabled for the counts most
    // contexts have, from the gamma function beyond.
    static constexpr uint32_t kTabled = 4096;
    double log2_factorial(uint32_t k) const;
    double log2_halves(uint32_t k) const;
    std::vector<double> factorial_ = std::vector<double>(kTabled), halves_ = std::vector<double>(kTabled);
};

}  // namespace kalo_doc
