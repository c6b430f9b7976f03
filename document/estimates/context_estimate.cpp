// SPDX-License-Identifier: BSD-2-Clause
#include "context_estimate.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kalo_doc {

ContextEstimate::ContextEstimate(std::vector<ContextSample> samples) : size_(samples.size()) {
    // Sorted by key, then by adaptive pixels and pixel: the words in order,
    // by counting sorts of ten bits each from the lowest.
    std::vector<ContextSample> sorted(samples.size());
    for (uint32_t shift = 0; shift < 30; shift += 10) {
        std::vector<uint32_t> start(1025, 0);
        for (const ContextSample s : samples) ++start[(s >> shift & 1023u) + 1];
        for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
        for (const ContextSample s : samples) sorted[start[s >> shift & 1023u]++] = s;
        samples.swap(sorted);
    }
    for (size_t k = 0; k < samples.size(); ++k) {
        if (k > 0 && samples[k] == samples[k - 1]) ++alike_.back().count;
        else alike_.push_back({samples[k], 1});
        // A run of one key ends: its entries learn where.
        if (k + 1 == samples.size() || samples[k + 1] >> 17 != samples[k] >> 17)
            run_end_.resize(alike_.size(), static_cast<uint32_t>(alike_.size()));
    }
    for (size_t k = 1; k < kTabled; ++k) {
        factorial_[k] = factorial_[k - 1] + std::log2(static_cast<double>(k));
        halves_[k] = halves_[k - 1] + std::log2(static_cast<double>(k) - 0.5);
    }
}

namespace {

// ln Γ(x) for large x, by Stirling's series: at x past the table, its next
// term is below 1e-17 of it. (std::lgamma writes a global, and workers run
// this at once.)
double ln_gamma(double x) {
    constexpr double kHalfLnTwoPi = 0.91893853320467274178;
    return (x - 0.5) * std::log(x) - x + kHalfLnTwoPi + 1 / (12 * x) - 1 / (360 * x * x * x);
}

constexpr double kLnTwo = 0.69314718055994530942;
constexpr double kLnGammaHalf = 0.57236494292470008707;  // ln √π

// log2 k! and log2 (1/2)(3/2)..(k - 1/2) without a table: multiplied out
// for small k, from the gamma function beyond.
double log2_factorial_of(uint32_t k) {
    if (k >= 8) return ln_gamma(k + 1.0) / kLnTwo;
    double product = 1;
    for (uint32_t i = 2; i <= k; ++i) product *= i;
    return std::log2(product);
}

double log2_halves_of(uint32_t k) {
    if (k >= 8) return (ln_gamma(k + 0.5) - kLnGammaHalf) / kLnTwo;
    double product = 1;
    for (uint32_t i = 0; i < k; ++i) product *= i + 0.5;
    return std::log2(product);
}

}  // namespace

double context_bits(uint32_t n0, uint32_t n1) {
    return log2_factorial_of(n0 + n1) - log2_halves_of(n0) - log2_halves_of(n1);
}

double ContextEstimate::log2_factorial(uint32_t k) const {
    return k < kTabled ? factorial_[k] : ln_gamma(k + 1.0) / kLnTwo;
}

double ContextEstimate::log2_halves(uint32_t k) const {
    return k < kTabled ? halves_[k] : (ln_gamma(k + 0.5) - kLnGammaHalf) / kLnTwo;
}

template <uint32_t kCount>
double ContextEstimate::bits_of(const uint8_t *at) const {
    // The adaptive pixels' bits of a sample's places, a byte of them at a
    // time: adaptive pixel i at bit i + 1.
    uint32_t low[256], high[256];
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t l = 0, h = 0;
        for (uint32_t i = 0; i < kCount; ++i) {
            if (at[i] < 8) l |= ((b >> at[i]) & 1u) << (i + 1);
            else h |= ((b >> (at[i] - 8)) & 1u) << (i + 1);
        }
        low[b] = l, high[b] = h;
    }
    double total = 0;
    // Two tables, entries taken in turn, so that one count is not waited
    // for by the next entry's; only the pairs a run touched are summed (in
    // their order) and cleared for the next.
    uint32_t counts[2][2u << kCount] = {};
    for (size_t first = 0; first < alike_.size();) {
        const uint32_t end = run_end_[first];
        uint32_t touched = 0;  // bit a / 2 for each pair (a, a + 1) counted
        for (uint32_t k = static_cast<uint32_t>(first); k < end; ++k) {
            const uint32_t p = alike_[k].sample >> 1 & 0xFFFFu;
            const uint32_t a = (alike_[k].sample & 1u) | low[p & 0xFFu] | high[p >> 8];
            counts[k & 1][a] += alike_[k].count;
            touched |= 1u << (a >> 1);
        }
        for (; touched != 0; touched &= touched - 1) {
            const auto a = static_cast<uint32_t>(2 * __builtin_ctz(touched));
            const uint32_t n0 = counts[0][a] + counts[1][a], n1 = counts[0][a + 1] + counts[1][a + 1];
            total += log2_factorial(n0 + n1) - log2_halves(n0) - log2_halves(n1);
            counts[0][a] = counts[1][a] = counts[0][a + 1] = counts[1][a + 1] = 0;
        }
        first = end;
    }
    return total;
}

double ContextEstimate::bits(const uint8_t *at, uint32_t count) const {
    switch (count) {
        case 1: return bits_of<1>(at);
        case 2: return bits_of<2>(at);
        case 3: return bits_of<3>(at);
        default: return bits_of<4>(at);
    }
}

}  // namespace kalo_doc
