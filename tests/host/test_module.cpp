// A small effect module for the host tests. Compile definitions choose the
// variant: TM_NAME (file stem), TM_LIST_NAME, TM_ENTRY_NAME, TM_FLAGS_DELTA,
// TM_NO_INFO, TM_NO_LIST, TM_SIZE_EXTRA, TM_UI (asks for UI updates).
#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectSuites.h"
#include "AE_EffectUI.h"
#include "AE_GeneralPlug.h"
#include "DrawbotSuite.h"
#include "SPBasic.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "test_module_control.h"

#ifndef TM_LIST_NAME
// Without TM_LIST_NAME, the property list names the module by TM_NAME.
#define TM_LIST_NAME TM_NAME
#endif
#ifndef TM_ENTRY_NAME
// Only the name recorded in the list changes; the exported function below is always
// EntryPointFunc.
#define TM_ENTRY_NAME "EntryPointFunc"
#endif
#ifndef TM_FLAGS_DELTA
// The delta is added to out_flags in globalSetup but not to the list's eGLO value, so a nonzero
// delta makes the two disagree.
#define TM_FLAGS_DELTA 0
#endif
#ifndef TM_SIZE_EXTRA
// The extra is added only to the blob's size word, not to its bytes, so a nonzero extra makes that
// size claim more bytes than the blob holds.
#define TM_SIZE_EXTRA 0
#endif

// C linkage and default visibility keep these names findable through dlsym.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

#ifdef TM_UI
// Only the TM_UI variant asks for UPDATE_PARAMS_UI commands.
constexpr uint32_t kUpdatesUI = PF_OutFlag_SEND_UPDATE_PARAMS_UI;
#else
constexpr uint32_t kUpdatesUI = 0;
#endif
// The same flags go into the list's eGLO and into globalSetup's out_flags.
constexpr uint32_t kOutFlags = PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_CUSTOM_UI | kUpdatesUI;
constexpr uint32_t kOutFlags2 = PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE;
// The same version goes into the list's eVER and into my_version.
constexpr uint32_t kVersion = 0x00080601;

// ---- property list, built at compile time in the host's layout

constexpr std::size_t pad4(std::size_t n) { return (n + 3) / 4 * 4; }
// Adds up the bytes makeList writes, in its order. There are 10 header bytes and 12 property
// headers of 16 bytes. The values are kind 4, name, catg "Lumora" (7 rounded up to 8), the
// NUL-terminated entry, three words, eINF 4, two flag words, eMNA and aeFL 4. With an 8-character
// name and "EntryPointFunc": 10+192+4+12+8+16+12+4+8+12+4 = 282.
constexpr std::size_t listSize(std::string_view name, std::string_view entry) {
    return 10 + 12 * 16 + 4 + pad4(1 + name.size()) + 8 + pad4(entry.size() + 1) + 3 * 4 + 4 + 2 * 4 +
           pad4(1 + name.size()) + 4;
}
constexpr std::size_t kListSize = listSize(TM_LIST_NAME, TM_ENTRY_NAME);

// A size word followed by exactly kListSize bytes of properties.
struct ListBlob {
    uint32_t size;
    uint8_t bytes[kListSize];
};

// Runs at compile time, so the exported list is constant data. Words are written little-endian:
// put16 writes the low byte first.
constexpr ListBlob makeList() {
    ListBlob b{};
    b.size = kListSize + TM_SIZE_EXTRA;
    std::size_t at = 0;
    auto put8 = [&](uint32_t v) { b.bytes[at++] = static_cast<uint8_t>(v); };
    auto put16 = [&](uint32_t v) {
        put8(v & 0xFF);
        put8(v >> 8);
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    // The 10-byte header leaves each property's data starting at 2 mod 4. Padding up to 2 mod 4
    // therefore rounds each value to a multiple of four, which matches pad4 in listSize.
    auto pad = [&]() {
        while (at % 4 != 2) put8(0);
    };
    // Each property header holds "MIB8", the four-character key reversed ("kind" is written
    // d,n,i,k), a zero word and the value's length.
    auto prop = [&](std::string_view key, uint32_t len) {
        for (char c : std::string_view("MIB8")) put8(static_cast<uint8_t>(c));
        for (std::size_t i = 4; i-- > 0;) put8(static_cast<uint8_t>(key[i]));
        put32(0);
        put32(len);
    };
    // A length byte followed by the characters, then padding. For "Lumora" the length is pad4(7) =
    // 8: one length byte, six characters and one zero.
    auto text = [&](std::string_view key, std::string_view s) {
        prop(key, static_cast<uint32_t>(pad4(1 + s.size())));
        put8(static_cast<uint32_t>(s.size()));
        for (char c : s) put8(static_cast<uint8_t>(c));
        pad();
    };
    // The header is a 16-bit 1, a zero word and the property count, 12.
    put16(1);
    put32(0);
    put32(12);
    prop("kind", 4);
    // The kind's value is written in order, unlike the reversed keys.
    for (char c : std::string_view("TKFe")) put8(static_cast<uint8_t>(c));
    text("name", TM_LIST_NAME);
    text("catg", "Lumora");
    std::string_view entry = TM_ENTRY_NAME;
    // The entry name is stored as a NUL-terminated string, padded like the text values.
    prop("8664", static_cast<uint32_t>(pad4(entry.size() + 1)));
    for (char c : entry) put8(static_cast<uint8_t>(c));
    put8(0);
    pad();
    prop("ePVR", 4);
    put32(2);
    prop("eSVR", 4);
    put32(0x0001000D);
    prop("eVER", 4);
    put32(kVersion);
    prop("eINF", 2);
    put16(0);
    put16(0);
    prop("eGLO", 4);
    put32(kOutFlags);
    prop("eGL2", 4);
    put32(kOutFlags2);
    text("eMNA", TM_LIST_NAME);
    prop("aeFL", 4);
    put32(8);
    return b;
}

// One block per loaded module; tests reach it through LuTestControlBlock.
LuTestControl g_control;

// Counts each call, so tests can check that the host freed the int from preRender exactly once.
void deletePreRender(void* p) {
    ++g_control.deleteCalls;
    delete static_cast<int*>(p);
}

// Sets version and flags first, then allocates 16 bytes of global data. If the suite cannot be
// acquired or registration fails, it disposes that handle before returning, and pluginId and
// global_data are set only when both steps succeed.
PF_Err globalSetup(PF_InData* in, PF_OutData* out) {
    out->my_version = kVersion;
    out->out_flags = static_cast<PF_OutFlags>(kOutFlags + TM_FLAGS_DELTA);
    out->out_flags2 = static_cast<PF_OutFlags2>(kOutFlags2);
    PF_Handle h = in->utils->host_new_handle(16);
    if (h == nullptr) return PF_Err_OUT_OF_MEMORY;
    const void* suite = nullptr;
    if (in->pica_basicP->AcquireSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7, &suite) != 0) {
        in->utils->host_dispose_handle(h);
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    AEGP_PluginID id = 0;
    PF_Err err = static_cast<const AEGP_UtilitySuite7*>(suite)->AEGP_RegisterWithAEGP(nullptr, TM_NAME, &id);
    // The suite is released right after registering, whatever registration answered.
    in->pica_basicP->ReleaseSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7);
    if (err != PF_Err_NONE) {
        in->utils->host_dispose_handle(h);
        return err;
    }
    g_control.pluginId = id;
    out->global_data = h;
    return PF_Err_NONE;
}

// Adds eight parameters with ids 1 to 8. They take params[1] to params[8] after the input layer,
// so num_params is 9. The union fields set before each add belong to that parameter.
PF_Err paramsSetup(PF_InData* in, PF_OutData* out) {
    PF_Err err = PF_Err_NONE;
    PF_ParamDef d{};
    // Copies at most size-1 characters of the name into a zeroed d, so the name stays terminated.
    // After the first error, later params are skipped. d is reset each time so no fields carry
    // over to the next parameter.
    auto add = [&](PF_ParamType type, const char* name, A_long id) {
        d.param_type = type;
        std::strncpy(d.name, name, sizeof d.name - 1);
        d.uu.id = id;
        if (err == PF_Err_NONE) err = in->inter.add_param(in->effect_ref, -1, &d);
        d = PF_ParamDef{};
    };
    d.u.pd.num_choices = 3;
    d.u.pd.dephault = 1;
    d.u.pd.value = 1;
    // Three popup entries separated by '|'.
    d.u.pd.u.namesptr = "One|(-|Three";
    add(PF_Param_POPUP, "Mode", 1);
    d.u.bd.dephault = 1;
    d.u.bd.u.nameptr = "on";
    add(PF_Param_CHECKBOX, "Enable", 2);
    d.u.sd.valid_min = 0;
    d.u.sd.valid_max = 100;
    d.u.sd.slider_min = 0;
    d.u.sd.slider_max = 50;
    d.u.sd.dephault = 10;
    add(PF_Param_SLIDER, "Count", 3);
    d.u.fs_d.valid_min = -10;
    d.u.fs_d.valid_max = 10;
    d.u.fs_d.dephault = 0.5f;
    d.u.fs_d.precision = 2;
    add(PF_Param_FLOAT_SLIDER, "Amount", 4);
    // 16.16 fixed point: 45 degrees.
    d.u.ad.dephault = 45 * PF_Fixed_ONE;
    add(PF_Param_ANGLE, "Angle", 5);
    // The window tests read these defaults as 100 and 25 pixels on a 200 x 100 layer, that is 50 %
    // and 25 %.
    d.u.td.x_dephault = 50 * PF_Fixed_ONE;
    d.u.td.y_dephault = 25 * PF_Fixed_ONE;
    add(PF_Param_POINT, "Center", 6);
    d.u.cd.dephault = PF_Pixel{255, 10, 20, 30};
    add(PF_Param_COLOR, "Tint", 7);
    d.u.arb_d.id = 7;
    d.u.arb_d.dephault = in->utils->host_new_handle(8);
    add(PF_Param_ARBITRARY_DATA, "Data", 8);
    // The custom UI is registered only when every parameter was added.
    if (err == PF_Err_NONE) {
        PF_CustomUIInfo ui{};
        ui.events = PF_CustomEFlag_EFFECT;
        err = in->inter.register_ui(in->effect_ref, &ui);
    }
    // Reported as 9 even when adding a parameter failed.
    out->num_params = 9;
    return err;
}

// Counts each selector in arbCalls; the index is masked to 0 to 15 so it stays inside the 16
// slots. A copy gets a new handle of the source's size only. A dispose leaves the handle live when
// leakArbitrary is set.
PF_Err arbitrary(PF_InData* in, PF_ArbParamsExtra* x) {
    ++g_control.arbCalls[x->which_function & 15];
    if (x->which_function == PF_Arbitrary_COPY_FUNC) {
        PF_Handle h =
            in->utils->host_new_handle(in->utils->host_get_handle_size(x->u.copy_func_params.src_arbH));
        if (h == nullptr) return PF_Err_OUT_OF_MEMORY;
        *x->u.copy_func_params.dst_arbPH = h;
    } else if (x->which_function == PF_Arbitrary_DISPOSE_FUNC) {
        if (!g_control.leakArbitrary) in->utils->host_dispose_handle(x->u.dispose_func_params.arbH);
    }
    return PF_Err_NONE;
}

// Checks out layer 0 under checkout id 1, the id smartRender later uses for pixels, and records
// the error and result. It hands the host an int 7 with deletePreRender as its deleter, then
// answers preRenderFail, so even a failing pre-render leaves data for the host to delete.
PF_Err preRender(PF_InData* in, PF_PreRenderExtra* x) {
    PF_CheckoutResult r{};
    PF_Err err = x->cb->checkout_layer(in->effect_ref, 0, 1, &x->input->output_request, in->current_time,
                                       in->time_step, in->time_scale, &r);
    g_control.checkoutErr = err;
    g_control.checkout = r;
    if (err != PF_Err_NONE) return err;
    x->output->result_rect = r.result_rect;
    x->output->max_result_rect = r.max_result_rect;
    x->output->pre_render_data = new int(7);
    x->output->delete_pre_render_data_func = deletePreRender;
    return g_control.preRenderFail;
}

// A copy of params[uiIndex] (params[1] for an index out of range) with the
// test's ui flags, sent as the control at uiIndex.
PF_Err sendUIFlags(PF_InData* in, PF_ParamDef* params[]) {
    // Copies params[1] when uiIndex is outside 1 to num_params-1, but still sends uiIndex itself.
    // A uiType of -1 keeps the copied type. The suite is released whatever the update answered.
    const void* suite = nullptr;
    if (in->pica_basicP->AcquireSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion2, &suite) != 0) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    bool const inRange = g_control.uiIndex >= 1 && g_control.uiIndex < in->num_params;
    PF_ParamDef copy = *params[inRange ? g_control.uiIndex : 1];
    copy.ui_flags = g_control.uiFlags;
    if (g_control.uiType != -1) copy.param_type = g_control.uiType;
    PF_Err const err = static_cast<const PF_ParamUtilsSuite2*>(suite)->PF_UpdateParamUI(
        in->effect_ref, g_control.uiIndex, &copy);
    in->pica_basicP->ReleaseSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion2);
    return err;
}

// params[1] is the "Mode" popup. The UI is sent only when uiIndex is set, and the command answers
// uiAnswer.
PF_Err updateParamsUI(PF_InData* in, PF_ParamDef* params[]) {
    ++g_control.uiUpdates;
    g_control.uiSawMode = params[1]->u.pd.value;
    if (g_control.uiIndex != 0) g_control.uiErr = sendUIFlags(in, params);
    return g_control.uiAnswer;
}

// Optionally tries a UI update during render. It then checks that the pre-render int arrived, and
// reads "Center" (index 6), checking it back in. It probes checkout id 99, which preRender never
// checked out, and records where the input and output worlds lie before copying input to output.
PF_Err smartRender(PF_InData* in, PF_ParamDef* params[], PF_SmartRenderExtra* x) {
    if (g_control.uiDuringRender) g_control.renderUIErr = sendUIFlags(in, params);
    g_control.sawPreRenderData =
        x->input->pre_render_data != nullptr && *static_cast<int*>(x->input->pre_render_data) == 7;
    PF_ParamDef p{};
    PF_Err err =
        in->inter.checkout_param(in->effect_ref, 6, in->current_time, in->time_step, in->time_scale, &p);
    if (err != PF_Err_NONE) return err;
    g_control.pointX = p.u.td.x_value;
    g_control.pointY = p.u.td.y_value;
    in->inter.checkin_param(in->effect_ref, &p);

    // g_control's address serves as a marker, so an untouched pointer shows that the failed
    // checkout wrote nothing.
    PF_EffectWorld* bogus = reinterpret_cast<PF_EffectWorld*>(&g_control);
    g_control.badIdErr = x->cb->checkout_layer_pixels(in->effect_ref, 99, &bogus);
    g_control.badIdUntouched = bogus == reinterpret_cast<PF_EffectWorld*>(&g_control);

    PF_EffectWorld* src = nullptr;
    PF_EffectWorld* dst = nullptr;
    // Id 1 matches the checkout made in preRender.
    if ((err = x->cb->checkout_layer_pixels(in->effect_ref, 1, &src)) != PF_Err_NONE) return err;
    if ((err = x->cb->checkout_output(in->effect_ref, &dst)) != PF_Err_NONE) return err;
    for (auto [w, place] : {std::pair{src, g_control.inPlace}, std::pair{dst, g_control.outPlace}}) {
        place[0] = w->origin_x;
        place[1] = w->origin_y;
        place[2] = w->width;
        place[3] = w->height;
    }
    return in->utils->copy(in->effect_ref, src, dst, nullptr, nullptr);
}

// The acquire's return code is ignored; the pointer starts as nullptr.
template <class Suite>
Suite* acquire(PF_InData* in, const char* name, int32_t version) {
    const void* suite = nullptr;
    in->pica_basicP->AcquireSuite(name, version, &suite);
    return static_cast<Suite*>(const_cast<void*>(suite));
}

// One of each Drawbot thing, every object given back (but the pen when
// leakPen).
PF_Err draw(PF_InData* in, PF_EventExtra* x) {
    // Each Drawbot step runs only if every earlier one succeeded, and the first error is kept in
    // drawErr and returned. The state stack push and pop are paired around the painting.
    auto* ui = acquire<PF_EffectCustomUISuite1>(in, kPFEffectCustomUISuite, 1);
    auto* draw = acquire<DRAWBOT_DrawbotSuite1>(in, kDRAWBOT_DrawSuite, 1);
    auto* supplier = acquire<DRAWBOT_SupplierSuite1>(in, kDRAWBOT_SupplierSuite, 1);
    auto* surface = acquire<DRAWBOT_SurfaceSuite1>(in, kDRAWBOT_SurfaceSuite, 1);
    auto* path = acquire<DRAWBOT_PathSuite1>(in, kDRAWBOT_PathSuite, 1);
    DRAWBOT_DrawRef ref = nullptr;
    DRAWBOT_SupplierRef sup = nullptr;
    DRAWBOT_SurfaceRef surf = nullptr;
    DRAWBOT_PenRef pen = nullptr;
    DRAWBOT_BrushRef brush = nullptr;
    DRAWBOT_FontRef font = nullptr;
    DRAWBOT_PathRef p = nullptr;
    DRAWBOT_ColorRGBA const red{1, 0, 0, 1};
    DRAWBOT_ColorRGBA const blue{0, 0, 1, 0.5f};
    DRAWBOT_RectF32 const rect{0, 0, 4, 5};
    DRAWBOT_PointF32 const origin{3, 4};
    const DRAWBOT_UTF16Char text[] = {'H', 'i', 0};
    PF_Err err = ui->PF_GetDrawingReference(x->contextH, &ref);
    if (!err) err = draw->GetSupplier(ref, &sup);
    if (!err) err = draw->GetSurface(ref, &surf);
    if (!err) err = supplier->NewPen(sup, &red, 2.0f, &pen);
    if (!err) err = supplier->NewBrush(sup, &blue, &brush);
    if (!err) err = supplier->NewDefaultFont(sup, 12.0f, &font);
    if (!err) err = supplier->NewPath(sup, &p);
    if (!err) err = path->MoveTo(p, 1, 2);
    if (!err) err = path->LineTo(p, 3, 4);
    if (!err) err = path->BezierTo(p, 5, 6, 7, 8, 9, 10);
    if (!err) err = path->AddRect(p, &rect);
    if (!err) err = path->Close(p);
    if (!err) err = surface->SetAntiAliasPolicy(surf, kDRAWBOT_AntiAliasPolicy_High);
    if (!err) err = surface->PushStateStack(surf);
    if (!err) err = surface->PaintRect(surf, &red, &rect);
    if (!err) err = surface->FillPath(surf, brush, p, kDRAWBOT_FillType_Winding);
    if (!err) err = surface->StrokePath(surf, pen, p);
    if (!err) {
        err = surface->DrawString(surf, brush, font, text, &origin, kDRAWBOT_TextAlignment_Center,
                                  kDRAWBOT_TextTruncation_EndEllipsis, 50);
    }
    if (!err) err = surface->PopStateStack(surf);
    if (!err) err = surface->Flush(surf);
    // The surface and path are kept in the control block; the path is released just below, so
    // keptPath outlives its object.
    g_control.keptSurface = surf;
    g_control.keptPath = p;
    // Releases the path, font, brush and pen, or all but the pen with leakPen. Null references,
    // left by an early error, are skipped.
    for (DRAWBOT_ObjectRef o : {p, font, brush, g_control.leakPen ? nullptr : pen}) {
        if (o != nullptr) supplier->ReleaseObject(o);
    }
    // All five suites are released whatever error occurred.
    for (auto [name, version] : {std::pair{kPFEffectCustomUISuite, 1}, std::pair{kDRAWBOT_DrawSuite, 1},
                                 std::pair{kDRAWBOT_SupplierSuite, 1}, std::pair{kDRAWBOT_SurfaceSuite, 1},
                                 std::pair{kDRAWBOT_PathSuite, 1}}) {
        in->pica_basicP->ReleaseSuite(name, version);
    }
    g_control.drawErr = err;
    // The event is marked handled even when drawing failed.
    x->evt_out_flags |= PF_EO_HANDLED_EVENT;
    return err;
}

// A click or drag in the composition or layer window.
PF_Err windowEvent(PF_InData* in, PF_ParamDef* params[], PF_EventExtra* x) {
    // The integer screen point becomes 16.16 fixed point, so (30, 40) starts as (30*65536,
    // 40*65536). convertErr keeps the last conversion's error: frame to source, then composition
    // to layer in a composition window only.
    PF_DoClickEventInfo& rec = x->u.do_click;
    PF_FixedPoint p{rec.screen_point.h * PF_Fixed_ONE, rec.screen_point.v * PF_Fixed_ONE};
    g_control.convertErr = x->cbs.frame_to_source(x->cbs.refcon, x->contextH, &p);
    if ((*x->contextH)->w_type == PF_Window_COMP) {
        g_control.convertErr =
            x->cbs.comp_to_layer(x->cbs.refcon, x->contextH, in->current_time, in->time_scale, &p);
    }
    g_control.layerPoint = p;
    // Back in the reverse order, layer to composition and then source to frame. The errors of
    // these two calls are not recorded.
    if ((*x->contextH)->w_type == PF_Window_COMP) {
        x->cbs.layer_to_comp(x->cbs.refcon, x->contextH, in->current_time, in->time_scale, &p);
    }
    x->cbs.source_to_frame(x->cbs.refcon, x->contextH, &p);
    g_control.backToFrame = p;
    // "Center" and the change flags of "Amount" are read before any write below.
    g_control.sawCenterX = params[6]->u.td.x_value;
    g_control.sawCenterY = params[6]->u.td.y_value;
    g_control.sawChangeFlags = params[4]->uu.change_flags;
    // The written parameter is marked changed so the host takes the value.
    if (g_control.writeIndex != 0) {
        params[g_control.writeIndex]->u = g_control.writeValue;
        params[g_control.writeIndex]->uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
    }
    // A drag counts and keeps reference word 0 and last_time. A click with askDrag asks for drags
    // and leaves 77 in word 0 for them.
    if (x->e_type == PF_Event_DRAG) {
        ++g_control.drags;
        g_control.sawRefcon = x->u.drag.continue_refcon[0];
        g_control.sawLastTime = x->u.drag.last_time;
    } else if (g_control.askDrag) {
        rec.send_drag = 1;
        rec.continue_refcon[0] = 77;
    }
    return PF_Err_NONE;
}

// Records every event's type, window, index and frame. A draw goes to draw in any window, and a
// click or drag goes to windowEvent only outside the effect window; anything else succeeds with no
// action.
PF_Err event(PF_InData* in, PF_ParamDef* params[], PF_EventExtra* x) {
    ++g_control.events;
    g_control.lastEvent = x->e_type;
    g_control.lastWindow = (*x->contextH)->w_type;
    g_control.lastIndex = x->effect_win.index;
    g_control.lastFrame = x->effect_win.current_frame;
    if (x->e_type == PF_Event_DRAW) return draw(in, x);
    bool const mouse = x->e_type == PF_Event_DO_CLICK || x->e_type == PF_Event_DRAG;
    if (mouse && g_control.lastWindow != PF_Window_EFFECT) return windowEvent(in, params, x);
    return PF_Err_NONE;
}

// ABOUT writes its text through the host's sprintf, and SETDOWN counts and frees the global data.
// Commands not listed succeed with no action.
PF_Err dispatch(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef* params[], void* extra) {
    switch (cmd) {
        case PF_Cmd_ABOUT:
            in->utils->ansi.sprintf(out->return_msg, "%s v%d\rA test module.", TM_NAME, 1);
            return PF_Err_NONE;
        case PF_Cmd_GLOBAL_SETUP: return globalSetup(in, out);
        case PF_Cmd_GLOBAL_SETDOWN:
            ++g_control.setdowns;
            in->utils->host_dispose_handle(in->global_data);
            out->global_data = nullptr;
            return PF_Err_NONE;
        case PF_Cmd_PARAMS_SETUP: return paramsSetup(in, out);
        case PF_Cmd_ARBITRARY_CALLBACK: return arbitrary(in, static_cast<PF_ArbParamsExtra*>(extra));
        case PF_Cmd_EVENT: return event(in, params, static_cast<PF_EventExtra*>(extra));
        case PF_Cmd_SMART_PRE_RENDER: return preRender(in, static_cast<PF_PreRenderExtra*>(extra));
        case PF_Cmd_SMART_RENDER: return smartRender(in, params, static_cast<PF_SmartRenderExtra*>(extra));
        case PF_Cmd_UPDATE_PARAMS_UI: return updateParamsUI(in, params);
        default: return PF_Err_NONE;
    }
}

// Catches every exception so none leaves the C entry point. bad_alloc, from new int(7) in
// preRender for example, is counted and answers out of memory; any other exception answers struct
// damaged.
PF_Err entry(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef*, void* extra) {
    try {
        return dispatch(cmd, in, out, params, extra);
    } catch (const std::bad_alloc&) {
        ++g_control.caughtBadAlloc;
        return PF_Err_OUT_OF_MEMORY;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

}  // namespace

#ifndef TM_NO_LIST
// A variant built with TM_NO_LIST or TM_NO_INFO lacks that symbol.
EXPORT const ListBlob LuPropertyList = makeList();
#endif
#ifndef TM_NO_INFO
EXPORT const char LuPluginInfo[] = TM_NAME;
#endif
// Always exported; control() in test_modules.h looks it up by this name.
EXPORT LuTestControl* LuTestControlBlock() { return &g_control; }

EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                             PF_LayerDef* output, void* extra) {
    return entry(cmd, in, out, params, output, extra);
}
