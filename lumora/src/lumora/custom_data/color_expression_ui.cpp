// The colour-expression parameter in the effect controls: its text drawn in
// its row (dimmed when the control is disabled, dimmed again when the text is
// no expression), the edit dialog on a click, the hand over the text.
#include "lumora/custom_data/color_expression_data.h"

#include "AEFX_DrawbotHelper.h"
#include "dialog_script.h"
#include "lumora/custom_data/color_expression_parser.h"
#include "lumora/string/string.h"
#include "stored_text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Lumora::ColorExpressionData {

namespace {

PF_Err firstOf(PF_Err a, PF_Err b) { return a != PF_Err_NONE ? a : b; }

// The row's layout: the text starts at the larger of a fixed offset and
// half the row plus a margin, in a font of a share of the row's height.
constexpr float MIN_TEXT_OFFSET = 70.0f;
constexpr float TEXT_MARGIN = 15.0f;
constexpr float FONT_SHARE = 0.8f;
constexpr float FULL_ALPHA = 1.0f;
constexpr float DIMMED = 0.5f;
constexpr char EMPTY_TEXT[] = "(empty)";

bool disabled(PF_ParamDef const* def) { return (def->ui_flags & PF_PUI_DISABLED) != 0; }

// Where the text starts, from the row's left edge.
float textOffset(PF_Rect const& frame) {
    float const width = static_cast<float>(frame.right - frame.left + 1);
    return std::max(MIN_TEXT_OFFSET, 0.5f * width + TEXT_MARGIN);
}

// Toward zero, within the integer range.
int truncateToInt(float v) {
    if (!(v == v)) return 0;
    if (v >= static_cast<float>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<float>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

PF_Err draw(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef const* def, PF_EventExtra* extra) {
    // Every suite is fetched before anything is made, so a missing one leaves
    // nothing behind.
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    PF_EffectCustomUISuite1* customUI = suites.EffectCustomUISuite1();
    DRAWBOT_Suites drawbot{};
    PF_Err err = AEFX_AcquireDrawbotSuites(in_data, out_data, &drawbot);
    if (err != PF_Err_NONE) return err;

    DRAWBOT_DrawRef ref = nullptr;
    err = customUI->PF_GetDrawingReference(extra->contextH, &ref);
    if (err == PF_Err_NONE && ref != nullptr) {
        DRAWBOT_SurfaceRef surface = nullptr;
        DRAWBOT_SupplierRef supplier = nullptr;
        err = drawbot.drawbot_suiteP->GetSurface(ref, &surface);
        if (err == PF_Err_NONE) err = drawbot.drawbot_suiteP->GetSupplier(ref, &supplier);

        PF_Rect const& frame = extra->effect_win.current_frame;
        float const fontSize = static_cast<float>(frame.bottom - frame.top) * FONT_SHARE;
        float const width = static_cast<float>(frame.right - frame.left + 1);
        float const offset = textOffset(frame);
        DRAWBOT_PointF32 const origin{static_cast<float>(frame.left) + offset,
                                      static_cast<float>(frame.top) + fontSize};
        float const available = std::max(0.0f, width - offset);

        float alpha = disabled(def) ? DIMMED : FULL_ALPHA;
        std::string text;
        detail::readText(in_data->utils, def->u.arb_d.value, text);
        if (text.empty()) {
            text = EMPTY_TEXT;
        } else {
            Expression parsed;
            if (!parseExpression(text, parsed)) alpha *= DIMMED;
        }

        DrawbotObject brush(drawbot.supplier_suiteP);
        DrawbotObject font(drawbot.supplier_suiteP);
        if (err == PF_Err_NONE) {
            DRAWBOT_ColorRGBA const color{1.0f, 1.0f, 1.0f, alpha};
            err = drawbot.supplier_suiteP->NewBrush(supplier, &color, brush.put());
        }
        if (err == PF_Err_NONE) err = drawbot.supplier_suiteP->NewDefaultFont(supplier, fontSize, font.put());
        if (err == PF_Err_NONE) {
            try {
                UTF16String const units = convertUTF8toUTF16<unsigned short>(text);
                err = drawbot.surface_suiteP->SetAntiAliasPolicy(surface, kDRAWBOT_AntiAliasPolicy_High);
                if (err == PF_Err_NONE) {
                    err = drawbot.surface_suiteP->DrawString(surface, brush.get(), font.get(), units.c_str(),
                                                             &origin, kDRAWBOT_TextAlignment_Left,
                                                             kDRAWBOT_TextTruncation_PathEllipsis, available);
                }
            } catch (std::logic_error const&) {
                // A text that is not UTF-8 is not drawn.
            }
        }
        err = firstOf(err, font.release());
        err = firstOf(err, brush.release());
    }
    err = firstOf(err, AEFX_ReleaseDrawbotSuites(in_data, out_data));
    extra->evt_out_flags |= PF_EO_HANDLED_EVENT;
    return err;
}

// Runs the dialog: the script's answer in `answer`, or the error.
PF_Err runDialog(int pluginId, AEGP_SuiteHandler& suites, std::string const& script, std::string& answer) {
    AEGP_MemorySuite1* memory = suites.MemorySuite1();
    AEGP_MemHandle result = nullptr;
    PF_Err err =
        suites.UtilitySuite11()->AEGP_ExecuteScript(pluginId, script.c_str(), false, &result, nullptr);
    if (result == nullptr) return err;
    if (err == PF_Err_NONE) {
        AEGP_MemSize size = 0;
        void* text = nullptr;
        err = memory->AEGP_GetMemHandleSize(result, &size);
        if (err == PF_Err_NONE) err = memory->AEGP_LockMemHandle(result, &text);
        // The host's handle, read within its size whether or not it ends the text.
        if (err == PF_Err_NONE && text != nullptr) {
            auto const* chars = static_cast<char const*>(text);
            answer.assign(chars, strnlen(chars, static_cast<std::size_t>(size)));
        }
    }
    return firstOf(err, memory->AEGP_FreeMemHandle(result));
}

// Stores `text` as the parameter's value, through the effect's own reference.
PF_Err store(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, int index,
             std::string const& text) {
    Data data;
    std::size_t const n = detail::storedLength(text.data(), text.size());
    std::memcpy(data.text, text.data(), n);
    data.text[n] = '\0';
    AEGP_EffectSuite2* effects = suites.EffectSuite2();
    suites.StreamSuite9();
    AEGP_EffectRefH effect = nullptr;
    PF_Err err =
        suites.PFInterfaceSuite1()->AEGP_GetNewEffectForEffect(pluginId, in_data->effect_ref, &effect);
    if (err == PF_Err_NONE) err = SetData(pluginId, in_data, suites, effect, index, &data);
    if (effect != nullptr) err = firstOf(err, effects->AEGP_DisposeEffect(effect));
    return err;
}

PF_Err click(int pluginId, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef const* def,
             PF_EventExtra* extra, int index) {
    // The host is already sending drags for this click.
    if (extra->u.do_click.send_drag) {
        extra->e_type = PF_Event_DRAG;
        return PF_Err_NONE;
    }
    if (disabled(def)) return PF_Err_NONE;

    std::string const name(def->name, strnlen(def->name, sizeof def->name));
    std::string text;
    detail::readText(in_data->utils, def->u.arb_d.value, text);
    std::string script;
    try {
        script = detail::dialogScript(name, text);
    } catch (std::logic_error const&) {
        return PF_Err_NONE;  // a name or text that is not UTF-8 opens no dialog
    }

    AEGP_SuiteHandler suites(in_data->pica_basicP);
    std::string answer;
    PF_Err err = runDialog(pluginId, suites, script, answer);
    if (err == PF_Err_NONE && !answer.empty() && answer[0] == '1') {
        err = store(pluginId, in_data, suites, index, answer.substr(1));
    }
    out_data->out_flags |= PF_OutFlag_REFRESH_UI;
    return err;
}

// The hand over the text in the title row; none at all while disabled.
void adjustCursor(PF_ParamDef const* def, PF_EventExtra* extra) {
    if (extra->effect_win.area != PF_EA_PARAM_TITLE) return;
    PF_AdjustCursorEventInfo& cursor = extra->u.adjust_cursor;
    if (disabled(def)) {
        cursor.set_cursor = PF_Cursor_NONE;
        return;
    }
    PF_Rect const& frame = extra->effect_win.current_frame;
    int const limit = truncateToInt(static_cast<float>(frame.left) + textOffset(frame));
    A_long const x = cursor.screen_point.h;
    A_long const y = cursor.screen_point.v;
    if (limit < x && x <= frame.right && frame.top < y && y <= frame.bottom)
        cursor.set_cursor = PF_Cursor_HAND;
}

}  // namespace

PF_Err HandleEvent(int pluginId, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                   PF_LayerDef* /*output*/, PF_EventExtra* extra, int index) {
    if (extra == nullptr || extra->contextH == nullptr || *extra->contextH == nullptr) return PF_Err_NONE;
    if ((*extra->contextH)->w_type != PF_Window_EFFECT || extra->effect_win.index != index)
        return PF_Err_NONE;
    if (params == nullptr || params[index] == nullptr) return PF_Err_NONE;
    PF_ParamDef const* def = params[index];
    switch (extra->e_type) {
        case PF_Event_DRAW: return draw(in_data, out_data, def, extra);
        case PF_Event_DO_CLICK: return click(pluginId, in_data, out_data, def, extra, index);
        case PF_Event_ADJUST_CURSOR: adjustCursor(def, extra); return PF_Err_NONE;
        default: return PF_Err_NONE;
    }
}

}  // namespace Lumora::ColorExpressionData
