// The composition and layer windows: the conversion callbacks every custom-UI
// event carries (over the composition model), the event command with the
// values a custom UI sees and writes, and the overlay's draw, click, drag and
// cursor events.
#include "lumora_host/instance.h"

#include "host_private.h"
#include "instance_suites.h"

#include <algorithm>
#include <cmath>

namespace lumora::host {

using detail::callErr;

namespace {

// Converts between the event's fixed-point points and Point2 through fromFixed and toFixed, so
// each callback does its geometry in doubles and writes the result back in fixed point.
Point2 pointOf(const PF_FixedPoint& p) { return {fromFixed(p.x), fromFixed(p.y)}; }
PF_FixedPoint fixedOf(Point2 p) { return {toFixed(p.x), toFixed(p.y)}; }

// Only these two windows have a view, and view() throws for any other window, so callers test this
// first.
bool isWindow(PF_WindowType w) { return w == PF_Window_COMP || w == PF_Window_LAYER; }

}  // namespace

// Each callback finds its instance through the refcon (the instance's
// effect_ref) and its window through the event's context.
struct WindowCallbacks {
    // Wraps callErr with the callback's name and arguments. An unknown refcon or a null point
    // returns PF_Err_BAD_CALLBACK_PARAM before the body runs, so each body can dereference both
    // the instance and pt.
    template <class Body>
    static PF_Err call(const char* name, std::vector<long long> args, void* refcon, PF_FixedPoint* pt,
                       Body body) {
        return callErr(name, std::move(args), {}, [&](HostTables& h) -> PF_Err {
            EffectInstance* i = h.instanceFor(static_cast<PF_ProgPtr>(refcon));
            if (i == nullptr || pt == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            return body(*i);
        });
    }

    // A null context, or a context handle that holds null, counts as no window. The two frame
    // callbacks reject that case.
    static PF_WindowType windowOf(PF_ContextH context) {
        return context != nullptr && *context != nullptr ? (*context)->w_type : PF_Window_NONE;
    }

    // time and scale only go to callErr as arguments; the mapping always uses the one placement in
    // comp_.layer.
    static PF_Err layerToComp(void* refcon, PF_ContextH, A_long time, A_long scale, PF_FixedPoint* pt) {
        return call("layer_to_comp", {time, scale}, refcon, pt, [&](EffectInstance& i) {
            *pt = fixedOf(host::layerToComp(i.comp_.layer, pointOf(*pt)));
            return PF_Err_NONE;
        });
    }

    // A flattened layer (zero scale) has no inverse: the point stays.
    static PF_Err compToLayer(void* refcon, PF_ContextH, A_long time, A_long scale, PF_FixedPoint* pt) {
        return call("comp_to_layer", {time, scale}, refcon, pt, [&](EffectInstance& i) {
            std::optional<Point2> p = host::compToLayer(i.comp_.layer, pointOf(*pt));
            // On failure *pt is left as the caller passed it.
            if (!p) return PF_Err_BAD_CALLBACK_PARAM;
            *pt = fixedOf(*p);
            return PF_Err_NONE;
        });
    }

    // The effect controls have no geometry of their own: the point stays.
    static PF_Err sourceToFrame(void* refcon, PF_ContextH context, PF_FixedPoint* pt) {
        // The window is read before call so that it can be passed to callErr with the arguments.
        PF_WindowType const w = windowOf(context);
        return call("source_to_frame", {w}, refcon, pt, [&](EffectInstance& i) {
            if (isWindow(w)) *pt = fixedOf(host::sourceToFrame(i.view(w), pointOf(*pt)));
            // Only a missing context is an error; for any other window that is not the composition
            // or layer window, the call succeeds with the point unchanged.
            return w == PF_Window_NONE ? PF_Err_BAD_CALLBACK_PARAM : PF_Err_NONE;
        });
    }

    static PF_Err frameToSource(void* refcon, PF_ContextH context, PF_FixedPoint* pt) {
        PF_WindowType const w = windowOf(context);
        return call("frame_to_source", {w}, refcon, pt, [&](EffectInstance& i) {
            if (isWindow(w)) *pt = fixedOf(host::frameToSource(i.view(w), pointOf(*pt)));
            return w == PF_Window_NONE ? PF_Err_BAD_CALLBACK_PARAM : PF_Err_NONE;
        });
    }
};

// The refcon is the instance's effect_ref, which is what instanceFor in call looks up.
PF_EventCallbacks eventCallbacks(EffectInstance* inst) {
    using C = WindowCallbacks;
    return PF_EventCallbacks{InstanceSuites(*inst).effectRef(), C::layerToComp, C::compToLayer,
                             C::sourceToFrame, C::frameToSource};
}

// ---- the composition and the views --------------------------------------------------

void EffectInstance::setComposition(const CompositionSpec& comp) {
    const LayerPlacement& p = comp.layer;
    // All checks run before the assignment, so a throw leaves the previous composition in place.
    for (double v : {p.position.x, p.position.y, p.anchor.x, p.anchor.y, p.scale.x, p.scale.y, p.rotation}) {
        if (!std::isfinite(v)) throw HostError("the layer's placement needs finite numbers");
    }
    // 1 << 15 is 32768, which matches the range given in the message.
    if (comp.width < 1 || comp.height < 1 || comp.width > (1 << 15) || comp.height > (1 << 15)) {
        throw HostError("composition size " + std::to_string(comp.width) + "x" + std::to_string(comp.height) +
                        " is outside 1..32768");
    }
    comp_ = comp;
}

void EffectInstance::setView(PF_WindowType window, const WindowView& view) {
    if (!isWindow(window)) throw HostError("only the composition and layer windows have a view");
    if (!(std::isfinite(view.zoom) && view.zoom > 0) || !std::isfinite(view.origin.x) ||
        !std::isfinite(view.origin.y)) {
        throw HostError("a view needs a finite zoom above 0 and a finite origin");
    }
    // The view is stored under the window type that view() and windowSize() later read.
    windowViews_[window] = view;
}

const WindowView& EffectInstance::view(PF_WindowType window) const {
    if (!isWindow(window)) throw HostError("only the composition and layer windows have a view");
    return windowViews_[window];
}

PF_Point EffectInstance::windowSize(PF_WindowType window) const {
    const WindowView& v = view(window);
    // The composition window measures the composition; the layer window measures the layer.
    double const w = window == PF_Window_COMP ? comp_.width : layer_.width;
    double const h = window == PF_Window_COMP ? comp_.height : layer_.height;
    // Each side is scaled by the zoom and rounded up. For example, a width of 1001 at zoom 0.5
    // gives 500.5, which becomes 501.
    return PF_Point{roundToLong(std::ceil(w * v.zoom)), roundToLong(std::ceil(h * v.zoom))};
}

// ---- the event command -------------------------------------------------------------------

PF_Err EffectInstance::sendEventCommand(PF_EventExtra& extra, std::vector<int>& changed) {
    Module& m = commandModule("an event");
    PF_InData in = makeInData();
    PF_OutData out{};
    // Points as a custom UI sees them: full-resolution layer pixels.
    ParamContext const full{layer_.width, layer_.height, {1, 1}, {1, 1}};
    std::vector<PF_ParamDef> defs;
    std::vector<std::pair<int, PF_ArbitraryH>> interpolated;
    defs.push_back(layerParam());
    // Parameters are numbered from 1. defs[0] is the layer, so defs[i] lines up with params_.at(i)
    // in the loop after the send.
    for (int i = 1; i <= params_.size(); ++i) defs.push_back(params_.at(i).checkout(time(), full));
    interpolateValues(defs, interpolated);
    // The flags are cleared first, so any flag set afterwards was set by the plugin during the
    // event.
    for (auto& d : defs) d.uu.change_flags = PF_ChangeFlag_NONE;
    std::vector<PF_ParamDef*> ptrs;
    // The pointers are taken only after defs has stopped growing; a later push_back could
    // reallocate the vector and leave them dangling.
    for (auto& d : defs) ptrs.push_back(&d);
    PF_Err const err = m.send(PF_Cmd_EVENT, in, out, ptrs.data(), nullptr, &extra);
    // The interpolated handles are disposed whatever the send returned.
    for (auto const& [index, h] : interpolated) disposeArbitrary(index, h);
    // Changed values are taken even when the send failed; err is returned only after this loop.
    for (int i = 1; i <= params_.size(); ++i) {
        if (defs[static_cast<std::size_t>(i)].uu.change_flags & PF_ChangeFlag_CHANGED_VALUE) {
            takeChangedValue(i, defs[static_cast<std::size_t>(i)]);
            changed.push_back(i);
        }
    }
    // One change notice covers every parameter changed in this event.
    if (!changed.empty()) this->changed();
    return err;
}

// A value outside its control's range is clamped to it (and the log says
// so); a float that is not a number is not taken. A keyed control gets a key
// at the current time. Each kind reads its own value (Param::takeEventValue).
void EffectInstance::takeChangedValue(int index, const PF_ParamDef& d) {
    Param& p = params_.at(index);
    // A varying control gets a key at the current time; a control that does not vary is given no
    // time.
    std::optional<Time> const at = p.varies() ? std::optional<Time>(time()) : std::nullopt;
    tablesOf(host_).log().record("event_changed_value", {index}, {});
    switch (p.takeEventValue(d, at)) {
        case Param::EventTake::Taken: break;
        case Param::EventTake::Clamped:
            tablesOf(host_).log().record("event_value_clamped", {index}, {});
            break;
        case Param::EventTake::Refused:
            tablesOf(host_).log().record("event_value_refused", {index}, {});
            break;
    }
}

// ---- overlay events -------------------------------------------------------------------------

namespace {

// The event is zero-initialised, so every union field that a caller does not set reaches the
// plugin as zero.
PF_EventExtra windowEvent(PF_EventType type) {
    PF_EventExtra e{};
    e.e_type = type;
    return e;
}

}  // namespace

EventResult EffectInstance::drawOverlay(PF_WindowType window) {
    if (!isWindow(window)) throw HostError("the overlay is drawn in the composition or layer window");
    PF_EventExtra e = windowEvent(PF_Event_DRAW);
    PF_Point const size = windowSize(window);
    // The update rectangle covers the whole window at its current zoom, from (0, 0) to the size
    // windowSize() returns.
    e.u.draw.update_rect = PF_Rect{0, 0, size.h, size.v};
    return sendEvent(window, e);
}

EventResult EffectInstance::click(PF_WindowType window, const Click& click) {
    if (!isWindow(window)) throw HostError("clicks on the overlay are in the composition or layer window");
    // A new click ends any drag that was running, even if this click then fails.
    drag_.reset();
    PF_EventExtra e = windowEvent(PF_Event_DO_CLICK);
    e.u.do_click.screen_point = click.point;
    e.u.do_click.modifiers = click.modifiers;
    e.u.do_click.num_clicks = click.clicks;
    e.u.do_click.send_drag = click.sendDrag ? 1 : 0;
    EventResult r = sendEvent(window, e);
    // A drag starts only when the plugin's reply still asks for one. The reply's click record
    // seeds every drag event that follows.
    if (r.err == PF_Err_NONE && r.extra.u.do_click.send_drag) drag_ = Drag{window, r.extra.u.do_click};
    return r;
}

EventResult EffectInstance::drag(PF_Point point, PF_Modifiers modifiers, bool last) {
    // Calling drag() without a click that asked for one throws.
    if (!drag_) throw HostError("no drag is running: a click must ask for one first");
    PF_EventExtra e = windowEvent(PF_Event_DRAG);
    e.u.drag = drag_->record;
    e.u.drag.screen_point = point;
    e.u.drag.modifiers = modifiers;
    e.u.drag.last_time = last ? 1 : 0;
    PF_WindowType const window = drag_->window;
    EventResult r = sendEvent(window, e);
    // The plugin's reply becomes the record for the next drag event.
    drag_->record = r.extra.u.drag;
    // The drag ends on the last event or on the first error, so the next drag() call throws until
    // another click asks for a drag.
    if (last || r.err != PF_Err_NONE) drag_.reset();
    return r;
}

EventResult EffectInstance::windowCursor(PF_WindowType window, PF_Point point, PF_Modifiers modifiers) {
    if (!isWindow(window)) throw HostError("this cursor question is for the composition or layer window");
    PF_EventExtra e = windowEvent(PF_Event_ADJUST_CURSOR);
    e.u.adjust_cursor.screen_point = point;
    e.u.adjust_cursor.modifiers = modifiers;
    // The cursor starts as PF_Cursor_NONE; any cursor the plugin sets comes back in the returned
    // event.
    e.u.adjust_cursor.set_cursor = PF_Cursor_NONE;
    return sendEvent(window, e);
}

}  // namespace lumora::host
