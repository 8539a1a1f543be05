// Angle constants every effect's render uses.
#pragma once

namespace Lumora {

inline constexpr double PI = 3.14159265358979323846;
inline constexpr double TWO_PI = 6.283185307179586;
inline constexpr double HALF_PI = 1.5707963267948966;
// Degrees to radians: a direction of D degrees is D * DEG_TO_RAD radians.
inline constexpr double DEG_TO_RAD = 0.017453292519943295;

}  // namespace Lumora
