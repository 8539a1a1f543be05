// The composition model behind the custom-UI conversions: worked points and
// round trips.
#include "lumora_host/composition.h"

#include <gtest/gtest.h>

namespace {

using namespace lumora::host;

// Worked points are computed in double, so a tight absolute tolerance is enough.
constexpr double kTol = 1e-9;

void expectNear(Point2 a, Point2 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, kTol) << what;
    EXPECT_NEAR(a.y, b.y, kTol) << what;
}

TEST(Composition, LayerToCompositionWorkedPoints) {
    struct Case {
        const char* what;
        LayerPlacement p;
        Point2 layer, comp;
    };
    LayerPlacement moved;
    moved.position = {110, 20};
    moved.anchor = {10, 0};
    LayerPlacement scaled = moved;
    scaled.scale = {2, 0.5};
    LayerPlacement turned = moved;
    turned.rotation = 90;  // clockwise on screen: +x goes to +y
    LayerPlacement all = scaled;
    all.rotation = -30;
    // Traced for the scaled case: layer (13,4) minus anchor (10,0) is (3,4), scaled by (2,0.5) to
    // (6,2), plus position (110,20) gives (116,22). The quarter turn maps the offset (3,4) to
    // (-4,3), giving (106,23). centredPlacement puts the 100x50 layer's centre (50,25) on the
    // 300x200 composition's centre (150,100).
    const Case cases[] = {
        {"identity", LayerPlacement{}, {3, 4}, {3, 4}},
        {"translation", moved, {13, 4}, {113, 24}},
        {"scale about the anchor", scaled, {13, 4}, {116, 22}},
        {"quarter turn", turned, {13, 4}, {106, 23}},
        {"centred", centredPlacement(100, 50, 300, 200), {50, 25}, {150, 100}},
        {"all together",
         all,
         {13, 4},
         {110 + 6 * 0.8660254037844387 + 2 * 0.5, 20 - 6 * 0.5 + 2 * 0.8660254037844387}},
    };
    for (const Case& c : cases) expectNear(layerToComp(c.p, c.layer), c.comp, c.what);
}

TEST(Composition, EveryConversionAndItsInverseRoundTrip) {
    LayerPlacement p;
    p.position = {960.5, 540.25};
    p.anchor = {-12, 700};
    p.scale = {-0.75, 3.5};  // a mirrored layer still inverts
    p.rotation = 217.5;
    // Zoom 0.3333 and origin (-41,17.5): sourceToFrame scales by the zoom and then adds the
    // origin, as the last check shows with (3,6).
    WindowView v{0.3333, {-41, 17.5}};
    const Point2 points[] = {{0, 0}, {1919, 1079}, {-5000.25, 3.5}, {1e4, -1e4}};
    for (Point2 pt : points) {
        // compToLayer answers an optional because a layer with a zero scale has no inverse; this
        // scale is nonzero, so a value must come back.
        std::optional<Point2> back = compToLayer(p, layerToComp(p, pt));
        ASSERT_TRUE(back.has_value());
        // The tolerance is looser than kTol because points reach 1e4 and pass through two
        // conversions.
        EXPECT_NEAR(back->x, pt.x, 1e-7);
        EXPECT_NEAR(back->y, pt.y, 1e-7);
        Point2 const f = frameToSource(v, sourceToFrame(v, pt));
        EXPECT_NEAR(f.x, pt.x, 1e-7);
        EXPECT_NEAR(f.y, pt.y, 1e-7);
    }
    expectNear(sourceToFrame(v, {3, 6}), {-41 + 0.9999, 17.5 + 1.9998}, "zoom and origin");
}

TEST(Composition, AFlattenedLayerHasNoInverse) {
    LayerPlacement p;
    p.scale = {0, 1};
    EXPECT_FALSE(compToLayer(p, {1, 1}).has_value());
    p.scale = {1, 0};
    EXPECT_FALSE(compToLayer(p, {1, 1}).has_value());
    // Forward, every layer point lands on one line.
    EXPECT_NEAR(layerToComp(p, {5, 9}).y, layerToComp(p, {5, -9}).y, kTol);
}

}  // namespace
