// The hit regions of the stretch and smear handles: near a segment, near a
// circle, inside a quadrilateral. A distance equal to the hit radius still
// hits.
#pragma once

#include "handles/Geometry.h"

namespace UI {

// `mouse` projects onto the segment from `start` along the unit vector
// `unit` for `extent` (0 <= t <= extent) and lies within `radius` of its line.
bool nearSegment(Vec mouse, Vec start, Vec unit, double extent, double radius);
// The same for the segment from `a` to `b`; a segment shorter than
// TINY_LENGTH has no direction and is hit within `radius` of `a`.
bool nearSegmentTo(PF_ANSICallbacks const& m, Vec mouse, Vec a, Vec b, double radius);
// `distance` from the centre within `radius` of a circle of radius `r`.
bool nearCircle(double distance, double r, double radius);
// `mouse` on the inner side of every edge of a, b, c, d in this cyclic order
// (the order the linear figure lists its corners: P+, P-, Q-, Q+).
bool insideQuad(Vec mouse, Vec a, Vec b, Vec c, Vec d);

}  // namespace UI
