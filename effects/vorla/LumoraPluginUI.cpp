// The smear effect's on-screen handles: the linear band (start edge, sides,
// Length and Vorla lines, direction) or the radial rings (start circle,
// Length and Vorla rings, sector edges, direction), drawn in the composition
// and layer windows and dragged there. Drawing, hit regions and the event
// plumbing are the stretch effect's (lumora_handles).
#include "LumoraParams.h"
#include "LumoraPlugin.h"

#include "handles/Drawing.h"
#include "handles/HitTests.h"
#include "lumora/custom_ui/fixed_point.h"
#include "lumora/utility/math.h"

namespace UI {

namespace {

using namespace Filter;
using Lumora::fromFixed;

// Handle ids, stored as the drag id while dragging. 0 (L_NONE or R_NONE) means no hit, which click
// tests with id == 0. Each shape has its own numbering, and the Shape popup picks which set
// applies.
enum LinearHandle { L_NONE, L_WIDTH_PLUS, L_WIDTH_MINUS, L_LENGTH, L_CENTER, L_VORLA, L_DIRECTION };
enum RadialHandle { R_NONE, R_START_RADIUS, R_CENTRAL_ANGLE, R_LENGTH, R_VORLA, R_DIRECTION };

// Whole Area's band width as a fraction of the layer diagonal.
constexpr double QUARTER_DIAGONAL = 0.25;
// Length of the radial direction ray and of the sector edges, as a fraction of the diagonal.
constexpr double HALF_DIAGONAL = 0.5;
// Converts Central Angle's 0 to 100 percent into a fraction of π.
constexpr double PERCENT = 100.0;

// Figure is rebuilt from the current parameters on every draw, click and drag event. Hit tests and
// drags therefore always match what was last drawn from those values.
struct Figure {
    PF_ANSICallbacks const& m;
    bool wholeArea, infiniteLength, infiniteVorla, inward;
    Vec c;
    double theta;
    Vec d, n;
    double diag;
    double w, length, vorla;
    Vec pp, pm;
    double r0, a, lengthRing;

    Figure(PF_InData* in_data, PF_ParamDef** params) : m(in_data->utils->ansi) {
        wholeArea = params[WHOLE_AREA]->u.bd.value != 0;
        infiniteLength = params[INFINITE_LENGTH]->u.bd.value != 0;
        infiniteVorla = params[INFINITE_VORLA]->u.bd.value != 0;
        inward = params[RADIAL_DIRECTION]->u.pd.value == RADIAL_DIRECTION_INWARD;
        // The angle parameter is fixed point in degrees. theta is in radians.
        theta = fromFixed(params[DIRECTION]->u.ad.value) * Lumora::DEG_TO_RAD;
        d = direction(m, theta);
        n = normal(m, theta);
        // Diagonal of the layer, used as a reach long enough to cross it.
        diag = m.sqrt(double(in_data->width) * in_data->width + double(in_data->height) * in_data->height);
        length = params[LENGTH]->u.sd.value;
        vorla = params[VORLA]->u.sd.value;
        // With Whole Area the width is a quarter of the diagonal. For example, 1920 x 1080 gives a
        // diagonal of about 2202.9 and a width of about 550.7.
        w = wholeArea ? diag * QUARTER_DIAGONAL : params[WIDTH]->u.fs_d.value;
        r0 = wholeArea ? 0 : params[START_RADIUS]->u.fs_d.value;
        // 100% gives a = π, so the sector edges at θ ± a meet behind the centre. 50% gives π/2.
        a = params[CENTRAL_ANGLE]->u.fs_d.value / PERCENT * Lumora::PI;
        // Inward rings shrink and stop at 0. With r0 = 100 and length = 500, the ring is 0 inward
        // and 600 outward.
        lengthRing = inward ? (r0 - length > 0 ? r0 - length : 0) : r0 + length;
        center = {fromFixed(params[CENTER]->u.td.x_value), fromFixed(params[CENTER]->u.td.y_value)};
        // Linear handles centre on the layer middle with Whole Area. The radial figure keeps using
        // center.
        c = wholeArea ? Vec{in_data->width / 2.0, in_data->height / 2.0} : center;
        // pp and pm are the band's two side points, each w/2 from c along the normal.
        pp = c + n * (w / 2);
        pm = c - n * (w / 2);
    }
    Vec center;  // "Center" itself: the radial figure's centre also with Whole Area
    // Direction of one sector edge; sign -1 and +1 give the two edges.
    Vec sector(double sign) const { return direction(m, theta + sign * a); }
    // The line across the band at distance t along the direction.
    std::vector<Vec> across(double t) const { return {pm + d * t, pp + d * t}; }
};

}  // namespace

// Draws the band's two sides out to the diagonal along d, and its start edge from pm to pp. Pen B
// marks Whole Area. The Length line is skipped with Whole Area or Infinite Length. The green Vorla
// line lies across the band at distance vorla from the start edge. The red ray from c is the
// direction handle.
PF_Err DrawLinearUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_LayerDef*,
                    PF_EventExtra* extra) {
    Figure const f(in_data, params);
    Canvas canvas(in_data, out_data, extra);
    Pen const band = f.wholeArea ? Pen::B : Pen::A;
    canvas.line(band, {f.pp, f.pp + f.d * f.diag});
    canvas.line(band, {f.pm, f.pm + f.d * f.diag});
    canvas.line(band, {f.pm, f.pp});
    if (!f.wholeArea && !f.infiniteLength) canvas.line(Pen::A, f.across(f.length));
    if (!f.infiniteVorla) canvas.line(Pen::GREEN, f.across(f.vorla));
    canvas.line(Pen::RED, {f.c, f.c + f.d * f.diag});
    return canvas.finish();
}

// Centred on Center even with Whole Area, where r0 is 0, so the Vorla ring then has radius vorla.
PF_Err DrawRadialUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_LayerDef*,
                    PF_EventExtra* extra) {
    Figure const f(in_data, params);
    Canvas canvas(in_data, out_data, extra);
    Vec const c = f.center;
    if (!f.wholeArea) {
        canvas.circle(Pen::A, c, f.r0);
        for (double sign : {-1.0, 1.0})
            canvas.line(Pen::A, {c, c + f.sector(sign) * (f.diag * HALF_DIAGONAL)});
        if (!f.infiniteLength) canvas.circle(Pen::A, c, f.lengthRing);
    }
    if (!f.infiniteVorla) canvas.circle(Pen::GREEN, c, f.r0 + f.vorla);
    if (!f.wholeArea) canvas.line(Pen::RED, {c, c + f.d * (f.diag * HALF_DIAGONAL)});
    return canvas.finish();
}

namespace {

// Tests run in priority order, so overlapping handles go to the first: Vorla, Length, the two
// sides, then the axis. v is the hit tolerance in layer pixels.
int hitLinear(Figure const& f, Vec mouse, double v) {
    if (!f.infiniteVorla && nearSegment(mouse, f.pm + f.d * f.vorla, f.n, f.w, v)) return L_VORLA;
    if (!f.wholeArea) {
        if (!f.infiniteLength && nearSegment(mouse, f.pm + f.d * f.length, f.n, f.w, v)) return L_LENGTH;
        if (nearSegment(mouse, f.pp, f.d, f.diag, v)) return L_WIDTH_PLUS;
        if (nearSegment(mouse, f.pm, f.d, f.diag, v)) return L_WIDTH_MINUS;
    }
    // t is the mouse's distance along d from c. Only the stretch from 0 to the diagonal ahead of c
    // counts for the last two handles.
    double const t = (mouse - f.c).dot(f.d);
    if (t >= 0 && t <= f.diag) {
        double const off = f.m.fabs((mouse - f.c).dot(f.n));
        // Within v of the axis the drag turns the direction. Elsewhere inside the half width it
        // moves the centre.
        if (off <= v) return L_DIRECTION;
        if (!f.wholeArea && off <= f.w / 2) return L_CENTER;
    }
    return L_NONE;
}

// All rings are tested by distance from Center. With Whole Area only the Vorla ring can be hit.
int hitRadial(Figure const& f, Vec mouse, double v) {
    double const dist = length(f.m, mouse - f.center);
    if (!f.infiniteVorla && nearCircle(dist, f.r0 + f.vorla, v)) return R_VORLA;
    if (f.wholeArea) return R_NONE;
    if (!f.infiniteLength && nearCircle(dist, f.lengthRing, v)) return R_LENGTH;
    if (nearCircle(dist, f.r0, v)) return R_START_RADIUS;
    double const reach = f.diag * HALF_DIAGONAL;
    if (nearSegment(mouse, f.center, f.d, reach, v)) return R_DIRECTION;
    for (double sign : {-1.0, 1.0}) {
        if (nearSegment(mouse, f.center, f.sector(sign), reach, v)) return R_CENTRAL_ANGLE;
    }
    return R_NONE;
}

template <int (*Hit)(Figure const&, Vec, double)>
bool click(PF_InData* in_data, PF_OutData*, PF_ParamDef** params, FrameFunc convert, PF_EventExtra* extra) {
    Figure const f(in_data, params);
    Vec const mouse = mouseInLayer(in_data, extra, convert);
    // The tolerance is HIT_PIXELS scaled by calculateScale for this window.
    double const v = HIT_PIXELS * calculateScale(in_data, extra, convert);
    int const id = Hit(f, mouse, v);
    // With no hit the click is not claimed and no drag starts.
    if (id == 0) return false;
    startDrag(extra, id, mouse);
    return true;
}

bool shift(PF_EventExtra const* extra) { return (extra->u.drag.modifiers & PF_Mod_SHIFT_KEY) != 0; }

// The mouse angle about centre is unwrapped against the current θ before it is stored. Shift is
// passed on to storedAngle.
void dragDirection(Figure const& f, PF_ParamDef** params, Vec mouse, Vec centre, PF_EventExtra const* extra) {
    double const alpha = angleFromMouse(f.m, mouse, centre);
    writeAngle(params[DIRECTION], storedAngle(f.m, unwrap(f.m, alpha, f.theta), shift(extra)));
}

// Whole pixels: int(t + 0.5) when t > 0, else 0.
void writePixels(PF_ParamDef* def, double t) { writeSlider(def, t > 0 ? t : 0); }

}  // namespace

bool DragLinearUI(PF_InData* in_data, PF_OutData*, PF_ParamDef** params, FrameFunc convert,
                  PF_EventExtra* extra) {
    Figure const f(in_data, params);
    Vec const mouse = mouseInLayer(in_data, extra, convert);
    // Distance along the direction from c, which Length and Vorla take directly.
    double const t = (mouse - f.c).dot(f.d);
    int const id = dragId(extra);
    switch (id) {
        case L_WIDTH_PLUS:
        case L_WIDTH_MINUS: {
            // Width is twice the signed offset across the band. With the plus side grabbed and the
            // mouse 80 px along n, w = 160. Past the centre line w turns negative. The drag id
            // then switches to the other side, so further moves keep working, and the absolute
            // width is written.
            double const w = (id == L_WIDTH_PLUS ? 2.0 : -2.0) * (mouse - f.c).dot(f.n);
            if (w < 0) extra->u.drag.continue_refcon[0] = id == L_WIDTH_PLUS ? L_WIDTH_MINUS : L_WIDTH_PLUS;
            writeFloat(params[WIDTH], f.m.fabs(w));
            break;
        }
        case L_LENGTH: writePixels(params[LENGTH], t); break;
        // Adds the mouse movement since the last event to Center itself. This holds even with
        // Whole Area, where c is the layer middle.
        case L_CENTER: writePoint(params[CENTER], f.center + (mouse - lastMouse(extra))); break;
        case L_VORLA: writePixels(params[VORLA], t); break;
        case L_DIRECTION: dragDirection(f, params, mouse, f.c, extra); break;
        default: break;
    }
    endDragEvent(extra, mouse);
    return true;
}

bool DragRadialUI(PF_InData* in_data, PF_OutData*, PF_ParamDef** params, FrameFunc convert,
                  PF_EventExtra* extra) {
    Figure const f(in_data, params);
    Vec const mouse = mouseInLayer(in_data, extra, convert);
    double const dist = length(f.m, mouse - f.center);
    switch (dragId(extra)) {
        case R_START_RADIUS: writeFloat(params[START_RADIUS], dist); break;
        case R_CENTRAL_ANGLE: {
            // Angle of the mouse measured from θ, brought into 0 to 2π.
            double b = f.m.fmod(angleFromMouse(f.m, mouse, f.center) - f.theta, Lumora::TWO_PI);
            if (b < 0) b += Lumora::TWO_PI;
            writeFloat(params[CENTRAL_ANGLE],
                       (b > Lumora::PI ? Lumora::TWO_PI - b : b) * PERCENT / Lumora::PI);
            break;
        }
        // Measured from the start circle, toward the centre when inward. With r0 = 100 and the
        // mouse 40 from Center, inward Length is 60.
        case R_LENGTH: writePixels(params[LENGTH], f.inward ? f.r0 - dist : dist - f.r0); break;
        case R_VORLA: writePixels(params[VORLA], dist - f.r0); break;
        case R_DIRECTION: dragDirection(f, params, mouse, f.center, extra); break;
        default: break;
    }
    endDragEvent(extra, mouse);
    return true;
}

bool ClickLinearUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, FrameFunc convert,
                   PF_EventExtra* extra) {
    return click<hitLinear>(in_data, out_data, params, convert, extra);
}

bool ClickRadialUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, FrameFunc convert,
                   PF_EventExtra* extra) {
    return click<hitRadial>(in_data, out_data, params, convert, extra);
}

namespace {

// Draw, click and drag functions for each shape, picked together by shapeOf.
ShapeUI const LINEAR{DrawLinearUI, ClickLinearUI, DragLinearUI};
ShapeUI const RADIAL{DrawRadialUI, ClickRadialUI, DragRadialUI};

// Values other than the two shapes give nullptr.
ShapeUI const* shapeOf(PF_ParamDef** params) {
    switch (params[SHAPE]->u.pd.value) {
        case SHAPE_LINEAR: return &LINEAR;
        case SHAPE_RADIAL: return &RADIAL;
        default: return nullptr;
    }
}

}  // namespace

// shapeOf is called for the event's current parameters, so a Shape change applies from the next
// event.
PF_Err HandleEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                   PF_EventExtra* extra) {
    return dispatchEvent(in_data, out_data, params, output, extra, shapeOf);
}

}  // namespace UI
