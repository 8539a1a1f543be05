// Positions handed to the host's sampling suites: 16.16 fixed point.
#pragma once

#include "AE_Effect.h"

#include <cstdint>

namespace Lumora {

// A coordinate in the host's 16.16 form, rounded half away from zero. A value
// that does not fit (or NaN) becomes the most negative 16.16 value, a point
// outside every layer.
inline PF_Fixed toSampleFixed(double c) {
    double const v = c * 65536.0 + (c < 0 ? -0.5 : 0.5);
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<PF_Fixed>(v);
}

}  // namespace Lumora
