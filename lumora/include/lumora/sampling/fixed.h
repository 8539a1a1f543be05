// Positions handed to the host's sampling suites: 16.16 fixed point.
#pragma once

#include "AE_Effect.h"

#include <cmath>
#include <cstdint>

namespace Lumora {

// A coordinate in the host's 16.16 form, rounded half away from zero. A value
// that does not fit (or NaN) becomes the most negative 16.16 value, a point
// outside every layer.
// The half takes c's sign: at -0 that is -0.5, which truncates to 0 as +0.5
// does, and a NaN stays NaN either way.
inline PF_Fixed toSampleFixed(double c) {
    double const v = c * 65536.0 + std::copysign(0.5, c);
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<PF_Fixed>(v);
}

// The largest coordinate whose 16.16 form always fits.
inline constexpr double LARGEST_PLAIN_COORDINATE = 32767.0;

// toSampleFixed of a coordinate known to be NaN or within
// 0..LARGEST_PLAIN_COORDINATE (-0 included): the half is +0.5 and the value
// fits, so only NaN needs a test.
inline PF_Fixed plainSampleFixed(double c) {
    if (c != c) return INT32_MIN;
    return static_cast<PF_Fixed>(c * 65536.0 + 0.5);
}

}  // namespace Lumora
