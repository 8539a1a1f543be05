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

}  // namespace Lumora
