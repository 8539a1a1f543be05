// 16.16 fixed point for custom-UI points and stored values: every conversion
// is defined for any input (saturated at the 32-bit range, NaN as 0).
#pragma once

#include "AE_Effect.h"

#include <cstdint>
#include <limits>

namespace Lumora {

inline constexpr double FIXED_ONE = 65536.0;

// v * 65536 rounded half away from zero, saturated; NaN gives 0.
constexpr PF_Fixed toFixed(double v) {
    double const f = v * FIXED_ONE;
    if (!(f == f)) return 0;
    if (f >= 2147483647.0) return std::numeric_limits<PF_Fixed>::max();
    if (f <= -2147483648.0) return std::numeric_limits<PF_Fixed>::min();
    return static_cast<PF_Fixed>(f < 0 ? f - 0.5 : f + 0.5);
}

// A whole number of pixels in 16.16, saturated.
constexpr PF_Fixed fixedFromInt(A_long v) {
    std::int64_t const f = static_cast<std::int64_t>(v) * 65536;
    if (f > std::numeric_limits<PF_Fixed>::max()) return std::numeric_limits<PF_Fixed>::max();
    if (f < std::numeric_limits<PF_Fixed>::min()) return std::numeric_limits<PF_Fixed>::min();
    return static_cast<PF_Fixed>(f);
}

// The whole part of a 16.16 value, rounded towards minus infinity.
constexpr A_long intFromFixed(PF_Fixed f) { return f >> 16; }

constexpr double fromFixed(PF_Fixed f) { return static_cast<double>(f) / FIXED_ONE; }

}  // namespace Lumora
