// SPDX-License-Identifier: BSD-2-Clause
// Result codes shared by every stage of the encoder.
#pragma once

#include <cstdint>

namespace kalo {

using ResultCode = uint32_t;

constexpr ResultCode kOk = 0;
constexpr ResultCode kNotAllowed = 1;
constexpr ResultCode kMatcherFailed = 3;
constexpr ResultCode kNoMemory = 4;
constexpr ResultCode kInconsistent = 6;
// Within the encoders only, never returned by a call: a coding given a
// size to stay under stopped once its output reached it.
constexpr ResultCode kOverLimit = 7;

}  // namespace kalo
