/*
 * Hit tests in layer pixels that compare perpendicular distances or radial offsets with the hit
 * radius, boundary included.
 */
#include "handles/HitTests.h"

namespace UI {

bool nearSegment(Vec mouse, Vec start, Vec unit, double extent, double radius) {
    Vec const rel = mouse - start;
    double const t = rel.dot(unit);
    // Written as a negation so a NaN projection misses.
    if (!(t >= 0 && t <= extent)) return false;
    // Signed distance from the segment's line, valid because unit has length one.
    double const off = cross(unit, rel);
    return off <= radius && -off <= radius;
}

bool nearSegmentTo(PF_ANSICallbacks const& m, Vec mouse, Vec a, Vec b, double radius) {
    double const extent = length(m, b - a);
    if (extent <= TINY_LENGTH) return length(m, mouse - a) <= radius;
    return nearSegment(mouse, a, (b - a) * (1.0 / extent), extent, radius);
}

bool nearCircle(double distance, double r, double radius) {
    return r - radius <= distance && distance <= r + radius;
}

bool insideQuad(Vec mouse, Vec a, Vec b, Vec c, Vec d) {
    Vec const corners[] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) {
        Vec const from = corners[i];
        Vec const edge = corners[(i + 1) % 4] - from;
        Vec const rel = mouse - from;
        // A mouse on an edge still hits; NaN fails the negated test.
        if (!(rel.y * edge.x - edge.y * rel.x >= 0)) return false;
    }
    return true;
}

}  // namespace UI
