// Where an effect's layer sits in its composition and how the composition and
// layer windows show it: the geometry behind the custom-UI conversion
// callbacks (layer to composition and back, source to window frame and
// back). Points are in pixels as doubles.
//
//   composition = position + R(rotation) * S(scale) * (layer - anchor)
//   frame       = origin + zoom * source
//
// R turns clockwise on screen (y points down); the source of a frame is the
// composition in a composition window and the layer in a layer window. Layer
// points are full-resolution layer pixels, as parameter values are in
// custom-UI events: the downsampling of renders does not move anything on
// screen.
#pragma once

#include <optional>

namespace lumora::host {

struct Point2 {
    double x = 0;
    double y = 0;
};

// The layer's transform in its composition.
struct LayerPlacement {
    Point2 position;      // composition pixels: where the anchor lands
    Point2 anchor;        // layer pixels
    Point2 scale{1, 1};   // factors, 1 = 100 %; 0 flattens the layer
    double rotation = 0;  // degrees, clockwise on screen
};

// A layer of w x h centred in a composition of cw x ch at 100 %.
LayerPlacement centredPlacement(double w, double h, double cw, double ch);

Point2 layerToComp(const LayerPlacement& p, Point2 layer);
// None when the placement cannot be inverted (a zero scale).
std::optional<Point2> compToLayer(const LayerPlacement& p, Point2 comp);

// How a window shows its source: `zoom` window pixels per source pixel,
// the source's origin at `origin` in the window. The zoom is above 0.
struct WindowView {
    double zoom = 1;
    Point2 origin;
};

Point2 sourceToFrame(const WindowView& v, Point2 source);
Point2 frameToSource(const WindowView& v, Point2 frame);

}  // namespace lumora::host
