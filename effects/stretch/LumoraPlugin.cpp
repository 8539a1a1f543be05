#include "LumoraPlugin.h"

#include "LumoraParams.h"

#include "AEGP_SuiteHandler.h"
#include "Smart_Utils.h"
#include "lumora/custom_data/color_expression_data.h"
#include "lumora/plugin/property_list.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

using Lumora::Plugin::ParameterUnionValue;
using Lumora::Plugin::ParameterValue;

extern "C" LUMORA_EXPORT const LuPluginInfoRecord LuPluginInfo = {
    Stretcher::PARAM_DEFS, Stretcher::PARAM_COUNT, nullptr, nullptr, LuSmartRender};

LUMORA_PROPERTY_LIST("LumoraStretch", Stretcher::OUT_FLAGS, Stretcher::OUT_FLAGS2)

namespace Stretcher {

namespace {

constexpr std::size_t PRE_RENDER_SIZE = sizeof(ParameterUnionValue) * PARAM_COUNT;  // 1080
constexpr std::size_t VALUES_SIZE = sizeof(ParameterValue) * PARAM_COUNT;           // 1440
constexpr int GROW_BOUNDS_SLOT = GROW_BOUNDS - 1;

// The pre-render data's delete function gets only the data pointer; it reaches
// the host's handle services through the dispose function of the handle suite
// that made the handle (host suites live as long as the host process).
std::atomic<void (*)(PF_Handle)> g_disposeHandle{nullptr};

void deletePreRenderData(void* data) {
    if (data == nullptr) return;
    if (auto dispose = g_disposeHandle.load()) dispose(static_cast<PF_Handle>(data));
}

PF_Err addRow(PF_InData* in_data, PF_ParamDef& def, int r) {
    ParameterDef const& row = PARAM_DEFS[r];
    ParamSetup const& setup = PARAM_SETUP[r];
    namespace P = Lumora::Plugin;
    switch (setup.add) {
    case Add::Popup: return P::addPopup(in_data, def, row, setup.items.data());
    case Add::Checkbox: return P::addCheckbox(in_data, def, row, "");
    case Add::Point: return P::addPoint(in_data, def, row, false);
    case Add::Float: return P::addFloat(in_data, def, row, setup.precision);
    case Add::Percent: return P::addPercent(in_data, def, row, setup.precision);
    case Add::Angle: return P::addAngle(in_data, def, row);
    case Add::Color: return P::addColor(in_data, def, row);
    case Add::CustomChannel: break;
    }
    return PF_Err_BAD_CALLBACK_PARAM;
}

// The "Custom Channel" colour-expression parameter, added by its own step.
PF_Err addCustomChannel(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef& def) {
    std::memset(&def, 0, sizeof(def));
    Lumora::ColorExpressionData::NewDefaultData(in_data, out_data, nullptr, &def.u.arb_d.dephault,
                                                CUSTOM_CHANNEL_DEFAULT);
    // A parameter without its default value is of no use to the host.
    if (def.u.arb_d.dephault == nullptr) return PF_Err_OUT_OF_MEMORY;
    def.uu.id = CUSTOM_CHANNEL;
    def.ui_flags = PF_PUI_TOPIC;
    def.ui_width = 0;
    def.ui_height = 0;
    def.param_type = PF_Param_ARBITRARY_DATA;
    in_data->utils->ansi.strcpy(def.name, "Custom Channel");
    def.flags = 0;
    def.u.arb_d.id = CUSTOM_CHANNEL;
    def.u.arb_d.pad = 0;
    def.u.arb_d.value = nullptr;
    def.u.arb_d.refconPV = nullptr;
    PF_ArbitraryH const dephault = def.u.arb_d.dephault;
    PF_Err const err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
    // The host did not take the default: give it back.
    if (err != PF_Err_NONE) in_data->utils->host_dispose_handle(dephault);
    return err;
}

PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data) {
    PF_ParamDef def;
    PF_Err err = PF_Err_NONE;
    for (int r = 0; r < PARAM_COUNT; ++r) {
        if (PARAM_SETUP[r].add == Add::CustomChannel) {
            // Added even after an earlier row failed; its own failure ends setup.
            if (PF_Err const customErr = addCustomChannel(in_data, out_data, def)) return customErr;
            continue;
        }
        if (err != PF_Err_NONE) {
            if (PARAM_DEFS[r].id < CUSTOM_CHANNEL) continue;
            break;
        }
        std::memset(&def, 0, sizeof(def));
        def.flags = PARAM_SETUP[r].flags;
        err = addRow(in_data, def, r);
    }
    if (err == PF_Err_NONE) {
        PF_CustomUIInfo ci;
        std::memset(&ci, 0, sizeof(ci));
        ci.events = PF_CustomEFlag_COMP | PF_CustomEFlag_LAYER | PF_CustomEFlag_EFFECT;
        err = in_data->inter.register_ui(in_data->effect_ref, &ci);
    }
    out_data->num_params = PARAM_COUNT + 1;
    return err;
}

PF_Err HandleEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                   PF_LayerDef* output, PF_EventExtra* extra) {
    std::int32_t pluginId = 0;
    if (!Lumora::Default::readPluginId(in_data, &pluginId)) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    if (PF_Err const err = Lumora::ColorExpressionData::HandleEvent(
            pluginId, in_data, out_data, params, output, extra, CUSTOM_CHANNEL)) {
        return err;
    }
    return UI::HandleEvent(in_data, out_data, params, output, extra);
}

A_long scaled(A_long size, PF_RationalScale const& ds) {
    A_u_long const den = ds.den != 0 ? ds.den : 1;
    long long const v = static_cast<long long>(size) * ds.num / static_cast<long long>(den);
    return static_cast<A_long>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

PF_Err SmartPreRender(PF_InData* in_data, PF_OutData* /*out_data*/, PF_PreRenderExtra* extra) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    PF_RenderRequest request = extra->input->output_request;

    PF_HandleSuite2* handles = suites.HandleSuite2();
    PF_Handle handle = handles->host_new_handle(PRE_RENDER_SIZE);
    if (handle == nullptr) return PF_Err_OUT_OF_MEMORY;
    auto* block = static_cast<ParameterUnionValue*>(handles->host_lock_handle(handle));
    if (block == nullptr) {
        handles->host_dispose_handle(handle);
        return PF_Err_OUT_OF_MEMORY;
    }
    g_disposeHandle.store(handles->host_dispose_handle);
    extra->output->pre_render_data = handle;
    extra->output->delete_pre_render_data_func = deletePreRenderData;

    std::memset(static_cast<void*>(block), 0, PRE_RENDER_SIZE);
    PF_Err err = Lumora::Plugin::checkoutParams(in_data, PARAM_DEFS, PARAM_COUNT, block);
    bool const growBounds = block[GROW_BOUNDS_SLOT].boolean;
    handles->host_unlock_handle(handle);
    if (err != PF_Err_NONE) return err;

    A_long const W = scaled(in_data->width, in_data->downsample_x);
    A_long const H = scaled(in_data->height, in_data->downsample_y);
    request.preserve_rgb_of_zero_alpha = 1;
    request.rect.left = std::min<A_long>(request.rect.left, 0);
    request.rect.top = std::min<A_long>(request.rect.top, 0);
    request.rect.right = std::max(request.rect.right, W);
    request.rect.bottom = std::max(request.rect.bottom, H);
    extra->output->flags |= PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS;

    PF_CheckoutResult checkout;
    std::memset(&checkout, 0, sizeof(checkout));
    err = extra->cb->checkout_layer(in_data->effect_ref, 0, 0, &request, in_data->current_time,
                                    in_data->time_step, in_data->time_scale, &checkout);
    if (err != PF_Err_NONE) return err;

    PF_LRect result = checkout.result_rect;
    PF_LRect max = checkout.max_result_rect;
    if (growBounds) {
        AEGP_LayerH layer = nullptr;
        err = suites.PFInterfaceSuite1()->AEGP_GetEffectLayer(in_data->effect_ref, &layer);
        if (err != PF_Err_NONE) return err;
        AEGP_ObjectType type = AEGP_ObjectType_NONE;
        err = suites.LayerSuite13()->AEGP_GetLayerObjectType(layer, &type);
        bool const textOrShape = type == AEGP_ObjectType_TEXT || type == AEGP_ObjectType_VECTOR;
        if (textOrShape && !IsEmptyRect(&result)) {
            result.left = std::min<A_long>(result.left, 0);
            result.top = std::min<A_long>(result.top, 0);
            result.right = std::max(result.right, W);
            result.bottom = std::max(result.bottom, H);
            max.left = std::min(max.left, result.left);
            max.top = std::min(max.top, result.top);
            max.right = std::max(max.right, result.right);
            max.bottom = std::max(max.bottom, result.bottom);
        }
        if (err != PF_Err_NONE) return err;
    }
    UnionLRect(&result, &extra->output->result_rect);
    UnionLRect(&max, &extra->output->max_result_rect);
    return PF_Err_NONE;
}

// Keeps a locked handle locked for one scope.
class HandleLock {
public:
    HandleLock(PF_UtilCallbacks* utils, PF_Handle h) : utils_(utils), h_(h) {
        block_ = h != nullptr ? utils->host_lock_handle(h) : nullptr;
    }
    ~HandleLock() {
        if (block_ != nullptr) utils_->host_unlock_handle(h_);
    }
    HandleLock(HandleLock const&) = delete;
    HandleLock& operator=(HandleLock const&) = delete;
    void* block() const { return block_; }

private:
    PF_UtilCallbacks* utils_;
    PF_Handle h_;
    void* block_;
};

// Disposes a handle at the end of a scope.
class HandleOwner {
public:
    HandleOwner(PF_UtilCallbacks* utils, PF_Handle h) : utils_(utils), h_(h) {}
    ~HandleOwner() {
        if (h_ != nullptr) utils_->host_dispose_handle(h_);
    }
    HandleOwner(HandleOwner const&) = delete;
    HandleOwner& operator=(HandleOwner const&) = delete;
    PF_Handle get() const { return h_; }

private:
    PF_UtilCallbacks* utils_;
    PF_Handle h_;
};

PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    std::int32_t pluginId = 0;
    if (!Lumora::Default::readPluginId(in_data, &pluginId)) return PF_Err_BAD_CALLBACK_PARAM;

    PF_UtilCallbacks* utils = in_data->utils;
    PF_Handle preRenderData = static_cast<PF_Handle>(extra->input->pre_render_data);
    if (preRenderData == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // The block must hold every row's value.
    if (utils->host_get_handle_size(preRenderData) < PRE_RENDER_SIZE) return PF_Err_BAD_CALLBACK_PARAM;
    HandleLock preRenderLock(utils, preRenderData);
    auto const* slots = static_cast<ParameterUnionValue const*>(preRenderLock.block());
    if (slots == nullptr) return PF_Err_BAD_CALLBACK_PARAM;

    HandleOwner valuesHandle(utils, utils->host_new_handle(VALUES_SIZE));
    if (valuesHandle.get() == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    HandleLock valuesLock(utils, valuesHandle.get());
    auto* values = static_cast<ParameterValue*>(valuesLock.block());
    if (values == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;

    for (int r = 0; r < PARAM_COUNT; ++r) {
        values[r].id = PARAM_DEFS[r].id;
        values[r].kind = PARAM_DEFS[r].kind;
        values[r].value = slots[r];
    }
    return LuSmartRender(pluginId, in_data, out_data, extra, values, false);
}

PF_Err Dispatch(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                PF_LayerDef* output, void* extra) {
    switch (cmd) {
    case PF_Cmd_ABOUT:
        return Lumora::Default::About(PLUGIN_NAME, PLUGIN_YEARS, VERSION, in_data, out_data, params,
                                      output);
    case PF_Cmd_GLOBAL_SETUP:
        return Lumora::Default::GlobalSetup(VERSION, OUT_FLAGS, OUT_FLAGS2, in_data, out_data,
                                            params, output);
    case PF_Cmd_GLOBAL_SETDOWN:
        return Lumora::Default::GlobalSetdown(in_data);
    case PF_Cmd_PARAMS_SETUP:
        return ParamsSetup(in_data, out_data);
    case PF_Cmd_UPDATE_PARAMS_UI:
        return UpdateParams(in_data, out_data, params, output);
    case PF_Cmd_EVENT:
        return HandleEvent(in_data, out_data, params, output, static_cast<PF_EventExtra*>(extra));
    case PF_Cmd_ARBITRARY_CALLBACK:
        return Lumora::ColorExpressionData::HandleData(
            in_data, out_data, params, output, static_cast<PF_ArbParamsExtra*>(extra), CUSTOM_CHANNEL);
    case PF_Cmd_SMART_PRE_RENDER:
        return SmartPreRender(in_data, out_data, static_cast<PF_PreRenderExtra*>(extra));
    case PF_Cmd_SMART_RENDER:
        return SmartRender(in_data, out_data, static_cast<PF_SmartRenderExtra*>(extra));
    default:
        return PF_Err_NONE;
    }
}

}  // namespace

}  // namespace Stretcher

extern "C" LUMORA_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data,
                                               PF_OutData* out_data, PF_ParamDef* params[],
                                               PF_LayerDef* output, void* extra) {
    try {
        return Stretcher::Dispatch(cmd, in_data, out_data, params, output, extra);
    } catch (int err) {
        return err;
    } catch (std::bad_alloc const&) {
        return PF_Err_OUT_OF_MEMORY;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}
