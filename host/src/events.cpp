// Custom-UI events an instance sends its module: draws, clicks and cursor
// questions for a parameter's row in the effect controls, or any event in any
// window. Each window has one context; a draw event's Drawbot calls are
// recorded into the result.
#include "lumora_host/instance.h"

#include "host_private.h"

namespace lumora::host {

using detail::callErr;

namespace {

// The effect controls: rows of this height, one under the other, as wide as
// the window, parameter 1 at the top.
constexpr A_long kEffectControlsWidth = 300;
constexpr A_long kControlRowHeight = 20;
constexpr A_u_long kContextMagic = 0x4C554D43;  // 'LUMC'

PF_EventExtra effectEvent(PF_EventType type, int index, PF_Rect frame, PF_EffectArea area) {
    PF_EventExtra e{};
    e.e_type = type;
    e.effect_win.index = index;
    e.effect_win.area = area;
    e.effect_win.current_frame = frame;
    e.effect_win.param_title_frame = frame;
    return e;
}

}  // namespace

PF_Rect EffectInstance::controlFrame(int index) {
    A_long const top = (index - 1) * kControlRowHeight;
    return PF_Rect{0, top, kEffectControlsWidth, top + kControlRowHeight};
}

EventResult EffectInstance::drawControl(int index) { return drawControl(index, controlFrame(index)); }

EventResult EffectInstance::drawControl(int index, PF_Rect frame) {
    PF_EventExtra e = effectEvent(PF_Event_DRAW, index, frame, PF_EA_PARAM_TITLE);
    e.u.draw.update_rect = frame;
    return sendEvent(PF_Window_EFFECT, e);
}

EventResult EffectInstance::clickControl(int index, const Click& click) {
    PF_EventExtra e = effectEvent(PF_Event_DO_CLICK, index, controlFrame(index), PF_EA_PARAM_TITLE);
    e.u.do_click.screen_point = click.point;
    e.u.do_click.modifiers = click.modifiers;
    e.u.do_click.num_clicks = click.clicks;
    e.u.do_click.send_drag = click.sendDrag ? 1 : 0;
    return sendEvent(PF_Window_EFFECT, e);
}

EventResult EffectInstance::adjustCursor(int index, PF_Point point, PF_EffectArea area) {
    PF_EventExtra e = effectEvent(PF_Event_ADJUST_CURSOR, index, controlFrame(index), area);
    e.u.adjust_cursor.screen_point = point;
    e.u.adjust_cursor.set_cursor = PF_Cursor_NONE;
    return sendEvent(PF_Window_EFFECT, e);
}

EventResult EffectInstance::sendEvent(PF_WindowType window, const PF_EventExtra& extra) {
    if (window < PF_Window_COMP || window > PF_Window_EFFECT) throw HostError("no such window");
    commandModule("an event");
    auto const w = static_cast<std::size_t>(window);
    contexts_[w].magic = kContextMagic;
    contexts_[w].w_type = window;
    contextPointers_[w] = &contexts_[w];

    EventResult r;
    r.extra = extra;
    r.extra.contextH = &contextPointers_[w];
    r.extra.cbs = eventCallbacks(this);
    Phase const saved = phase_;
    phase_ = Phase::Other;
    if (extra.e_type == PF_Event_DRAW) {
        DrawScope scope(r.extra.contextH, r.drawing);
        r.err = sendEventCommand(r.extra, r.changed);
    } else {
        r.err = sendEventCommand(r.extra, r.changed);
    }
    phase_ = saved;
    r.outFlags = module().lastOut().out_flags;
    return r;
}

}  // namespace lumora::host
