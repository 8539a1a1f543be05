/*
 * Computes handle geometry in layer pixels via the host's ANSI maths: angle vectors, the linear
 * figure's six points, unwrapped mouse angles and 16.16 stored degrees.
 */
#include "handles/Geometry.h"

#include "lumora/custom_ui/fixed_point.h"
#include "lumora/utility/math.h"

namespace UI {

Vec direction(PF_ANSICallbacks const& m, double radians) { return {m.sin(radians), -m.cos(radians)}; }

Vec normal(PF_ANSICallbacks const& m, double radians) { return {m.cos(radians), m.sin(radians)}; }

double length(PF_ANSICallbacks const& m, Vec v) { return m.sqrt(v.dot(v)); }

double cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }

Lines calculateLines(Vec center, Vec direction, Vec normal, Vec edge, double width, double length,
                     bool fixedEnd) {
    // Scales edge so its component along normal is width / 2; with edge equal to normal and width
    // 10, half is 5 along normal.
    Vec const half = edge * (width / 2.0 / edge.dot(normal));
    Vec const pPlus = center + half;
    Vec const pMinus = center - half;
    Vec const end = center + direction * length;
    auto far = [&](Vec p) {
        // With fixedEnd, p moves along direction until its projection on direction matches End's,
        // so both far corners end on one line.
        return fixedEnd ? p + direction * (end - p).dot(direction) : p + direction * length;
    };
    return {pPlus, far(pPlus), center, end, pMinus, far(pMinus)};
}

double angleFromMouse(PF_ANSICallbacks const& m, Vec mouse, Vec center) {
    return m.atan2(mouse.x - center.x, -(mouse.y - center.y));
}

double unwrap(PF_ANSICallbacks const& m, double alpha, double reference) {
    using Lumora::TWO_PI;
    // Example: alpha 7, reference 0 gives floor(1.61) = 1 turn removed, 0.717.
    if (reference < alpha) return alpha - TWO_PI * m.floor((alpha - reference) / TWO_PI + 0.5);
    return alpha + TWO_PI * m.floor((reference - alpha) / TWO_PI + 0.5);
}

double snapDegrees(PF_ANSICallbacks const& m, double degrees) {
    double const steps = m.floor(m.fabs(degrees) / SNAP_DEGREES + 0.5) * SNAP_DEGREES;
    return degrees < 0 ? -steps : steps;
}

PF_Fixed storedAngle(PF_ANSICallbacks const& m, double radians, bool snap) {
    double degrees = radians * RADIANS_TO_DEGREES;
    if (snap) degrees = snapDegrees(m, degrees);
    return Lumora::toFixed(degrees);
}

}  // namespace UI
