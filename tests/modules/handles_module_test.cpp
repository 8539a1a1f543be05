// The stretch and smear modules' on-screen handles through our host: what
// they draw (from the recorded Drawbot calls), which handle a click takes in
// which order, what drags write, and the degenerate figures.
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "lumora_host/overlay.h"
#include "support/host_fixture.h"
#include "stretch/LumoraParams.h"
#include "vorla/LumoraParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace lumora::host;

namespace {

// A layer of 1000 x 600: "Center" defaults to (500, 300); the diagonal is
// sqrt(1000^2 + 600^2).
constexpr A_long kWidth = 1000;
constexpr A_long kHeight = 600;
double const kDiag = std::sqrt(double(kWidth) * kWidth + double(kHeight) * kHeight);
// Drawbot takes floats: one float step of a coordinate near 1000.
constexpr double kTol = 1e-3;

struct Point {
    double x, y;
};

// One stroked path: the pen's colour and width and the path's points (the
// segments' numbers in pairs).
struct Stroke {
    DRAWBOT_ColorRGBA color;
    float width;
    std::string segments;
    std::vector<Point> points;
};

std::vector<Stroke> strokes(const Drawing& d) {
    std::vector<Stroke> out;
    for (const DrawOp& op : d.ops) {
        if (op.kind != DrawOp::Kind::StrokePath) continue;
        const DrawObject& pen = d.objects.at(static_cast<std::size_t>(op.object - 1));
        const DrawObject& path = d.objects.at(static_cast<std::size_t>(op.secondObject - 1));
        Stroke s{pen.color, pen.size, path.segments, {}};
        for (std::size_t i = 0; i + 1 < path.points.size(); i += 2) {
            s.points.push_back({path.points[i], path.points[i + 1]});
        }
        out.push_back(s);
    }
    return out;
}

// The host's overlay theme colour and the pens made from it.
constexpr DRAWBOT_ColorRGBA kTheme{1.0f, 1.0f, 0.6f, 1.0f};
constexpr DRAWBOT_ColorRGBA kHalf{1.0f, 1.0f, 0.6f, 0.5f};
constexpr DRAWBOT_ColorRGBA kFaint{1.0f, 1.0f, 0.6f, 0.2f};
constexpr DRAWBOT_ColorRGBA kRed{1, 0, 0, 1};
constexpr DRAWBOT_ColorRGBA kGreen{0, 1, 0, 1};

void expectColor(const DRAWBOT_ColorRGBA& a, const DRAWBOT_ColorRGBA& b, const std::string& what) {
    EXPECT_FLOAT_EQ(a.red, b.red) << what;
    EXPECT_FLOAT_EQ(a.green, b.green) << what;
    EXPECT_FLOAT_EQ(a.blue, b.blue) << what;
    EXPECT_FLOAT_EQ(a.alpha, b.alpha) << what;
}

// A polyline stroke: its pen and points.
void expectLine(const Stroke& s, const DRAWBOT_ColorRGBA& color, float width,
                std::vector<Point> const& points, const std::string& what) {
    expectColor(s.color, color, what);
    EXPECT_FLOAT_EQ(s.width, width) << what;
    ASSERT_EQ(s.points.size(), points.size()) << what;
    EXPECT_EQ(s.segments, "M" + std::string(points.size() - 1, 'L')) << what;
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(s.points[i].x, points[i].x, kTol) << what << " point " << i;
        EXPECT_NEAR(s.points[i].y, points[i].y, kTol) << what << " point " << i;
    }
}

class Handles : public lumora::test::HostTest {
protected:
    void release() override { inst.reset(); }

    void make(const std::string& name) { inst = instance(name, LayerSpec{kWidth, kHeight}); }

    EventResult click(A_long h, A_long v, PF_WindowType w = PF_Window_COMP) {
        Click c;
        c.point = {h, v};
        return inst->click(w, c);
    }
    // The handle a click at (h, v) takes: its id, 0 for none.
    int hit(A_long h, A_long v) {
        EventResult r = click(h, v);
        EXPECT_EQ(r.err, PF_Err_NONE);
        bool const handled = (r.extra.evt_out_flags & PF_EO_HANDLED_EVENT) != 0;
        EXPECT_EQ(handled, r.extra.u.do_click.send_drag != 0);
        return handled ? static_cast<int>(r.extra.u.do_click.continue_refcon[0]) : 0;
    }
    Drawing draw(PF_WindowType w = PF_Window_COMP) {
        EventResult r = inst->drawOverlay(w);
        EXPECT_EQ(r.err, PF_Err_NONE);
        EXPECT_NE(r.extra.evt_out_flags & PF_EO_HANDLED_EVENT, 0);
        EXPECT_EQ(r.drawing.liveObjects(), 0);  // every pen and path released
        return r.drawing;
    }
    double floatValue(int index) { return inst->valueAt(index, inst->time()).u.fs_d.value; }
    A_long sliderValue(int index) { return inst->valueAt(index, inst->time()).u.sd.value; }
    double angleValue(int index) { return inst->valueAt(index, inst->time()).u.ad.value / 65536.0; }
    Point pointValue(int index) {
        PF_ParamDef const d = inst->valueAt(index, inst->time());
        return {d.u.td.x_value / 65536.0, d.u.td.y_value / 65536.0};
    }

    std::unique_ptr<EffectInstance> inst;
};

// ---- stretch ------------------------------------------------------------------------------

class StretchHandles : public Handles {
protected:
    void SetUp() override { make("LumoraStretch"); }
};

// Defaults: Center (500, 300), Direction 90 (D = (1, 0), N = (0, 1)), Edge
// Angle 90 relative (E = (0, -1), s = -1), Width 200, Length 500.
TEST_F(StretchHandles, TheLinearFigureIsDrawnInOrderWithItsPens) {
    std::vector<Stroke> const s = strokes(draw());
    ASSERT_EQ(s.size(), 6u);
    expectLine(s[0], kTheme, 2.5f, {{1000, 200}, {1000, 300}, {1000, 400}}, "far end Q-, End, Q+");
    expectLine(s[1], kTheme, 2.5f, {{500, 400}, {1000, 400}}, "side P+ Q+");
    expectLine(s[2], kTheme, 2.5f, {{500, 200}, {1000, 200}}, "side P- Q-");
    expectLine(s[3], kTheme, 2.5f, {{500, 200}, {500, 400}}, "start edge P- P+");
    expectLine(s[4], kGreen, 2.5f, {{500, 300}, {500, 300 - kDiag / 4}}, "edge angle");
    expectLine(s[5], kRed, 2.5f, {{500, 300}, {500 + kDiag, 300}}, "direction");
}

TEST_F(StretchHandles, BackSidesInfiniteSizesAndTheLayerWindowsZoom) {
    using namespace Stretcher;
    inst->setPopup(LINEAR_DIRECTION, LINEAR_DIRECTION_BOTH);
    std::vector<Stroke> s = strokes(draw());
    ASSERT_EQ(s.size(), 9u);
    expectLine(s[0], kFaint, 2.0f, {{500, 400}, {0, 400}}, "back P+");
    expectLine(s[1], kFaint, 2.0f, {{500, 200}, {0, 200}}, "back P-");
    expectLine(s[2], kFaint, 2.0f, {{0, 200}, {0, 400}}, "back far edge");

    inst->setPopup(LINEAR_DIRECTION, LINEAR_DIRECTION_NORMAL);
    inst->setCheckbox(INFINITE_WIDTH, true);
    inst->setCheckbox(INFINITE_LENGTH, true);
    s = strokes(draw());
    ASSERT_EQ(s.size(), 5u);  // no far end
    double const half = kDiag / 8;
    expectLine(s[0], kHalf, 2.5f, {{500, 300 + half}, {500 + kDiag, 300 + half}}, "infinite side P+");
    expectLine(s[2], kTheme, 2.5f, {{500, 300 - half}, {500, 300 + half}}, "start edge");

    // The layer window at zoom 2 with its origin moved: every point follows.
    inst->setView(PF_Window_LAYER, WindowView{2, {10, -4}});
    s = strokes(draw(PF_Window_LAYER));
    ASSERT_EQ(s.size(), 5u);
    expectLine(s[2], kTheme, 2.5f, {{1010, 596 - 2 * half}, {1010, 596 + 2 * half}}, "zoomed start edge");
}

TEST_F(StretchHandles, TheRadialFigureIsDrawnWithBezierCircles) {
    inst->setPopup(Stretcher::SHAPE, Stretcher::SHAPE_RADIAL);
    std::vector<Stroke> const s = strokes(draw());
    ASSERT_EQ(s.size(), 5u);
    double const k = 4 * 0.41421356237309515 / 3;
    // Outer circle first (r0 + Length = 800), then the start circle (300).
    for (auto [i, r] : {std::pair{0, 800.0}, std::pair{1, 300.0}}) {
        EXPECT_EQ(s[i].segments, "MCCCC");
        ASSERT_EQ(s[i].points.size(), 13u);
        EXPECT_NEAR(s[i].points[0].x, 500 + r, kTol);  // angle 0
        EXPECT_NEAR(s[i].points[0].y, 300, kTol);
        EXPECT_NEAR(s[i].points[1].x, 500 + r, kTol);  // outgoing control: P - k (sin, -cos)
        EXPECT_NEAR(s[i].points[1].y, 300 + k * r, kTol);
        EXPECT_NEAR(s[i].points[3].x, 500, kTol);  // angle pi/2
        EXPECT_NEAR(s[i].points[3].y, 300 + r, kTol);
        EXPECT_NEAR(s[i].points[12].x, 500 + r, kTol);  // closed on the first point
        expectColor(s[i].color, kTheme, "circle");
    }
    // Central Angle 100: both sector edges on the opposite of the direction.
    expectLine(s[2], kTheme, 2.5f, {{500, 300}, {500 - kDiag / 2, 300}}, "sector edge");
    expectLine(s[3], kTheme, 2.5f, {{500, 300}, {500 - kDiag / 2, 300}}, "sector edge");
    expectLine(s[4], kRed, 2.5f, {{500, 300}, {500 + kDiag / 2, 300}}, "direction");
}

TEST_F(StretchHandles, AnEdgeAlongTheDirectionDrawsAndTakesNothing) {
    for (double edge : {0.0, 180.0}) {
        inst->setAngle(Stretcher::EDGE_ANGLE, edge);
        EXPECT_TRUE(strokes(draw()).empty()) << edge;
        EXPECT_EQ(hit(500, 300), 0) << edge;
        EXPECT_EQ(hit(1000, 300), 0) << edge;
    }
    inst->setCheckbox(Stretcher::ABSOLUTE_EDGE_ANGLE, true);
    inst->setAngle(Stretcher::EDGE_ANGLE, 270);  // opposite to Direction 90
    EXPECT_TRUE(strokes(draw()).empty());
}

TEST_F(StretchHandles, ClicksTakeTheFirstHandleInOrder) {
    struct Case {
        const char* what;
        A_long h, v;
        int id;
    };
    Case const cases[] = {
        {"far corner Q+", 1000, 400, 3},
        {"near the far corner", 1003, 403, 3},
        {"far edge", 1000, 330, 5},
        {"side +N", 750, 400, 1},
        {"near side +N", 750, 404, 1},
        {"just beyond the side", 750, 406, 0},
        {"side -N", 750, 198, 2},
        {"edge-angle handle", 500, 100, 6},
        {"direction beyond the far end", 1100, 302, 7},
        {"inside the figure", 600, 350, 4},
        {"the centre: the edge-angle handle first", 500, 300, 6},
        {"outside", 300, 500, 0},
    };
    for (Case const& c : cases) EXPECT_EQ(hit(c.h, c.v), c.id) << c.what;

    // Direction 0 makes the side exact (D = (0, -1), P+ = (600, 300)): a
    // distance of exactly five window pixels still hits.
    inst->setAngle(Stretcher::DIRECTION, 0);
    EXPECT_EQ(hit(605, 100), 1);
    EXPECT_EQ(hit(606, 100), 0);
}

// Width 0 puts both far corners on End: the far edge has no direction, and
// is hit near End only instead of everywhere.
TEST_F(StretchHandles, AZeroWidthFarEdgeIsHitNearItsEndOnly) {
    inst->setFloat(Stretcher::WIDTH, 0);
    EXPECT_EQ(hit(1002, 300), 3);
    inst->setCheckbox(Stretcher::INFINITE_WIDTH, false);
    EXPECT_EQ(hit(300, 500), 0);
    EXPECT_EQ(hit(20, 20), 0);
    inst->setView(PF_Window_LAYER, WindowView{1, {}});
    Click c;
    c.point = {700, 580};
    EXPECT_EQ(inst->click(PF_Window_LAYER, c).extra.evt_out_flags & PF_EO_HANDLED_EVENT, 0);
}

TEST_F(StretchHandles, RadialClicksTakeTheFirstHandleInOrder) {
    inst->setPopup(Stretcher::SHAPE, Stretcher::SHAPE_RADIAL);
    struct Case {
        const char* what;
        A_long h, v;
        int id;
    };
    Case const cases[] = {
        {"outer circle", 500, 300 + 800, 4}, {"start circle", 500, 300 - 300, 1},
        {"direction", 500 + 400, 300, 5},    {"sector edge", 500 - 100, 300, 3},
        {"ring", 500, 300 + 500, 2},         {"inside the start circle", 500, 300 + 100, 0},
    };
    for (Case const& c : cases) EXPECT_EQ(hit(c.h, c.v), c.id) << c.what;
    inst->setCheckbox(Stretcher::INFINITE_LENGTH, true);
    EXPECT_EQ(hit(500, 300 + 800), 2) << "no outer circle: the ring reaches everything beyond r0";
}

TEST_F(StretchHandles, DragsWriteTheirControls) {
    using namespace Stretcher;
    // Width from the +N side; across the centre the id swaps and the width
    // stays positive.
    ASSERT_EQ(hit(750, 400), 1);
    inst->drag({750, 450});
    EXPECT_DOUBLE_EQ(floatValue(WIDTH), 300);
    EventResult r = inst->drag({750, 250});
    EXPECT_DOUBLE_EQ(floatValue(WIDTH), 100);
    EXPECT_EQ(r.extra.u.drag.continue_refcon[0], 2);
    r = inst->drag({750, 150}, PF_Mod_NONE, true);
    EXPECT_DOUBLE_EQ(floatValue(WIDTH), 300);
    EXPECT_EQ(r.extra.u.drag.continue_refcon[0], 0);  // the last event clears the drag
    EXPECT_EQ(r.extra.u.drag.send_drag, 0);
    EXPECT_EQ(r.changed, std::vector<int>{WIDTH});

    // The far corner: Length to the far edge's line, Width from the mouse.
    inst->setFloat(WIDTH, 200);
    ASSERT_EQ(hit(1000, 400), 3);
    inst->drag({1100, 450}, PF_Mod_NONE, true);
    EXPECT_DOUBLE_EQ(floatValue(LENGTH), 600);
    EXPECT_DOUBLE_EQ(floatValue(WIDTH), 300);

    // The centre moves by the mouse's steps.
    ASSERT_EQ(hit(600, 350), 4);
    inst->drag({610, 330});
    inst->drag({615, 335}, PF_Mod_NONE, true);
    EXPECT_DOUBLE_EQ(pointValue(CENTER).x, 515);
    EXPECT_DOUBLE_EQ(pointValue(CENTER).y, 285);
}

TEST_F(StretchHandles, DraggedAnglesKeepTheirTurnsAndSnapWithShift) {
    using namespace Stretcher;
    struct Case {
        const char* what;
        double direction;
        PF_Point to;
        PF_Modifiers mods;
        double stored;
    };
    // Mouse angles from the centre (500, 300): (600, 400) is 135 degrees.
    Case const cases[] = {
        {"plain", 90, {600, 400}, PF_Mod_NONE, 135},
        {"whole turns kept", 810, {600, 400}, PF_Mod_NONE, 855},
        {"snap 100 to 90", 90, {500 + 985, 300 + 174}, PF_Mod_SHIFT_KEY, 90},  // about 100 degrees
        {"snap 22.5 up to 45", 0, {500 + 383, 300 - 924}, PF_Mod_SHIFT_KEY, 45},
    };
    for (Case const& c : cases) {
        inst->setAngle(DIRECTION, c.direction);
        double const t = c.direction * 3.141592653589793 / 180;
        A_long const h = static_cast<A_long>(std::lround(500 + 200 * std::sin(t)));
        A_long const v = static_cast<A_long>(std::lround(300 - 200 * std::cos(t)));
        ASSERT_EQ(hit(h, v), 7) << c.what;
        inst->drag(c.to, c.mods, true);
        if (c.mods == PF_Mod_NONE) {
            double const mouse = std::atan2(c.to.h - 500.0, -(c.to.v - 300.0)) * 180 / 3.141592653589793;
            EXPECT_NEAR(angleValue(DIRECTION), mouse + (c.stored - 135), 1e-4) << c.what;
        } else {
            EXPECT_DOUBLE_EQ(angleValue(DIRECTION), c.stored) << c.what;
        }
    }
    // The edge-angle handle, relative: alpha + pi - theta.
    inst->setAngle(DIRECTION, 90);
    ASSERT_EQ(hit(500, 100), 6);
    inst->drag({600, 200}, PF_Mod_NONE, true);  // 45 degrees: 45 + 180 - 90
    EXPECT_NEAR(angleValue(EDGE_ANGLE), 135, 1e-4);
}

TEST_F(StretchHandles, RadialDrags) {
    using namespace Stretcher;
    inst->setPopup(SHAPE, SHAPE_RADIAL);
    ASSERT_EQ(hit(500, 0), 1);
    inst->drag({500, 650}, PF_Mod_NONE, true);
    EXPECT_DOUBLE_EQ(floatValue(START_RADIUS), 350);
    ASSERT_EQ(hit(500 - 100, 300), 3);
    inst->drag({600, 300}, PF_Mod_NONE, true);  // onto the direction
    EXPECT_DOUBLE_EQ(floatValue(CENTRAL_ANGLE), 0);
    ASSERT_EQ(hit(500, 300 + 850), 4);
    inst->drag({500, 300 + 100}, PF_Mod_NONE, true);  // inside the start circle
    EXPECT_DOUBLE_EQ(floatValue(LENGTH), 0);
}

TEST_F(StretchHandles, ADragBeyondTheRangeIsClampedByTheEffect) {
    using namespace Stretcher;
    // At zoom 1/100 a window pixel is 100 layer pixels: the far corner at
    // window (10, 4), then far down. Points stop at the 16.16 limit (32768
    // layer pixels), but twice that from the centre is a Width beyond 60000.
    inst->setView(PF_Window_LAYER, WindowView{0.01, {}});
    ASSERT_EQ(click(10, 4, PF_Window_LAYER).extra.u.do_click.continue_refcon[0], 3);
    host.probes().log().clear();
    inst->drag({10, 400}, PF_Mod_NONE, true);
    EXPECT_DOUBLE_EQ(floatValue(WIDTH), 60000);                       // its valid maximum
    EXPECT_EQ(host.probes().log().count("event_value_clamped"), 0u);  // the effect wrote it in range
}

TEST_F(StretchHandles, OtherWindowsAndEventsAreLeftAlone) {
    // A click the host already sends drags for is a drag at once.
    Click c;
    c.point = {1, 1};
    c.sendDrag = true;
    EventResult r = inst->click(PF_Window_COMP, c);
    EXPECT_EQ(r.extra.e_type, PF_Event_DRAG);
    EXPECT_NE(r.extra.evt_out_flags & PF_EO_HANDLED_EVENT, 0);
    EXPECT_TRUE(r.changed.empty());  // no handle id: nothing written
    // The cursor is the host's.
    r = inst->windowCursor(PF_Window_COMP, {500, 300});
    EXPECT_EQ(r.err, PF_Err_NONE);
    EXPECT_EQ(r.extra.u.adjust_cursor.set_cursor, PF_Cursor_NONE);
    EXPECT_EQ(r.extra.evt_out_flags & PF_EO_HANDLED_EVENT, 0);
}

TEST_F(StretchHandles, TheHitRadiusIsFiveWindowPixelsUnderAnyPlacement) {
    // The layer at 50 % in a composition of 2000 x 1200, moved: five window
    // pixels are ten layer pixels wherever the layer sits (the position of
    // the window point (1, 0) in the layer would be about -2500).
    CompositionSpec comp;
    comp.width = 2000;
    comp.height = 1200;
    comp.layer.position = {1500, 900};
    comp.layer.anchor = {500, 300};
    comp.layer.scale = {0.5, 0.5};
    inst->setComposition(comp);
    // Side +N at layer y = 400 is composition y = 950; layer x 750 is 1625.
    EXPECT_EQ(hit(1625, 950 + 4), 1);  // 8 layer pixels off
    EXPECT_EQ(hit(1625, 950 + 6), 0);  // 12
}

TEST_F(StretchHandles, ADrawingErrorEndsTheDrawingAndIsReturned) {
    host.probes().faults().fail("StrokePath", 2, PF_Err_OUT_OF_MEMORY);
    EventResult r = inst->drawOverlay(PF_Window_COMP);
    EXPECT_EQ(r.err, PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(strokes(r.drawing).size(), 1u);  // the first stroke only
    EXPECT_EQ(r.drawing.liveObjects(), 0);
}

TEST_F(StretchHandles, AFailingPathCallAddsNoFurtherPointAndStrokesNothing) {
    // The far end is the first line: its second point fails.
    host.probes().faults().fail("LineTo", 1, PF_Err_BAD_CALLBACK_PARAM);
    EventResult r = inst->drawOverlay(PF_Window_COMP);
    EXPECT_EQ(r.err, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(strokes(r.drawing).empty());
    ASSERT_FALSE(r.drawing.objects.empty());
    const DrawObject& path = r.drawing.objects.back();
    EXPECT_EQ(path.kind, DrawObject::Kind::Path);
    EXPECT_EQ(path.segments, "M");  // the third point was not added
    EXPECT_EQ(r.drawing.liveObjects(), 0);
    EXPECT_EQ(host.probes().liveAcquisitions(), 0);  // the suites went back
}

TEST_F(StretchHandles, AMissingSuiteIsTheDrawingsErrorAndEverythingGoesBack) {
    host.probes().hideSuite(kPFEffectCustomUIOverlayThemeSuite, kPFEffectCustomUIOverlayThemeSuiteVersion1);
    EventResult r = inst->drawOverlay(PF_Window_COMP);
    EXPECT_EQ(r.err, PF_Err_BAD_CALLBACK_PARAM);  // 516, thrown by the suite handler
    EXPECT_TRUE(r.drawing.ops.empty());
    EXPECT_EQ(r.drawing.liveObjects(), 0);
    EXPECT_EQ(host.probes().liveAcquisitions(), 0);
}

// ---- smear ---------------------------------------------------------------------------------

class VorlaHandles : public Handles {
protected:
    void SetUp() override { make("LumoraVorla"); }
};

TEST_F(VorlaHandles, TheLinearBandIsDrawnInOrder) {
    using namespace Filter;
    inst->setCheckbox(INFINITE_LENGTH, false);
    inst->setSlider(LENGTH, 300);
    inst->setSlider(VORLA, 120);
    std::vector<Stroke> const s = strokes(draw());
    ASSERT_EQ(s.size(), 6u);
    expectLine(s[0], kTheme, 2.5f, {{500, 400}, {500 + kDiag, 400}}, "side +N");
    expectLine(s[1], kTheme, 2.5f, {{500, 200}, {500 + kDiag, 200}}, "side -N");
    expectLine(s[2], kTheme, 2.5f, {{500, 200}, {500, 400}}, "start edge");
    expectLine(s[3], kTheme, 2.5f, {{800, 200}, {800, 400}}, "length line");
    expectLine(s[4], kGreen, 2.5f, {{620, 200}, {620, 400}}, "vorla line");
    expectLine(s[5], kRed, 2.5f, {{500, 300}, {500 + kDiag, 300}}, "direction");
}

TEST_F(VorlaHandles, WholeAreaCentresTheBandAndLeavesOnlyVorlaAndDirection) {
    using namespace Filter;
    inst->setPoint(CENTER, 100, 100);
    inst->setCheckbox(WHOLE_AREA, true);
    inst->setSlider(VORLA, 100);
    std::vector<Stroke> const s = strokes(draw());
    ASSERT_EQ(s.size(), 5u);
    double const half = kDiag / 8;
    expectLine(s[0], kHalf, 2.5f, {{500, 300 + half}, {500 + kDiag, 300 + half}}, "side on the layer centre");
    EXPECT_EQ(hit(600, 300 + 20), 5);                         // the Vorla line
    EXPECT_EQ(hit(900, 302), 6);                              // the direction
    EXPECT_EQ(hit(900, 300 + 40), 0);                         // inside the band: no centre handle
    EXPECT_EQ(hit(900, 300 + static_cast<A_long>(half)), 0);  // no sides

    inst->setPopup(SHAPE, SHAPE_RADIAL);
    std::vector<Stroke> const r = strokes(draw());
    ASSERT_EQ(r.size(), 1u);  // the Vorla ring around "Center", radius Vorla
    EXPECT_NEAR(r[0].points[0].x, 100 + 100, kTol);
    EXPECT_NEAR(r[0].points[0].y, 100, kTol);
    EXPECT_EQ(hit(200, 100), 4);
    EXPECT_EQ(hit(100, 100), 0);
}

TEST_F(VorlaHandles, LinearClicksInOrderAndDragsInWholePixels) {
    using namespace Filter;
    inst->setCheckbox(INFINITE_LENGTH, false);
    inst->setSlider(LENGTH, 200);
    inst->setSlider(VORLA, 200);
    EXPECT_EQ(hit(700, 250), 5) << "Vorla before Length on the same line";
    inst->drag({400, 250}, PF_Mod_NONE, true);  // behind the start edge
    EXPECT_EQ(sliderValue(VORLA), 0);
    EXPECT_EQ(hit(700, 250), 3);
    inst->drag({823, 250}, PF_Mod_NONE, true);
    EXPECT_EQ(sliderValue(LENGTH), 323);
    EXPECT_EQ(hit(900, 400), 1);
    EXPECT_EQ(hit(900, 200), 2);
    EXPECT_EQ(hit(900, 302), 6);
    EXPECT_EQ(hit(900, 350), 4);
    inst->drag({910, 340}, PF_Mod_NONE, true);
    EXPECT_DOUBLE_EQ(pointValue(CENTER).x, 510);
    EXPECT_DOUBLE_EQ(pointValue(CENTER).y, 290);
    EXPECT_EQ(hit(400, 300), 0) << "behind the start edge";
}

TEST_F(VorlaHandles, AnInwardLengthRingShrinksToTheCentre) {
    using namespace Filter;
    inst->setPopup(SHAPE, SHAPE_RADIAL);
    inst->setPopup(RADIAL_DIRECTION, RADIAL_DIRECTION_INWARD);
    inst->setCheckbox(INFINITE_LENGTH, false);
    inst->setCheckbox(INFINITE_VORLA, true);
    inst->setFloat(START_RADIUS, 100);
    inst->setSlider(LENGTH, 150);
    std::vector<Stroke> const s = strokes(draw());
    ASSERT_EQ(s.size(), 5u);                   // start circle, two sector edges, length ring, direction
    EXPECT_NEAR(s[3].points[0].x, 500, kTol);  // radius 0
    ASSERT_EQ(hit(500, 300), 3);
    inst->drag({540, 300}, PF_Mod_NONE, true);
    EXPECT_EQ(sliderValue(LENGTH), 60);
}

TEST_F(VorlaHandles, RadialClicksInOrder) {
    using namespace Filter;
    inst->setPopup(SHAPE, SHAPE_RADIAL);
    inst->setCheckbox(INFINITE_LENGTH, false);
    inst->setSlider(LENGTH, 200);  // outward: ring at 300
    inst->setSlider(VORLA, 200);   // ring at 300 too
    EXPECT_EQ(hit(500, 600), 4) << "Vorla before Length";
    inst->drag({500, 300 + 150}, PF_Mod_NONE, true);
    EXPECT_EQ(sliderValue(VORLA), 50);
    EXPECT_EQ(hit(500, 600), 3);
    EXPECT_EQ(hit(500, 400), 1);
    EXPECT_EQ(hit(750, 300), 5);
    EXPECT_EQ(hit(500 - 60, 300), 2);
    EXPECT_EQ(hit(500, 500), 0) << "the radial figure has no centre handle";
}

// The overlay pictures: the handles painted through Cairo over the layer.
TEST_F(StretchHandles, TheOverlayIsPaintedOverTheWindow) {
    Picture layer(kWidth, kHeight);
    for (std::size_t i = 0; i < layer.rgba.size(); i += 4) {
        layer.rgba[i] = layer.rgba[i + 1] = layer.rgba[i + 2] = 0;
        layer.rgba[i + 3] = 255;
    }
    inst->setView(PF_Window_LAYER, WindowView{0.5, {}});
    Picture window = windowPicture(*inst, PF_Window_LAYER, layer);
    ASSERT_EQ(window.width, 500);
    ASSERT_EQ(window.height, 300);
    paintDrawing(inst->drawOverlay(PF_Window_LAYER).drawing, window);
    // The red direction handle along y = 150 right of the centre; the
    // theme-coloured start edge along x = 250; black elsewhere.
    const std::uint8_t* red = window.pixel(400, 150);
    EXPECT_EQ(red[0], 255);
    EXPECT_EQ(red[1], 0);
    const std::uint8_t* edge = window.pixel(250, 180);
    EXPECT_GT(edge[0], 200);
    EXPECT_GT(edge[2], 80);
    EXPECT_LT(edge[2], 200);  // pale yellow
    const std::uint8_t* empty = window.pixel(100, 250);
    EXPECT_EQ(empty[0] + empty[1] + empty[2], 0);
    EXPECT_EQ(empty[3], 255);
}

}  // namespace
