// The host commands every effect answers the same way, over the effect's own
// table and render function: about, global setup and setdown, parameter
// setup, parameter-UI update, smart pre-render and smart render, and the
// dispatch around them. Nothing thrown below leaves the entry point.
//
// `Effect` describes one effect:
//   NAME, YEARS, VERSION, OUT_FLAGS, OUT_FLAGS2  about text and global setup
//   PARAM_DEFS, PARAM_SETUP, PARAM_COUNT         the table and how rows are added
//   SmartRender(pluginId, in, out, extra, values, skipCustomChannel)
// and may add:
//   UpdateParams(in, out, params, output)        parameter-UI rules (else 0)
//   GROW_BOUNDS                                  row of a "Grow Bounds" checkbox
//   GROUPS                                       parameter groups (Plugin::ParamGroup)
#pragma once

#include "AEGP_SuiteHandler.h"
#include "AE_EffectCB.h"
#include "Smart_Utils.h"
#include "lumora/memory/handle.h"
#include "lumora/plugin/default.h"
#include "lumora/plugin/param_setup.h"
#include "lumora/plugin/plugin.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <iterator>
#include <new>

namespace Lumora::Effect {

// Runs `body`, turning what it throws into the host's error code: a thrown
// int as itself, a failed allocation as out of memory, anything else as 512.
template <class Body>
PF_Err guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (int err) {
        return err;
    } catch (std::bad_alloc const&) {
        return PF_Err_OUT_OF_MEMORY;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

// A layer size at the current downsampling, the product first.
inline A_long scaledSize(A_long size, PF_RationalScale const& ds) {
    A_u_long const den = ds.den != 0 ? ds.den : 1;
    long long const v = static_cast<long long>(size) * ds.num / static_cast<long long>(den);
    return static_cast<A_long>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// r grown to contain the layer {0, 0, w, h}.
inline void growToLayer(PF_LRect& r, A_long w, A_long h) {
    r.left = std::min<A_long>(r.left, 0);
    r.top = std::min<A_long>(r.top, 0);
    r.right = std::max(r.right, w);
    r.bottom = std::max(r.bottom, h);
}

template <class Effect>
class Commands {
public:
    using ParameterDef = Plugin::ParameterDef;
    using ParameterUnionValue = Plugin::ParameterUnionValue;
    using ParameterValue = Plugin::ParameterValue;

    static constexpr std::size_t PRE_RENDER_SIZE = sizeof(ParameterUnionValue) * Effect::PARAM_COUNT;
    static constexpr std::size_t VALUES_SIZE = sizeof(ParameterValue) * Effect::PARAM_COUNT;

    // Every command of the host; never throws.
    static PF_Err entry(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        PF_LayerDef* output, void* extra) noexcept {
        return guarded([&] { return dispatch(cmd, in_data, out_data, params, output, extra); });
    }

    // The commands every effect answers; any other command answers 0.
    static PF_Err dispatch(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                           PF_LayerDef* output, void* extra) {
        switch (cmd) {
            case PF_Cmd_ABOUT:
                return Default::About(Effect::NAME, Effect::YEARS, Effect::VERSION, in_data, out_data, params,
                                      output);
            case PF_Cmd_GLOBAL_SETUP:
                return Default::GlobalSetup(Effect::VERSION, Effect::OUT_FLAGS, Effect::OUT_FLAGS2, in_data,
                                            out_data, params, output);
            case PF_Cmd_GLOBAL_SETDOWN: return Default::GlobalSetdown(in_data);
            case PF_Cmd_PARAMS_SETUP: return paramsSetup(in_data, out_data);
            case PF_Cmd_UPDATE_PARAMS_UI:
                if constexpr (requires { Effect::UpdateParams(in_data, out_data, params, output); }) {
                    return Effect::UpdateParams(in_data, out_data, params, output);
                } else {
                    return PF_Err_NONE;
                }
            case PF_Cmd_SMART_PRE_RENDER: return preRender(in_data, static_cast<PF_PreRenderExtra*>(extra));
            case PF_Cmd_SMART_RENDER:
                return smartRender(in_data, out_data, static_cast<PF_SmartRenderExtra*>(extra));
            default: return PF_Err_NONE;
        }
    }

    // Adds table row r through its add function into `def`, which the caller
    // cleared and gave the row's flags.
    static PF_Err addRow(PF_InData* in_data, PF_ParamDef& def, int r) {
        ParameterDef const& row = Effect::PARAM_DEFS[r];
        Plugin::ParamSetup const& setup = Effect::PARAM_SETUP[r];
        using Plugin::Add;
        switch (setup.add) {
            case Add::Popup: return Plugin::addPopup(in_data, def, row, setup.items.data());
            case Add::Slider: return Plugin::addSlider(in_data, def, row);
            case Add::Checkbox: return Plugin::addCheckbox(in_data, def, row, "");
            case Add::Point: return Plugin::addPoint(in_data, def, row, false);
            case Add::Float: return Plugin::addFloat(in_data, def, row, setup.precision);
            case Add::Percent: return Plugin::addPercent(in_data, def, row, setup.precision);
            case Add::Angle: return Plugin::addAngle(in_data, def, row);
            case Add::Color: return Plugin::addColor(in_data, def, row);
            case Add::Layer: return Plugin::addLayer(in_data, def, row);
            case Add::CustomChannel: break;
        }
        return PF_Err_BAD_CALLBACK_PARAM;
    }

    // Clears `def`, gives it row r's flags and adds the row.
    static PF_Err addClearedRow(PF_InData* in_data, PF_ParamDef& def, int r) {
        std::memset(&def, 0, sizeof(def));
        def.flags = Effect::PARAM_SETUP[r].flags;
        return addRow(in_data, def, r);
    }

    // Rows in table order, a group's start before its first row and its end
    // after its last; the first add that fails ends setup with its error. The
    // parameter count (the rows, the groups' starts and ends and the input
    // layer) is set either way.
    static PF_Err paramsSetup(PF_InData* in_data, PF_OutData* out_data) {
        PF_ParamDef def;
        PF_Err err = PF_Err_NONE;
        for (int r = 0; r < Effect::PARAM_COUNT && err == PF_Err_NONE; ++r) {
            std::int32_t const id = Effect::PARAM_DEFS[r].id;
            err = addGroupEdges(in_data, def, id, true);
            if (err == PF_Err_NONE) err = addClearedRow(in_data, def, r);
            if (err == PF_Err_NONE) err = addGroupEdges(in_data, def, id, false);
        }
        out_data->num_params = Effect::PARAM_COUNT + 2 * groupCount() + 1;
        return err;
    }

    // Reads every row's value into a new pre-render handle (disposed by the
    // host through the delete function) and asks for the whole input layer.
    static PF_Err preRender(PF_InData* in_data, PF_PreRenderExtra* extra) {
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
        disposeHandle_.store(handles->host_dispose_handle);
        extra->output->pre_render_data = handle;
        extra->output->delete_pre_render_data_func = deletePreRenderData;

        std::memset(static_cast<void*>(block), 0, PRE_RENDER_SIZE);
        PF_Err err = Plugin::checkoutParams(in_data, Effect::PARAM_DEFS, Effect::PARAM_COUNT, block);
        bool const growBounds = growsBounds(block);
        handles->host_unlock_handle(handle);
        if (err != PF_Err_NONE) return err;

        A_long const W = scaledSize(in_data->width, in_data->downsample_x);
        A_long const H = scaledSize(in_data->height, in_data->downsample_y);
        request.preserve_rgb_of_zero_alpha = 1;
        growToLayer(request.rect, W, H);
        extra->output->flags |= PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS;

        PF_CheckoutResult checkout;
        std::memset(&checkout, 0, sizeof(checkout));
        err = extra->cb->checkout_layer(in_data->effect_ref, 0, 0, &request, in_data->current_time,
                                        in_data->time_step, in_data->time_scale, &checkout);
        if (err != PF_Err_NONE) return err;

        PF_LRect result = checkout.result_rect;
        PF_LRect max = checkout.max_result_rect;
        if (growBounds) {
            err = growTextAndShapeLayers(in_data, suites, W, H, result, max);
            if (err != PF_Err_NONE) return err;
        }
        UnionLRect(&result, &extra->output->result_rect);
        UnionLRect(&max, &extra->output->max_result_rect);
        return PF_Err_NONE;
    }

    // Expands the pre-render values into the render array and calls the
    // effect's render with the plug-in id of the global data.
    static PF_Err smartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra) {
        AEGP_SuiteHandler suites(in_data->pica_basicP);
        std::int32_t pluginId = 0;
        if (!Default::readPluginId(in_data, &pluginId)) return PF_Err_BAD_CALLBACK_PARAM;

        PF_UtilCallbacks* utils = in_data->utils;
        auto const preRenderData = static_cast<PF_Handle>(extra->input->pre_render_data);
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

        for (int r = 0; r < Effect::PARAM_COUNT; ++r) {
            values[r].id = Effect::PARAM_DEFS[r].id;
            values[r].kind = Effect::PARAM_DEFS[r].kind;
            values[r].value = slots[r];
        }
        return Effect::SmartRender(pluginId, in_data, out_data, extra, values, false);
    }

private:
    static constexpr int groupCount() {
        if constexpr (requires { Effect::GROUPS; }) {
            return static_cast<int>(std::size(Effect::GROUPS));
        } else {
            return 0;
        }
    }

    // The starts of groups that open just before row `id` (`before`), or the
    // ends of groups that close just after it.
    static PF_Err addGroupEdges(PF_InData* in_data, PF_ParamDef& def, std::int32_t id, bool before) {
        if constexpr (requires { Effect::GROUPS; }) {
            static_assert(Plugin::groupsFit(Effect::PARAM_DEFS, Effect::GROUPS));
            for (Plugin::ParamGroup const& g : Effect::GROUPS) {
                PF_Err err = PF_Err_NONE;
                if (before && g.startId == id - 1) {
                    std::memset(&def, 0, sizeof(def));
                    err = Plugin::addTopic(in_data, def, g.startId, g.name);
                } else if (!before && g.endId == id + 1) {
                    std::memset(&def, 0, sizeof(def));
                    err = Plugin::addTopicEnd(in_data, def, g.endId);
                }
                if (err != PF_Err_NONE) return err;
            }
        }
        return PF_Err_NONE;
    }

    static bool growsBounds(ParameterUnionValue const* block) {
        if constexpr (requires { Effect::GROW_BOUNDS; }) {
            return block[Effect::GROW_BOUNDS - 1].boolean;
        } else {
            return false;
        }
    }

    // On a text or shape layer with content, the result grows to the whole
    // layer (and the maximum result with it).
    static PF_Err growTextAndShapeLayers(PF_InData* in_data, AEGP_SuiteHandler& suites, A_long W, A_long H,
                                         PF_LRect& result, PF_LRect& max) {
        AEGP_LayerH layer = nullptr;
        PF_Err err = suites.PFInterfaceSuite1()->AEGP_GetEffectLayer(in_data->effect_ref, &layer);
        if (err != PF_Err_NONE) return err;
        AEGP_ObjectType type = AEGP_ObjectType_NONE;
        err = suites.LayerSuite13()->AEGP_GetLayerObjectType(layer, &type);
        bool const textOrShape = type == AEGP_ObjectType_TEXT || type == AEGP_ObjectType_VECTOR;
        if (textOrShape && !IsEmptyRect(&result)) {
            growToLayer(result, W, H);
            max.left = std::min(max.left, result.left);
            max.top = std::min(max.top, result.top);
            max.right = std::max(max.right, result.right);
            max.bottom = std::max(max.bottom, result.bottom);
        }
        return err;
    }

    // The pre-render data's delete function gets only the data pointer; it
    // reaches the host's handle services through the dispose function of the
    // handle suite that made the handle (host suites live as long as the host).
    static inline std::atomic<void (*)(PF_Handle)> disposeHandle_{nullptr};

    static void deletePreRenderData(void* data) {
        if (data == nullptr) return;
        if (auto dispose = disposeHandle_.load()) dispose(static_cast<PF_Handle>(data));
    }
};

// The render a module publishes through LuPluginInfo: the effect's render,
// with nothing thrown out of it. Whoever calls it hands the values in table
// order; values that are not the table's rows (a missing array, an id or kind
// that differs) answer 516 and render nothing.
template <class Effect>
PF_Err publishedRender(int pluginId, PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                       Plugin::ParameterValue const* values, bool skipCustomChannel) noexcept {
    if (values == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    for (int r = 0; r < Effect::PARAM_COUNT; ++r) {
        if (values[r].id != Effect::PARAM_DEFS[r].id || values[r].kind != Effect::PARAM_DEFS[r].kind) {
            return PF_Err_BAD_CALLBACK_PARAM;
        }
    }
    return guarded(
        [&] { return Effect::SmartRender(pluginId, in_data, out_data, extra, values, skipCustomChannel); });
}

}  // namespace Lumora::Effect
