/*
 * Prices placements of adaptive pixels by counting contexts. The constructor does the slow work
 * once: it sorts the samples into runs of one key and tables the logarithms. Each query then
 * passes over the runs, reading these members without changing them, so one estimate can price
 * many placements.
 */
#include "context_estimate.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kalo_doc {

ContextEstimate::ContextEstimate(std::vector<ContextSample> samples, uint32_t num_keys) {
    // Counting sort by key: runs of one key.
    std::vector<uint32_t> start(size_t{num_keys} + 1, 0);
    // Counted one slot up, so that the running sums make start[key] the first position of that
    // key: keys 0, 2, 2 give 0, 1, 1, 3.
    for (const ContextSample &s : samples) ++start[s.key + 1u];
    for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    samples_.resize(samples.size());
    for (const ContextSample &s : samples) samples_[start[s.key]++] = s;
    run_end_.resize(samples_.size());
    // Backwards, as a sample copies its end from the one after it: keys 5, 5, 7 give 2, 2, 3.
    for (size_t k = samples_.size(); k-- > 0;)
        run_end_[k] = k + 1 < samples_.size() && samples_[k + 1].key == samples_[k].key
                          ? run_end_[k + 1]
                          : static_cast<uint32_t>(k + 1);
    size_t longest = 0;
    for (size_t k = 0; k < samples_.size(); k = run_end_[k]) longest = std::max<size_t>(longest, run_end_[k] - k);
    const size_t n = longest + 1;  // no context counts more
    factorial_.assign(n, 0.0), halves_.assign(n, 0.0);
    for (size_t k = 1; k < n; ++k) {
        factorial_[k] = factorial_[k - 1] + std::log2(static_cast<double>(k));
        halves_[k] = halves_[k - 1] + std::log2(static_cast<double>(k) - 0.5);
    }
}

template <uint32_t kCount>
double ContextEstimate::bits_of(const uint8_t *at) const {
    double total = 0;
    for (size_t first = 0; first < samples_.size();) {
        const uint32_t end = run_end_[first];
        // Two tables, samples taken in turn, so that one count is not
        // waited for by the next sample's.
        uint32_t counts[2][2u << kCount] = {};
        for (uint32_t k = static_cast<uint32_t>(first); k < end; ++k) {
            const uint32_t p = samples_[k].places;
            uint32_t a = samples_[k].pixel;
            // The pixel keeps bit 0, so a context's two counts lie side by side.
            for (uint32_t i = 0; i < kCount; ++i) a |= ((p >> at[i]) & 1u) << (i + 1);
            ++counts[k & 1][a];
        }
        for (uint32_t a = 0; a < 2u << kCount; a += 2) {
            const uint32_t n0 = counts[0][a] + counts[1][a], n1 = counts[0][a + 1] + counts[1][a + 1];
            // With n0 = 2 and n1 = 1: log2 6 - log2 0.75 - log2 0.5 = 4 bits.
            if (n0 + n1 != 0) total += factorial_[n0 + n1] - halves_[n0] - halves_[n1];
        }
        first = end;
    }
    return total;
}

// A count fixed at compile time sizes the tables, from 4 counters each to 32.
double ContextEstimate::bits(const uint8_t *at, uint32_t count) const {
    switch (count) {
    case 1: return bits_of<1>(at);
    case 2: return bits_of<2>(at);
    case 3: return bits_of<3>(at);
    default: return bits_of<4>(at);
    }
}

}  // namespace kalo_doc
