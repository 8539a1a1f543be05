// Angle constants every effect's render uses, and the one conversion of a
// computed double to an int.
#pragma once

#include <limits>

namespace Lumora {

inline constexpr double PI = 3.14159265358979323846;
inline constexpr double TWO_PI = 6.283185307179586;
inline constexpr double HALF_PI = 1.5707963267948966;
// Degrees to radians: a direction of D degrees is D * DEG_TO_RAD radians.
inline constexpr double DEG_TO_RAD = 0.017453292519943295;

// (int)v truncated toward zero, saturated at the int range; NaN gives 0.
constexpr int truncated(double v) {
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

}  // namespace Lumora
