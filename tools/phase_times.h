// SPDX-License-Identifier: BSD-2-Clause
// With KALO_JBIG2_PHASES=1 in the environment, the tool prints at its end
// where its time went: milliseconds summed over the workers for reading the
// inputs, decoding and binarising pages, analysing and coding them, and the
// main thread's adding of pages to the output and its finishing (a
// document's last pages coded, the file written), and the workers' coding
// of a document's pages as their groups are decided. For the
// benchmarks; none of it reaches the library.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace kalo_tool {

enum Phase { kPhaseRead, kPhaseDecode, kPhaseAnalyse, kPhaseFinish, kPhaseCode, kPhaseCount };

struct PhaseTimes {
    bool on = false;
    std::atomic<int64_t> nanoseconds[kPhaseCount] = {};
};

// Adds the time from its making to its end to `phase`, when times are on.
class PhaseTimer {
public:
    PhaseTimer(PhaseTimes &times, Phase phase) : times_(times), phase_(phase) {
        if (times_.on) start_ = std::chrono::steady_clock::now();
    }
    ~PhaseTimer() {
        if (!times_.on) return;
        const auto spent = std::chrono::steady_clock::now() - start_;
        times_.nanoseconds[phase_] += std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count();
    }
    PhaseTimer(const PhaseTimer &) = delete;
    PhaseTimer &operator=(const PhaseTimer &) = delete;

private:
    PhaseTimes &times_;
    Phase phase_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace kalo_tool
