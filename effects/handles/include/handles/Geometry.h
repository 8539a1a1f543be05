// What the stretch and smear handles compute alike, in layer pixels and
// double precision: directions from angles, the linear figure's corners,
// angles from the mouse with their whole turns kept, Shift snapping, and the
// 16.16 form the host stores points and angles in. The maths runs through
// the host's ANSI callbacks.
#pragma once

#include "AE_Effect.h"
#include "lumora/vector/vector.h"

#include <array>

namespace UI {

using Vec = Lumora::Vector2<double>;

// |s| = |N . E| at or below this: the start edge runs along the direction and
// the linear figure has no area.
inline constexpr double DEGENERATE_SLOPE = 1e-6;
// The far edge of a figure narrower than this has no direction of its own.
inline constexpr double TINY_LENGTH = 2.220446049250313e-16;  // 2^-52
// With Shift held, dragged angles snap to whole multiples of this.
inline constexpr double SNAP_DEGREES = 45.0;
inline constexpr double RADIANS_TO_DEGREES = 57.29577951308232;

// (sin a, -cos a): the host's direction convention (0 up, clockwise on
// screen, y down).
Vec direction(PF_ANSICallbacks const& m, double radians);
// (cos a, sin a): perpendicular to direction(a), a quarter turn clockwise.
Vec normal(PF_ANSICallbacks const& m, double radians);
double length(PF_ANSICallbacks const& m, Vec v);
double cross(Vec a, Vec b);

// The six points of the linear figure, in this order.
enum LinePoint { P_PLUS, Q_PLUS, CENTER_POINT, END_POINT, P_MINUS, Q_MINUS, LINE_POINT_COUNT };
using Lines = std::array<Vec, LINE_POINT_COUNT>;

// The start edge through `center` along `edge`, `width` wide measured along
// `normal` (P+ on the +normal side); the far corners `length` along
// `direction`, or with `fixedEnd` on the perpendicular to `direction` through
// End. The caller has checked that edge . normal is not degenerate.
Lines calculateLines(Vec center, Vec direction, Vec normal, Vec edge, double width, double length,
                     bool fixedEnd);

// The angle of `mouse` seen from `center`, in the direction convention.
double angleFromMouse(PF_ANSICallbacks const& m, Vec mouse, Vec center);
// `alpha` plus whole turns, the value nearest `reference`.
double unwrap(PF_ANSICallbacks const& m, double alpha, double reference);
// The nearest multiple of 45 degrees, halves away from zero.
double snapDegrees(PF_ANSICallbacks const& m, double degrees);
// An angle in radians as the host stores it: 16.16 degrees, snapped first
// when `snap`.
PF_Fixed storedAngle(PF_ANSICallbacks const& m, double radians, bool snap);

}  // namespace UI
