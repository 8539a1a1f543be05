/*
 * Draws the on-screen handles of the custom UI and routes their events. Canvas acquires the
 * Drawbot suites, a surface and pens made from the overlay theme's foreground colour, then strokes
 * lines and circles given in layer coordinates, each point mapped to the window by toWindow.
 * finish, also run by the destructor, gives the pens and suites back and reports the first error.
 * dispatchEvent picks a ShapeUI from the parameters and sends it draw, click and drag events, in
 * layer and composition windows only. During a drag, the handle id and the last mouse position
 * ride in the event's continue_refcon words.
 */
#include "handles/Drawing.h"

#include "AEFX_SuiteHelper.h"
#include "lumora/custom_ui/fixed_point.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace UI {

namespace {

using Lumora::fromFixed;
using Lumora::toFixed;

// A layer point in the window, as Drawbot takes it.
PF_Err toWindow(PF_InData* in_data, PF_EventExtra* extra, Vec p, float& x, float& y) {
    // The point goes to fixed point for Source2FramePoint and back to float; x and y are written
    // even when the mapping fails.
    PF_FixedPoint f{toFixed(p.x), toFixed(p.y)};
    PF_Err const err = Lumora::Source2FramePoint(in_data, extra, &f);
    x = static_cast<float>(fromFixed(f.x));
    y = static_cast<float>(fromFixed(f.y));
    return err;
}

// Strokes a path built by `build` (which answers the first path error) and
// releases it.
template <class Build>
PF_Err strokePath(DRAWBOT_Suites& drawbot, DRAWBOT_SurfaceRef surface, DRAWBOT_SupplierRef supplier,
                  DRAWBOT_PenRef pen, Build build) {
    DrawbotObject path(drawbot.supplier_suiteP);
    PF_Err err = drawbot.supplier_suiteP->NewPath(supplier, reinterpret_cast<DRAWBOT_PathRef*>(path.put()));
    if (err == PF_Err_NONE) err = build(reinterpret_cast<DRAWBOT_PathRef>(path.get()));
    if (err == PF_Err_NONE) {
        err = drawbot.surface_suiteP->StrokePath(surface, pen, reinterpret_cast<DRAWBOT_PathRef>(path.get()));
    }
    // The path is released on every route. A path error wins over a release error, which is
    // returned only when everything else succeeded.
    PF_Err const released = path.release();
    return err != PF_Err_NONE ? err : released;
}

}  // namespace

PF_Err DrawLine(PF_InData* in_data, AEGP_SuiteHandler& /*suites*/, PF_EventExtra* extra,
                DRAWBOT_Suites& drawbot, DRAWBOT_SurfaceRef surface, DRAWBOT_SupplierRef supplier,
                DRAWBOT_PenRef pen, std::vector<Vec> const& points) {
    // The first point opens the path with MoveTo and each later point adds a LineTo. An empty list
    // strokes an empty path, and the first mapping or path error stops the build.
    return strokePath(drawbot, surface, supplier, pen, [&](DRAWBOT_PathRef path) -> PF_Err {
        bool first = true;
        for (Vec const& p : points) {
            float x = 0, y = 0;
            PF_Err err = toWindow(in_data, extra, p, x, y);
            if (err == PF_Err_NONE) {
                err =
                    first ? drawbot.path_suiteP->MoveTo(path, x, y) : drawbot.path_suiteP->LineTo(path, x, y);
            }
            if (err != PF_Err_NONE) return err;
            first = false;
        }
        return PF_Err_NONE;
    });
}

PF_Err DrawCircle(PF_InData* in_data, AEGP_SuiteHandler& /*suites*/, PF_EventExtra* extra,
                  DRAWBOT_Suites& drawbot, DRAWBOT_SurfaceRef surface, DRAWBOT_SupplierRef supplier,
                  DRAWBOT_PenRef pen, Vec centre, double radius) {
    PF_ANSICallbacks const& m = in_data->utils->ansi;
    // The circle is four cubic Bézier arcs, one per quarter turn; k is the length of each control
    // handle, radius times CIRCLE_KAPPA.
    double const k = radius * CIRCLE_KAPPA;
    constexpr double QUARTER = 1.5707963267948966;
    Vec point[4], in[4], out[4];
    // For angle a, point lies on the circle and tangent runs along it; out leaves the point
    // forward and in arrives at it. With centre (0, 0), radius 10 and i 0: point is (10, 0),
    // tangent (0, -1), in (10, -k) and out (10, k). The first arc runs via out[0] and in[1] = (k,
    // 10) to point[1] = (0, 10).
    for (int i = 0; i < 4; ++i) {
        double const a = QUARTER * i;
        Vec const tangent{m.sin(a), -m.cos(a)};
        point[i] = centre + Vec{m.cos(a), m.sin(a)} * radius;
        in[i] = point[i] + tangent * k;
        out[i] = point[i] - tangent * k;
    }
    return strokePath(drawbot, surface, supplier, pen, [&](DRAWBOT_PathRef path) -> PF_Err {
        float x = 0, y = 0;
        PF_Err err = toWindow(in_data, extra, point[0], x, y);
        if (err == PF_Err_NONE) err = drawbot.path_suiteP->MoveTo(path, x, y);
        // Each arc ends at the next point, and the last one wraps from point[3] back to point[0]
        // to close the circle; the loop stops at the first error.
        for (int i = 0; i < 4 && err == PF_Err_NONE; ++i) {
            int const next = (i + 1) % 4;
            float c[6];
            err = toWindow(in_data, extra, out[i], c[0], c[1]);
            if (err == PF_Err_NONE) err = toWindow(in_data, extra, in[next], c[2], c[3]);
            if (err == PF_Err_NONE) err = toWindow(in_data, extra, point[next], c[4], c[5]);
            if (err == PF_Err_NONE)
                err = drawbot.path_suiteP->BezierTo(path, c[0], c[1], c[2], c[3], c[4], c[5]);
        }
        return err;
    });
}

// Maps window points (0, 0) and (1, 0) through convert and returns the distance between the
// results: the layer length of one window pixel along x.
double calculateScale(PF_InData* in_data, PF_EventExtra* extra, FrameFunc convert) {
    PF_Point const origin{0, 0}, unit{1, 0};
    PF_Point out{};
    PF_FixedPoint a{}, b{};
    convert(in_data, extra, &origin, &out, &a);
    convert(in_data, extra, &unit, &out, &b);
    return length(in_data->utils->ansi,
                  Vec{fromFixed(b.x) - fromFixed(a.x), fromFixed(b.y) - fromFixed(a.y)});
}

// ---- Canvas --------------------------------------------------------------------------------

Canvas::Canvas(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* extra)
    : in_(in_data), out_(out_data), extra_(extra), suites_(in_data->pica_basicP) {
    // A missing suite throws its host error out of the suite handler; what
    // was acquired goes back in finish() all the same.
    try {
        setUp();
    } catch (int err) {
        err_ = err;
    } catch (std::bad_alloc const&) {
        err_ = PF_Err_OUT_OF_MEMORY;
    }
}

void Canvas::setUp() {
    // acquired_ is set only once the suites are in hand, so finish releases them only when they
    // were acquired.
    err_ = AEFX_AcquireDrawbotSuites(in_, out_, &drawbot_);
    if (err_ != PF_Err_NONE) return;
    acquired_ = true;
    DRAWBOT_DrawRef ref = nullptr;
    err_ = suites_.EffectCustomUISuite1()->PF_GetDrawingReference(extra_->contextH, &ref);
    // Without a drawing reference, setUp stops with surface_ unset, so nothing is drawn; a null
    // reference that comes with no error leaves err_ clear.
    if (err_ != PF_Err_NONE || ref == nullptr) return;
    DRAWBOT_SurfaceRef surface = nullptr;
    err_ = drawbot_.drawbot_suiteP->GetSurface(ref, &surface);
    if (err_ == PF_Err_NONE) err_ = drawbot_.drawbot_suiteP->GetSupplier(ref, &supplier_);
    DRAWBOT_ColorRGBA theme{};
    if (err_ == PF_Err_NONE) {
        err_ = suites_.EffectCustomUIOverlayThemeSuite1()->PF_GetPreferredForegroundColor(&theme);
    }
    if (err_ != PF_Err_NONE) return;
    // Dimmer copies of the theme colour for the second and third pens, with alpha scaled by
    // HALF_ALPHA and FAINT_ALPHA.
    DRAWBOT_ColorRGBA half = theme, faint = theme;
    half.alpha *= HALF_ALPHA;
    faint.alpha *= FAINT_ALPHA;
    struct Made {
        DRAWBOT_ColorRGBA color;
        float width;
    };
    // The order here is the index order of Pen values, because line and circle pick pens_[pen].
    Made const made[PEN_COUNT] = {{theme, PEN_WIDTH},
                                  {half, PEN_WIDTH},
                                  {faint, FAINT_PEN_WIDTH},
                                  {{1, 0, 0, 1}, PEN_WIDTH},
                                  {{0, 1, 0, 1}, PEN_WIDTH}};
    for (Made const& p : made) {
        // The holder is added before NewPen, so a pen that fails is still in pens_ when finish
        // releases them.
        pens_.emplace_back(drawbot_.supplier_suiteP);
        err_ = drawbot_.supplier_suiteP->NewPen(supplier_, &p.color, p.width,
                                                reinterpret_cast<DRAWBOT_PenRef*>(pens_.back().put()));
        if (err_ != PF_Err_NONE) return;
    }
    surface_ = surface;  // drawing starts once everything is made
}

Canvas::~Canvas() { finish(); }

void Canvas::line(Pen pen, std::vector<Vec> const& points) {
    if (!drawing()) return;
    // The stroke's result is stored in err_, so a failure is reported by finish.
    err_ = DrawLine(in_, suites_, extra_, drawbot_, surface_, supplier_,
                    reinterpret_cast<DRAWBOT_PenRef>(pens_[static_cast<std::size_t>(pen)].get()), points);
}

void Canvas::circle(Pen pen, Vec centre, double radius) {
    if (!drawing()) return;
    err_ = DrawCircle(in_, suites_, extra_, drawbot_, surface_, supplier_,
                      reinterpret_cast<DRAWBOT_PenRef>(pens_[static_cast<std::size_t>(pen)].get()), centre,
                      radius);
}

PF_Err Canvas::finish() {
    // A second call returns the stored result without releasing anything again.
    if (finished_) return err_;
    finished_ = true;
    PF_Err released = PF_Err_NONE;
    // Every pen is released even after a failure; only the first release error is kept.
    for (DrawbotObject& p : pens_) {
        PF_Err const e = p.release();
        if (released == PF_Err_NONE) released = e;
    }
    if (acquired_) {
        PF_Err const e = AEFX_ReleaseDrawbotSuites(in_, out_);
        if (released == PF_Err_NONE) released = e;
    }
    // An earlier setup or drawing error takes precedence over release errors.
    if (err_ == PF_Err_NONE) err_ = released;
    return err_;
}

// ---- the mouse and the drag record -----------------------------------------------------------

Vec mouseInLayer(PF_InData* in_data, PF_EventExtra* extra, FrameFunc convert) {
    // Only the fixed-point result is used; the integer output of convert is discarded.
    PF_Point out{};
    PF_FixedPoint scratch{};
    convert(in_data, extra, &extra->u.do_click.screen_point, &out, &scratch);
    return {fromFixed(scratch.x), fromFixed(scratch.y)};
}

void startDrag(PF_EventExtra* extra, int id, Vec mouse) {
    // Asks the host for drag events. The handle id goes in word 0 and the mouse, as fixed point,
    // in words 1 and 2; word 3 is cleared.
    PF_DoClickEventInfo& c = extra->u.do_click;
    c.send_drag = 1;
    c.continue_refcon[0] = id;
    c.continue_refcon[1] = toFixed(mouse.x);
    c.continue_refcon[2] = toFixed(mouse.y);
    c.continue_refcon[3] = 0;
}

int dragId(PF_EventExtra const* extra) {
    intptr_t const id = extra->u.drag.continue_refcon[0];
    // Ids outside 0 to 255 are read as 0.
    return id >= 0 && id <= 255 ? static_cast<int>(id) : 0;
}

// The words hold sign-extended 32-bit values; only their low 32 bits count.
Vec lastMouse(PF_EventExtra const* extra) {
    auto word = [&](int i) {
        return static_cast<PF_Fixed>(static_cast<std::uint32_t>(extra->u.drag.continue_refcon[i]));
    };
    return {fromFixed(word(1)), fromFixed(word(2))};
}

void endDragEvent(PF_EventExtra* extra, Vec mouse) {
    PF_DragEventInfo& d = extra->u.drag;
    // The current mouse is stored, so lastMouse returns it in the next drag event.
    d.continue_refcon[1] = toFixed(mouse.x);
    d.continue_refcon[2] = toFixed(mouse.y);
    // On the last drag event the id is cleared and no more drags are asked for.
    if (d.last_time) {
        d.continue_refcon[0] = 0;
        d.send_drag = 0;
    }
}

// ---- dispatch --------------------------------------------------------------------------------

PF_WindowType windowOf(PF_EventExtra const* extra) {
    // A missing context, or an empty one, counts as no window, which converterFor maps to nothing.
    if (extra->contextH == nullptr || *extra->contextH == nullptr) return PF_Window_NONE;
    return (*extra->contextH)->w_type;
}

FrameFunc converterFor(PF_WindowType window) {
    // Only layer and composition windows have a converter; the Do functions ignore events in any
    // other window.
    if (window == PF_Window_LAYER) return Lumora::LayerFrame2Layer;
    if (window == PF_Window_COMP) return Lumora::CompFrame2Layer;
    return nullptr;
}

PF_Err DoDraw(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_LayerDef* output,
              PF_EventExtra* extra, ShapeUI const* shape) {
    // A draw outside those windows is left unhandled; inside them it is marked handled even when
    // there is no shape.
    if (converterFor(windowOf(extra)) == nullptr) return PF_Err_NONE;
    PF_Err const err = shape != nullptr ? shape->draw(in_data, out_data, params, output, extra) : PF_Err_NONE;
    extra->evt_out_flags |= PF_EO_HANDLED_EVENT;
    return err;
}

PF_Err DoClick(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_LayerDef* output,
               PF_EventExtra* extra, ShapeUI const* shape) {
    // A click with send_drag already set is turned into a drag event and handled as one.
    if (extra->u.do_click.send_drag) {
        extra->e_type = PF_Event_DRAG;
        return DoDrag(in_data, out_data, params, output, extra, shape);
    }
    FrameFunc const convert = converterFor(windowOf(extra));
    if (convert == nullptr || shape == nullptr) return PF_Err_NONE;
    // The click is marked handled only when the shape takes it.
    if (shape->click(in_data, out_data, params, convert, extra)) extra->evt_out_flags |= PF_EO_HANDLED_EVENT;
    return PF_Err_NONE;
}

PF_Err DoDrag(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_LayerDef* /*output*/,
              PF_EventExtra* extra, ShapeUI const* shape) {
    FrameFunc const convert = converterFor(windowOf(extra));
    if (convert == nullptr || shape == nullptr) return PF_Err_NONE;
    // Once a shape exists, a drag is always marked handled, whatever the shape did with it.
    shape->drag(in_data, out_data, params, convert, extra);
    extra->evt_out_flags |= PF_EO_HANDLED_EVENT;
    return PF_Err_NONE;
}

PF_Err dispatchEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_LayerDef* output,
                     PF_EventExtra* extra, ShapeChoice choose) {
    // Without the event, the parameter list or its first entry, there is nothing to choose a shape
    // from.
    if (extra == nullptr || params == nullptr || params[0] == nullptr) return PF_Err_NONE;
    // choose may return null, and each Do function copes with that.
    ShapeUI const* shape = choose(params);
    switch (extra->e_type) {
        case PF_Event_DRAW: return DoDraw(in_data, out_data, params, output, extra, shape);
        case PF_Event_DO_CLICK: return DoClick(in_data, out_data, params, output, extra, shape);
        case PF_Event_DRAG: return DoDrag(in_data, out_data, params, output, extra, shape);
        default: return PF_Err_NONE;
    }
}

// ---- writing values ---------------------------------------------------------------------------

void writeFloat(PF_ParamDef* def, double value) {
    // NaN is ignored; any other value is clamped to the parameter's valid range before the change
    // flag is set.
    if (std::isnan(value)) return;
    def->u.fs_d.value = std::clamp(value, double(def->u.fs_d.valid_min), double(def->u.fs_d.valid_max));
    def->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
}

void writeSlider(PF_ParamDef* def, double value) {
    if (std::isnan(value)) return;
    // Adding 0.5 and then truncating rounds to nearest for values at or above zero: 3.4 becomes 3
    // and 3.6 becomes 4, while -1.6 becomes -1.1 and truncates to -1. Clamping first keeps the
    // cast in range.
    double const v = std::clamp(value + 0.5, double(def->u.sd.valid_min), double(def->u.sd.valid_max));
    def->u.sd.value = static_cast<A_long>(v);
    def->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
}

void writeAngle(PF_ParamDef* def, PF_Fixed value) {
    // No range or NaN check here; the value arrives already in fixed point.
    def->u.ad.value = value;
    def->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
}

void writePoint(PF_ParamDef* def, Vec value) {
    // A point with either coordinate NaN is dropped whole.
    if (std::isnan(value.x) || std::isnan(value.y)) return;
    def->u.td.x_value = toFixed(value.x);
    def->u.td.y_value = toFixed(value.y);
    def->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
}

}  // namespace UI
