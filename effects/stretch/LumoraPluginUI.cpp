// The stretch effect's on-screen handles: the linear figure (start edge,
// sides, far end, edge-angle and direction handles) or the radial one (start
// and outer circles, sector edges, direction), drawn in the composition and
// layer windows and dragged there.
#include "LumoraParams.h"
#include "LumoraPlugin.h"

#include "handles/Drawing.h"
#include "handles/HitTests.h"
#include "lumora/custom_ui/fixed_point.h"
#include "lumora/utility/math.h"

namespace UI {

namespace {

using namespace Stretcher;
using Lumora::fromFixed;

// Handle ids of the linear figure.
enum LinearHandle {
    // L_NONE must stay 0, because click treats a hit id of 0 as a miss.
    L_NONE,
    L_WIDTH_PLUS,
    L_WIDTH_MINUS,
    // Either far corner. Dragging it sets both length and width.
    L_CORNER,
    L_CENTER,
    L_FAR_EDGE,
    L_EDGE_ANGLE,
    L_DIRECTION
};
// Handle ids of the radial figure.
enum RadialHandle { R_NONE, R_START_RADIUS, R_CENTER, R_CENTRAL_ANGLE, R_LENGTH, R_DIRECTION };

// The edge-angle handle and an infinite width are a quarter of the diagonal
// long; the radial handles reach half of it.
constexpr double QUARTER_DIAGONAL = 0.25;
constexpr double HALF_DIAGONAL = 0.5;
// A Central Angle of 100 percent is a half-angle of π. For example, 50 gives a = π/2, so the
// sector edges lie at θ ± 90°.
constexpr double PERCENT = 100.0;

// What every overlay function reads from the parameters.
struct Figure {
    // The host's ANSI callbacks, which supply sqrt, fabs and fmod for all the geometry here.
    PF_ANSICallbacks const& m;
    Vec c;
    double theta;
    Vec d, n;
    double diag;
    // linear
    bool infiniteLength, infiniteWidth;
    // Infinite width or length falls back to a quarter of the diagonal or the whole diagonal, so
    // the figure stays drawable.
    double w, l;
    Vec e;
    // The dot product of the normal and the edge direction. It nears 0 as the start edge turns
    // parallel to the direction.
    double s;
    Lines lines;
    // radial
    double r0, length, a;

    // Reads every control whatever the shape, so linear and radial functions can share one
    // constructor.
    Figure(PF_InData* in_data, PF_ParamDef** params) : m(in_data->utils->ansi) {
        c = {fromFixed(params[CENTER]->u.td.x_value), fromFixed(params[CENTER]->u.td.y_value)};
        theta = fromFixed(params[DIRECTION]->u.ad.value) * Lumora::DEG_TO_RAD;
        d = direction(m, theta);
        n = normal(m, theta);
        diag = m.sqrt(double(in_data->width) * in_data->width + double(in_data->height) * in_data->height);
        infiniteLength = params[INFINITE_LENGTH]->u.bd.value != 0;
        infiniteWidth = params[INFINITE_WIDTH]->u.bd.value != 0;
        w = infiniteWidth ? diag * QUARTER_DIAGONAL : params[WIDTH]->u.fs_d.value;
        l = infiniteLength ? diag : params[LENGTH]->u.fs_d.value;
        double const edge = fromFixed(params[EDGE_ANGLE]->u.ad.value) * Lumora::DEG_TO_RAD;
        // A relative edge angle is measured from the reversed direction. With the defaults (edge
        // 90°, direction 90°), eAngle = 90 + 90 - 180 = 0°, which is perpendicular to d, so |s| =
        // 1.
        double const eAngle = params[ABSOLUTE_EDGE_ANGLE]->u.bd.value ? edge : edge + theta - Lumora::PI;
        e = direction(m, eAngle);
        s = n.dot(e);
        // The lines stay unset when the figure is degenerate. Every reader of lines below checks
        // degenerate first.
        if (!degenerate()) lines = calculateLines(c, d, n, e, w, l, params[FIXED_END]->u.bd.value != 0);
        r0 = params[START_RADIUS]->u.fs_d.value;
        length = params[LENGTH]->u.fs_d.value;
        a = params[CENTRAL_ANGLE]->u.fs_d.value / PERCENT * Lumora::PI;
    }
    // Written as a negated greater-than, so a NaN slope also counts as degenerate.
    bool degenerate() const { return !(m.fabs(s) > DEGENERATE_SLOPE); }
    Vec sector(double sign) const { return direction(m, theta + sign * a); }
};

}  // namespace

// ---- drawing

PF_Err DrawLinearUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_LayerDef*,
                    PF_EventExtra* extra) {
    Figure const f(in_data, params);
    if (f.degenerate()) return PF_Err_NONE;
    Canvas canvas(in_data, out_data, extra);
    Vec const pp = f.lines[P_PLUS], qp = f.lines[Q_PLUS], pm = f.lines[P_MINUS], qm = f.lines[Q_MINUS];
    Pen const side = f.infiniteWidth ? Pen::B : Pen::C;
    A_long const linearDirection = params[LINEAR_DIRECTION]->u.pd.value;
    if (linearDirection == LINEAR_DIRECTION_INVERSE || linearDirection == LINEAR_DIRECTION_BOTH) {
        // Reflects each far corner through its start corner, giving a back side as long as the
        // front side, behind the start edge.
        Vec const bp = pp * 2.0 - qp, bm = pm * 2.0 - qm;
        canvas.line(side, {pp, bp});
        canvas.line(side, {pm, bm});
        if (!f.infiniteLength) canvas.line(Pen::C, {bm, bp});
    } else if (linearDirection == LINEAR_DIRECTION_MIRROR) {
        // With e a unit vector, 2(e·d)e - d reflects d across the edge line. When e is
        // perpendicular to d this gives -d, the same as Inverse.
        Vec const r = f.e * (2.0 * f.e.dot(f.d)) - f.d;  // D mirrored at the start edge
        // Each mirrored side keeps the length of its forward side.
        Vec const bp = pp + r * length(f.m, qp - pp), bm = pm + r * length(f.m, qm - pm);
        canvas.line(side, {pp, bp});
        canvas.line(side, {pm, bm});
        if (!f.infiniteLength) canvas.line(Pen::C, {bm, bp});
    }
    if (!f.infiniteLength) canvas.line(Pen::A, {qm, f.lines[END_POINT], qp});
    Pen const front = f.infiniteWidth ? Pen::B : Pen::A;
    canvas.line(front, {pp, qp});
    canvas.line(front, {pm, qm});
    canvas.line(Pen::A, {pm, pp});
    // The green edge-angle handle is a quarter of the diagonal long. The red direction handle
    // spans the whole diagonal.
    canvas.line(Pen::GREEN, {f.c, f.c + f.e * (f.diag * QUARTER_DIAGONAL)});
    canvas.line(Pen::RED, {f.c, f.c + f.d * f.diag});
    return canvas.finish();
}

PF_Err DrawRadialUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_LayerDef*,
                    PF_EventExtra* extra) {
    Figure const f(in_data, params);
    Canvas canvas(in_data, out_data, extra);
    // The outer circle is measured from the start circle, at a radius of r0 + length.
    if (!f.infiniteLength) canvas.circle(Pen::A, f.c, f.r0 + f.length);
    canvas.circle(Pen::A, f.c, f.r0);
    // The two sector edges lie at θ - a and θ + a.
    for (double sign : {-1.0, 1.0})
        canvas.line(Pen::A, {f.c, f.c + f.sector(sign) * (f.diag * HALF_DIAGONAL)});
    canvas.line(Pen::RED, {f.c, f.c + f.d * (f.diag * HALF_DIAGONAL)});
    return canvas.finish();
}

namespace {

// ---- clicks

int hitLinear(Figure const& f, Vec mouse, double v) {
    // Tests run in priority order and the first match wins, so the far corners beat the far edge,
    // which beats the sides, the handles and then the interior.
    if (f.degenerate()) return L_NONE;
    Vec const pp = f.lines[P_PLUS], qp = f.lines[Q_PLUS], pm = f.lines[P_MINUS], qm = f.lines[Q_MINUS];
    // Corners are hit only when both length and width are finite, because otherwise the sides end
    // at a fallback size.
    if (!f.infiniteLength && !f.infiniteWidth &&
        (length(f.m, mouse - qp) <= v || length(f.m, mouse - qm) <= v)) {
        return L_CORNER;
    }
    if (!f.infiniteLength && nearSegmentTo(f.m, mouse, qm, qp, v)) return L_FAR_EDGE;
    if (!f.infiniteWidth) {
        // Each side runs from its start corner along d, for the corner-to-corner distance
        // projected onto d.
        if (nearSegment(mouse, pp, f.d, (qp - pp).dot(f.d), v)) return L_WIDTH_PLUS;
        if (nearSegment(mouse, pm, f.d, (qm - pm).dot(f.d), v)) return L_WIDTH_MINUS;
    }
    if (nearSegment(mouse, f.c, f.e, f.diag * QUARTER_DIAGONAL, v)) return L_EDGE_ANGLE;
    if (nearSegment(mouse, f.c, f.d, f.diag, v)) return L_DIRECTION;
    if (insideQuad(mouse, pp, pm, qm, qp)) return L_CENTER;
    return L_NONE;
}

int hitRadial(Figure const& f, Vec mouse, double v) {
    double const dist = length(f.m, mouse - f.c);
    // The outer circle is tested before the start circle, so it wins where the two nearly meet.
    if (!f.infiniteLength && nearCircle(dist - f.r0, f.length, v)) return R_LENGTH;
    if (nearCircle(dist, f.r0, v)) return R_START_RADIUS;
    double const reach = f.diag * HALF_DIAGONAL;
    if (nearSegment(mouse, f.c, f.d, reach, v)) return R_DIRECTION;
    for (double sign : {-1.0, 1.0}) {
        if (nearSegment(mouse, f.c, f.sector(sign), reach, v)) return R_CENTRAL_ANGLE;
    }
    // A click inside the ring moves the centre. The sector edges do not limit this test.
    if (dist >= f.r0 && (f.infiniteLength || dist <= f.r0 + f.length)) return R_CENTER;
    return R_NONE;
}

template <int (*Hit)(Figure const&, Vec, double)>
bool click(PF_InData* in_data, PF_OutData*, PF_ParamDef** params, FrameFunc convert, PF_EventExtra* extra) {
    Figure const f(in_data, params);
    Vec const mouse = mouseInLayer(in_data, extra, convert);
    // The hit tolerance is HIT_PIXELS converted from screen pixels to layer units.
    double const v = HIT_PIXELS * calculateScale(in_data, extra, convert);
    int const id = Hit(f, mouse, v);
    if (id == 0) return false;
    // Stores the handle id and the mouse position for the drag events that follow.
    startDrag(extra, id, mouse);
    return true;
}

// ---- drags

bool shift(PF_EventExtra const* extra) { return (extra->u.drag.modifiers & PF_Mod_SHIFT_KEY) != 0; }

void dragAngle(Figure const& f, PF_ParamDef* def, double alpha, PF_EventExtra const* extra) {
    // Unwraps the angle near the current direction. The Shift key is passed on to storedAngle.
    writeAngle(def, storedAngle(f.m, unwrap(f.m, alpha, f.theta), shift(extra)));
}

void dragCenter(Figure const& f, PF_ParamDef** params, Vec mouse, PF_EventExtra const* extra) {
    // Moves by the mouse change since the last event, so the grab offset is kept.
    writePoint(params[CENTER], f.c + (mouse - lastMouse(extra)));
}

// Length to the far edge: the mouse moved onto the line through End along
// the far edge.
void dragLength(Figure const& f, PF_ParamDef** params, Vec mouse) {
    Vec const span = f.lines[Q_PLUS] - f.lines[Q_MINUS];
    double const extent = length(f.m, span);
    // A zero-width far edge leaves u at zero, and the mouse is then used as it is.
    Vec const u = extent <= TINY_LENGTH ? Vec{0, 0} : span * (1.0 / extent);
    // Removes the mouse's component along the far edge, so sliding the mouse parallel to that edge
    // leaves the length unchanged.
    Vec const onEdge = mouse - u * (mouse - f.lines[END_POINT]).dot(u);
    double const l = (onEdge - f.c).dot(f.d);
    writeFloat(params[LENGTH], l > 0 ? l : 0);
}

}  // namespace

bool DragLinearUI(PF_InData* in_data, PF_OutData*, PF_ParamDef** params, FrameFunc convert,
                  PF_EventExtra* extra) {
    Figure const f(in_data, params);
    Vec const mouse = mouseInLayer(in_data, extra, convert);
    int const id = dragId(extra);
    switch (id) {
        case L_WIDTH_PLUS:
        case L_WIDTH_MINUS: {
            // The width is twice the signed distance from the centre along n, so both sides stay
            // symmetric.
            double const w = (id == L_WIDTH_PLUS ? 2.0 : -2.0) * (mouse - f.c).dot(f.n);
            // Crossing the centre line swaps the handle id, so the grabbed side keeps following
            // the mouse. For example, dragging the plus handle to -30 along n gives w = -60,
            // stores 60 and continues as the minus handle.
            if (w < 0) extra->u.drag.continue_refcon[0] = id == L_WIDTH_PLUS ? L_WIDTH_MINUS : L_WIDTH_PLUS;
            writeFloat(params[WIDTH], f.m.fabs(w));
            break;
        }
        case L_CORNER:
            if (f.degenerate()) break;
            dragLength(f, params, mouse);
            writeFloat(params[WIDTH], f.m.fabs(2.0 * (mouse - f.c).dot(f.n)));
            break;
        case L_CENTER: dragCenter(f, params, mouse, extra); break;
        case L_FAR_EDGE:
            if (!f.degenerate()) dragLength(f, params, mouse);
            break;
        case L_EDGE_ANGLE: {
            double const alpha = angleFromMouse(f.m, mouse, f.c);
            bool const absolute = params[ABSOLUTE_EDGE_ANGLE]->u.bd.value != 0;
            // Undoes the relative form: edge = alpha + π - θ inverts eAngle = edge + θ - π.
            dragAngle(f, params[EDGE_ANGLE], absolute ? alpha : alpha + Lumora::PI - f.theta, extra);
            break;
        }
        case L_DIRECTION: dragAngle(f, params[DIRECTION], angleFromMouse(f.m, mouse, f.c), extra); break;
        default: break;
    }
    // Records this mouse position as the last one for the next delta.
    endDragEvent(extra, mouse);
    return true;
}

bool DragRadialUI(PF_InData* in_data, PF_OutData*, PF_ParamDef** params, FrameFunc convert,
                  PF_EventExtra* extra) {
    Figure const f(in_data, params);
    Vec const mouse = mouseInLayer(in_data, extra, convert);
    double const dist = length(f.m, mouse - f.c);
    switch (dragId(extra)) {
        case R_START_RADIUS: writeFloat(params[START_RADIUS], dist); break;
        case R_CENTER: dragCenter(f, params, mouse, extra); break;
        case R_CENTRAL_ANGLE: {
            // Brings b into [0, 2π), then folds it to [0, π] because the sector is symmetric. For
            // example, a mouse 45° off the direction gives π/4, which is 25 percent.
            double b = f.m.fmod(angleFromMouse(f.m, mouse, f.c) - f.theta, Lumora::TWO_PI);
            if (b < 0) b += Lumora::TWO_PI;
            writeFloat(params[CENTRAL_ANGLE],
                       (b > Lumora::PI ? Lumora::TWO_PI - b : b) * PERCENT / Lumora::PI);
            break;
        }
        case R_LENGTH: {
            // The length is measured beyond the start radius and clamped at 0.
            double const l = dist - f.r0;
            writeFloat(params[LENGTH], l > 0 ? l : 0);
            break;
        }
        case R_DIRECTION: dragAngle(f, params[DIRECTION], angleFromMouse(f.m, mouse, f.c), extra); break;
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

ShapeUI const LINEAR{DrawLinearUI, ClickLinearUI, DragLinearUI};
ShapeUI const RADIAL{DrawRadialUI, ClickRadialUI, DragRadialUI};

ShapeUI const* shapeOf(PF_ParamDef** params) {
    switch (params[SHAPE]->u.pd.value) {
        case SHAPE_LINEAR: return &LINEAR;
        case SHAPE_RADIAL: return &RADIAL;
        // An unknown Shape value yields no figure table.
        default: return nullptr;
    }
}

}  // namespace

PF_Err HandleEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                   PF_EventExtra* extra) {
    // Looks up the figure from Shape on every event, so switching the shape takes effect at once.
    return dispatchEvent(in_data, out_data, params, output, extra, shapeOf);
}

}  // namespace UI
