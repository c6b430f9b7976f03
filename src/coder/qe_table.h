// SPDX-License-Identifier: BSD-2-Clause
// Probability estimation of the MQ coder: T.88 Table E.1, stored once per MPS.
#pragma once

#include <array>
#include <cstdint>

namespace kalo {

struct QeEntry {
    uint16_t qe;
    uint8_t after_mps;
    uint8_t after_lps;
};

namespace detail {

struct QeState {
    uint16_t qe;
    uint8_t nmps;
    uint8_t nlps;
    uint8_t switch_mps;
};

// T.88 Table E.1, states 0 to 45 (state 46 is never entered by an encoder).
constexpr QeState kTableE1[46] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0},
};

// Index i is state i with MPS 0, index 46 + i state i with MPS 1. The next
// index folds the MPS in, so a context is one byte and needs no separate bit.
constexpr std::array<QeEntry, 92> make_qe_table() {
    std::array<QeEntry, 92> table{};
    for (unsigned mps = 0; mps < 2; ++mps) {
        for (unsigned i = 0; i < 46; ++i) {
            const QeState &s = kTableE1[i];
            const unsigned lps_mps = s.switch_mps ? 1 - mps : mps;
            table[46 * mps + i] = {s.qe, static_cast<uint8_t>(s.nmps + 46 * mps),
                                   static_cast<uint8_t>(s.nlps + 46 * lps_mps)};
        }
    }
    return table;
}

}  // namespace detail

inline constexpr std::array<QeEntry, 92> qe_table = detail::make_qe_table();

static_assert(qe_table[0].after_lps == 47 && qe_table[6].after_lps == 52 && qe_table[14].after_lps == 60 &&
              qe_table[46].after_lps == 1 && qe_table[52].after_lps == 6 && qe_table[91].after_lps == 89 &&
              qe_table[5].after_mps == 38);

}  // namespace kalo
