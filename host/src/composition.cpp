// The composition model's conversions (composition.h has the formulas).
#include "lumora_host/composition.h"

#include <cmath>
#include <numbers>

namespace lumora::host {

namespace {

// Cosine and sine of one rotation, worked out once so both axes of a conversion share them.
struct Turn {
    double cos;
    double sin;
};

// Degrees become radians first; 90 gives a cosine of about 6e-17 rather than exactly 0, so results
// carry tiny rounding.
Turn turnOf(double degrees) {
    double const r = degrees * std::numbers::pi / 180.0;
    return {std::cos(r), std::sin(r)};
}

}  // namespace

// Puts the layer's centre on the composition's centre: a 200×100 layer in a 1920×1080 composition
// gets anchor (100, 50) and position (960, 540); every other field keeps its default.
LayerPlacement centredPlacement(double w, double h, double cw, double ch) {
    LayerPlacement p;
    p.position = {cw / 2, ch / 2};
    p.anchor = {w / 2, h / 2};
    return p;
}

// Anchor off, then scale, then rotate, then position on; with anchor (50, 50), scale (2, 2),
// rotation 0 and position (100, 100), layer (60, 50) becomes (20, 0) and lands at (120, 100).
Point2 layerToComp(const LayerPlacement& p, Point2 layer) {
    Turn const t = turnOf(p.rotation);
    double const x = (layer.x - p.anchor.x) * p.scale.x;
    double const y = (layer.y - p.anchor.y) * p.scale.y;
    return {p.position.x + t.cos * x - t.sin * y, p.position.y + t.sin * x + t.cos * y};
}

// Undoes layerToComp in reverse order; a zero scale on either axis has no inverse, so the answer
// is empty.
std::optional<Point2> compToLayer(const LayerPlacement& p, Point2 comp) {
    if (p.scale.x == 0 || p.scale.y == 0) return std::nullopt;
    Turn const t = turnOf(p.rotation);
    double const x = comp.x - p.position.x;
    double const y = comp.y - p.position.y;
    return Point2{p.anchor.x + (t.cos * x + t.sin * y) / p.scale.x,
                  p.anchor.y + (-t.sin * x + t.cos * y) / p.scale.y};
}

// Frame point = origin + zoom × source; origin (10, 20) and zoom 2 send (5, 5) to (20, 30).
Point2 sourceToFrame(const WindowView& v, Point2 source) {
    return {v.origin.x + v.zoom * source.x, v.origin.y + v.zoom * source.y};
}

// Inverse of sourceToFrame: (20, 30) goes back to (5, 5) with the same view.
Point2 frameToSource(const WindowView& v, Point2 frame) {
    return {(frame.x - v.origin.x) / v.zoom, (frame.y - v.origin.y) / v.zoom};
}

}  // namespace lumora::host
