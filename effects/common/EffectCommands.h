// The host commands the stretch and smear effects answer alike: parameter
// setup over the effect's table with its colour-expression parameter, custom-UI
// events, smart pre-render and smart render, and the dispatch around them.
//
// `Effect` describes one effect:
//   NAME, YEARS, VERSION, OUT_FLAGS, OUT_FLAGS2    about text and global setup
//   PARAM_DEFS, PARAM_SETUP, PARAM_COUNT           the table and how rows are added
//   CUSTOM_CHANNEL, CUSTOM_CHANNEL_DEFAULT         row of the colour-expression parameter
//   GROW_BOUNDS                                    row of "Grow Bounds"
//   UpdateParams(in, out, params, output)          parameter-UI rules
//   HandleUIEvent(in, out, params, output, extra)  on-screen handles
//   SmartRender(pluginId, in, out, extra, values, skipCustomChannel)
#pragma once

#include "ParamSetup.h"

#include "AEGP_SuiteHandler.h"
#include "AE_EffectCB.h"
#include "Smart_Utils.h"
#include "lumora/custom_data/color_expression_data.h"
#include "lumora/plugin/default.h"
#include "lumora/plugin/plugin.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>

namespace LumoraEffect {

// Runs `body`, turning what it throws into the host's error code: a thrown
// int as itself, a failed allocation as out of memory, anything else as 512.
template <class Body>
PF_Err guarded(Body&& body) noexcept {
    // When nothing is thrown, the body's own result is passed through unchanged.
    try {
        return body();
    } catch (int err) {
        // A thrown int is taken as a host error code as it stands, so PF_Err values thrown by the
        // body come back unchanged.
        return err;
    } catch (std::bad_alloc const&) {
        return PF_Err_OUT_OF_MEMORY;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

// Answers the host's commands for one effect with static members only; Effect supplies the
// constants and hooks listed at the top of this header.
template <class Effect>
class Commands {
    using ParameterDef = Lumora::Plugin::ParameterDef;
    using ParameterUnionValue = Lumora::Plugin::ParameterUnionValue;
    using ParameterValue = Lumora::Plugin::ParameterValue;

    // Bytes of the pre-render handle: one ParameterUnionValue per table row, in row order.
    // smartPreRender allocates exactly this, and smartRender refuses a smaller handle.
    static constexpr std::size_t PRE_RENDER_SIZE = sizeof(ParameterUnionValue) * Effect::PARAM_COUNT;
    // Bytes of the block handed to Effect::SmartRender: one ParameterValue (id, kind and value)
    // per table row.
    static constexpr std::size_t VALUES_SIZE = sizeof(ParameterValue) * Effect::PARAM_COUNT;

public:
    // Every command of the host; never throws.
    static PF_Err entry(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        PF_LayerDef* output, void* extra) noexcept {
        // dispatch may throw; guarded turns that into an error code, so nothing leaves this
        // noexcept entry point, which the host reaches through a C function.
        return guarded([&] { return dispatch(cmd, in_data, out_data, params, output, extra); });
    }

private:
    static PF_Err dispatch(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                           PF_LayerDef* output, void* extra) {
        // Any command not listed here is answered with no error and no work.
        switch (cmd) {
        case PF_Cmd_ABOUT:
            return Lumora::Default::About(Effect::NAME, Effect::YEARS, Effect::VERSION, in_data, out_data,
                                          params, output);
        case PF_Cmd_GLOBAL_SETUP:
            return Lumora::Default::GlobalSetup(Effect::VERSION, Effect::OUT_FLAGS, Effect::OUT_FLAGS2,
                                                in_data, out_data, params, output);
        case PF_Cmd_GLOBAL_SETDOWN:
            return Lumora::Default::GlobalSetdown(in_data);
        case PF_Cmd_PARAMS_SETUP:
            return paramsSetup(in_data, out_data);
        case PF_Cmd_UPDATE_PARAMS_UI:
            return Effect::UpdateParams(in_data, out_data, params, output);
        case PF_Cmd_EVENT:
            return handleEvent(in_data, out_data, params, output, static_cast<PF_EventExtra*>(extra));
        // Arbitrary-data callbacks go to the colour-expression data code, which is told which
        // parameter id is the custom channel.
        case PF_Cmd_ARBITRARY_CALLBACK:
            return Lumora::ColorExpressionData::HandleData(in_data, out_data, params, output,
                                                           static_cast<PF_ArbParamsExtra*>(extra),
                                                           Effect::CUSTOM_CHANNEL);
        // Pre-render and render are separate calls; the handle made in smartPreRender reaches
        // smartRender through extra->input->pre_render_data.
        case PF_Cmd_SMART_PRE_RENDER:
            return smartPreRender(in_data, static_cast<PF_PreRenderExtra*>(extra));
        case PF_Cmd_SMART_RENDER:
            return smartRender(in_data, out_data, static_cast<PF_SmartRenderExtra*>(extra));
        default:
            return PF_Err_NONE;
        }
    }

    // Adds table row r through the Lumora add function named by its ParamSetup.add; def has
    // already been cleared and given its flags by paramsSetup. CustomChannel rows, and any Add
    // value not listed, return PF_Err_BAD_CALLBACK_PARAM; that row needs out_data, which this
    // function does not take, and goes through addCustomChannel.
    static PF_Err addRow(PF_InData* in_data, PF_ParamDef& def, int r) {
        ParameterDef const& row = Effect::PARAM_DEFS[r];
        ParamSetup const& setup = Effect::PARAM_SETUP[r];
        namespace P = Lumora::Plugin;
        switch (setup.add) {
        // items.data() is passed as a C string, so this relies on the item text being a
        // NUL-terminated literal, as ParamSetup requires.
        case Add::Popup: return P::addPopup(in_data, def, row, setup.items.data());
        case Add::Slider: return P::addSlider(in_data, def, row);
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

    // The "Custom Channel" colour-expression parameter, added by its own step:
    // the definition is cleared first, then its default is made into it.
    static PF_Err addCustomChannel(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef& def) {
        // Clearing first sets every field not written below to zero, and leaves dephault null, so
        // a failed NewDefaultData is caught by the check that follows.
        std::memset(&def, 0, sizeof(def));
        // Makes a new handle holding the default colour expression from CUSTOM_CHANNEL_DEFAULT and
        // stores it in the definition's dephault slot.
        Lumora::ColorExpressionData::NewDefaultData(in_data, out_data, nullptr, &def.u.arb_d.dephault,
                                                    Effect::CUSTOM_CHANNEL_DEFAULT);
        // A parameter without its default value is of no use to the host.
        if (def.u.arb_d.dephault == nullptr) return PF_Err_OUT_OF_MEMORY;
        // The host parameter id and the arbitrary-data id are both CUSTOM_CHANNEL; the second is
        // narrowed to A_short, so the id must fit in 16 bits.
        def.uu.id = Effect::CUSTOM_CHANNEL;
        def.ui_flags = PF_PUI_TOPIC;
        def.ui_width = 0;
        def.ui_height = 0;
        def.param_type = PF_Param_ARBITRARY_DATA;
        in_data->utils->ansi.strcpy(def.name, "Custom Channel");
        def.flags = 0;
        def.u.arb_d.id = static_cast<A_short>(Effect::CUSTOM_CHANNEL);
        def.u.arb_d.pad = 0;
        def.u.arb_d.value = nullptr;
        def.u.arb_d.refconPV = nullptr;
        // Copied before add_param, so the handle can still be disposed if the call fails, whatever
        // the call leaves in def.
        PF_ArbitraryH const dephault = def.u.arb_d.dephault;
        // Index -1 is what the SDK's add macros pass. On success the host owns the default handle,
        // and it must not be disposed here.
        PF_Err const err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
        // The host did not take the default: give it back.
        if (err != PF_Err_NONE) in_data->utils->host_dispose_handle(dephault);
        return err;
    }

    // Rows are added in order. A failing row before the custom channel skips
    // the rows up to it, which is still added; a failure from there on ends
    // setup. The parameter count is set unless the custom channel failed.
    static PF_Err paramsSetup(PF_InData* in_data, PF_OutData* out_data) {
        // One definition is reused for every row, and each add clears it before use.
        PF_ParamDef def;
        PF_Err err = PF_Err_NONE;
        for (int r = 0; r < Effect::PARAM_COUNT; ++r) {
            // The custom channel row is added whatever happened to earlier rows. If it fails, the
            // function returns at once, before num_params is set.
            if (Effect::PARAM_SETUP[r].add == Add::CustomChannel) {
                if (PF_Err const customErr = addCustomChannel(in_data, out_data, def)) return customErr;
                continue;
            }
            // After a failed row, rows are told apart by parameter id, not by index. Ids below
            // CUSTOM_CHANNEL are skipped, so the loop can still reach the custom channel, and the
            // first other row with a higher or equal id ends the loop. With CUSTOM_CHANNEL 10, a
            // failure at id 3 skips ids 4 to 9, adds the custom channel, then stops at id 11.
            if (err != PF_Err_NONE) {
                if (Effect::PARAM_DEFS[r].id < Effect::CUSTOM_CHANNEL) continue;
                break;
            }
            // Each row starts from a zeroed definition carrying the host flags from its
            // ParamSetup.
            std::memset(&def, 0, sizeof(def));
            def.flags = Effect::PARAM_SETUP[r].flags;
            err = addRow(in_data, def, r);
        }
        // Custom UI is registered only when every row went in, and asks for events in composition,
        // layer and effect-control windows.
        if (err == PF_Err_NONE) {
            PF_CustomUIInfo ci;
            std::memset(&ci, 0, sizeof(ci));
            ci.events = PF_CustomEFlag_COMP | PF_CustomEFlag_LAYER | PF_CustomEFlag_EFFECT;
            err = in_data->inter.register_ui(in_data->effect_ref, &ci);
        }
        // Set even after a row failure: PARAM_COUNT rows plus one for the input layer, which the
        // host counts as parameter 0.
        out_data->num_params = Effect::PARAM_COUNT + 1;
        return err;
    }

    static PF_Err handleEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                              PF_LayerDef* output, PF_EventExtra* extra) {
        // Both event handlers need the plugin id; without it the event fails as a damaged
        // structure.
        std::int32_t pluginId = 0;
        if (!Lumora::Default::readPluginId(in_data, &pluginId)) return PF_Err_INTERNAL_STRUCT_DAMAGED;
        // The colour-expression data sees the event first. An error from it stops the event before
        // it reaches the effect's own handles; otherwise both handle it.
        if (PF_Err const err = Lumora::ColorExpressionData::HandleEvent(
                pluginId, in_data, out_data, params, output, extra, Effect::CUSTOM_CHANNEL)) {
            return err;
        }
        return Effect::HandleUIEvent(in_data, out_data, params, output, extra);
    }

    // The pre-render data's delete function gets only the data pointer; it
    // reaches the host's handle services through the dispose function of the
    // handle suite that made the handle (host suites live as long as the host).
    static inline std::atomic<void (*)(PF_Handle)> disposeHandle_{nullptr};

    // Null data, or a call made before any pre-render has stored the dispose function, does
    // nothing.
    static void deletePreRenderData(void* data) {
        if (data == nullptr) return;
        if (auto dispose = disposeHandle_.load()) dispose(static_cast<PF_Handle>(data));
    }

    // A layer size at the current downsampling, the product first.
    static A_long scaled(A_long size, PF_RationalScale const& ds) {
        // A zero denominator is read as 1. The product is taken in 64 bits before dividing, then
        // clamped to the int range: 1921 at 1/2 gives 1921 * 1 / 2 = 960, truncated.
        A_u_long const den = ds.den != 0 ? ds.den : 1;
        long long const v = static_cast<long long>(size) * ds.num / static_cast<long long>(den);
        return static_cast<A_long>(std::clamp<long long>(v, INT_MIN, INT_MAX));
    }

    // Widens r to cover the layer rectangle from (0, 0) to (w, h) and never shrinks it: {10, -5,
    // 50, 40} with w 100 and h 80 becomes {0, -5, 100, 80}.
    static void growToLayer(PF_LRect& r, A_long w, A_long h) {
        r.left = std::min<A_long>(r.left, 0);
        r.top = std::min<A_long>(r.top, 0);
        r.right = std::max(r.right, w);
        r.bottom = std::max(r.bottom, h);
    }

    // Reads the parameters into a host handle for the render and asks for the input layer over at
    // least the whole layer. It reports result rects that text and shape layers widen when the
    // Grow Bounds row is on.
    static PF_Err smartPreRender(PF_InData* in_data, PF_PreRenderExtra* extra) {
        AEGP_SuiteHandler suites(in_data->pica_basicP);
        // Copied, so the request handed to checkout_layer can be widened without touching the
        // host's input.
        PF_RenderRequest request = extra->input->output_request;

        PF_HandleSuite2* handles = suites.HandleSuite2();
        PF_Handle handle = handles->host_new_handle(PRE_RENDER_SIZE);
        if (handle == nullptr) return PF_Err_OUT_OF_MEMORY;
        auto* block = static_cast<ParameterUnionValue*>(handles->host_lock_handle(handle));
        // A handle that cannot be locked is freed here, because it has not yet been handed to the
        // host.
        if (block == nullptr) {
            handles->host_dispose_handle(handle);
            return PF_Err_OUT_OF_MEMORY;
        }
        // Stored before the handle is attached, so deletePreRenderData can free it from the moment
        // the host holds it.
        disposeHandle_.store(handles->host_dispose_handle);
        // From here the host holds the handle and frees it through deletePreRenderData.
        extra->output->pre_render_data = handle;
        extra->output->delete_pre_render_data_func = deletePreRenderData;

        // Zeroing first leaves any slot that checkoutParams does not fill at zero, rather than
        // whatever the new handle held.
        std::memset(static_cast<void*>(block), 0, PRE_RENDER_SIZE);
        PF_Err err = Lumora::Plugin::checkoutParams(in_data, Effect::PARAM_DEFS, Effect::PARAM_COUNT, block);
        // Read while the block is still locked; the slot at GROW_BOUNDS - 1 is taken as a boolean.
        bool const growBounds = block[Effect::GROW_BOUNDS - 1].boolean;
        // Unlocked before any return; the handle itself stays alive for smartRender.
        handles->host_unlock_handle(handle);
        if (err != PF_Err_NONE) return err;

        // Layer size in the pixels of the current downsampling, the same space the request rects
        // use.
        A_long const W = scaled(in_data->width, in_data->downsample_x);
        A_long const H = scaled(in_data->height, in_data->downsample_y);
        request.preserve_rgb_of_zero_alpha = 1;
        // The input is asked for over at least the whole layer, whatever output rect the host
        // requested.
        growToLayer(request.rect, W, H);
        // Tells the host that the result may reach beyond the requested rect.
        extra->output->flags |= PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS;

        PF_CheckoutResult checkout;
        std::memset(&checkout, 0, sizeof(checkout));
        // Checks out parameter 0, the input layer, under checkout id 0 at the current time, with
        // the widened request.
        err = extra->cb->checkout_layer(in_data->effect_ref, 0, 0, &request, in_data->current_time,
                                        in_data->time_step, in_data->time_scale, &checkout);
        if (err != PF_Err_NONE) return err;

        PF_LRect result = checkout.result_rect;
        PF_LRect max = checkout.max_result_rect;
        // Only text and shape (vector) layers with a non-empty result have it widened to the layer
        // bounds, and max_result_rect is widened to contain it; other layers keep the rects from
        // the checkout.
        if (growBounds) {
            AEGP_LayerH layer = nullptr;
            err = suites.PFInterfaceSuite1()->AEGP_GetEffectLayer(in_data->effect_ref, &layer);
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
            if (err != PF_Err_NONE) return err;
        }
        // Merged into whatever the output rects already hold, rather than replacing them.
        UnionLRect(&result, &extra->output->result_rect);
        UnionLRect(&max, &extra->output->max_result_rect);
        return PF_Err_NONE;
    }

    // Keeps a handle locked for one scope.
    class HandleLock {
    public:
        // A null handle, or a lock that fails, leaves block() null and skips the unlock.
        HandleLock(PF_UtilCallbacks* utils, PF_Handle h) : utils_(utils), h_(h) {
            block_ = h != nullptr ? utils->host_lock_handle(h) : nullptr;
        }
        ~HandleLock() {
            if (block_ != nullptr) utils_->host_unlock_handle(h_);
        }
        // Not copyable, so each successful lock is undone exactly once.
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
        // Takes the handle as given; a null handle is allowed and disposes nothing.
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

    static PF_Err smartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra) {
        AEGP_SuiteHandler suites(in_data->pica_basicP);
        std::int32_t pluginId = 0;
        // Unlike handleEvent, a missing plugin id fails here as a bad callback parameter.
        if (!Lumora::Default::readPluginId(in_data, &pluginId)) return PF_Err_BAD_CALLBACK_PARAM;

        PF_UtilCallbacks* utils = in_data->utils;
        auto const preRenderData = static_cast<PF_Handle>(extra->input->pre_render_data);
        if (preRenderData == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        // The block must hold every row's value.
        if (utils->host_get_handle_size(preRenderData) < PRE_RENDER_SIZE) return PF_Err_BAD_CALLBACK_PARAM;
        HandleLock preRenderLock(utils, preRenderData);
        auto const* slots = static_cast<ParameterUnionValue const*>(preRenderLock.block());
        if (slots == nullptr) return PF_Err_BAD_CALLBACK_PARAM;

        // The owner is declared before its lock, so at scope end the lock's destructor unlocks the
        // block before the owner disposes the handle.
        HandleOwner valuesHandle(utils, utils->host_new_handle(VALUES_SIZE));
        if (valuesHandle.get() == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
        HandleLock valuesLock(utils, valuesHandle.get());
        auto* values = static_cast<ParameterValue*>(valuesLock.block());
        if (values == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;

        // Copies row by row the id and kind from the table and the value from the matching
        // pre-render slot, so Effect::SmartRender gets self-describing values in table order.
        for (int r = 0; r < Effect::PARAM_COUNT; ++r) {
            values[r].id = Effect::PARAM_DEFS[r].id;
            values[r].kind = Effect::PARAM_DEFS[r].kind;
            values[r].value = slots[r];
        }
        // false: the custom channel is not skipped in this render.
        return Effect::SmartRender(pluginId, in_data, out_data, extra, values, false);
    }
};

}  // namespace LumoraEffect

// Defines everything a colour-expression effect module exports: the entry
// point over Commands, LuPluginInfo and the property list. `Ns` is the
// effect's namespace with PLUGIN_NAME, PLUGIN_YEARS, VERSION, OUT_FLAGS,
// OUT_FLAGS2, PARAM_DEFS, PARAM_SETUP, PARAM_COUNT, CUSTOM_CHANNEL,
// CUSTOM_CHANNEL_DEFAULT and GROW_BOUNDS; LuSmartRender is the module's render.
#define LUMORA_COLOR_EXPRESSION_EFFECT(MODULE_NAME, Ns, UpdateParamsFn, HandleUIEventFn)                  \
    namespace {                                                                                   \
    struct ThisEffect {                                                                           \
        static constexpr char const* YEARS = Ns::PLUGIN_YEARS;                                    \
        static constexpr Lumora::Default::Version VERSION = Ns::VERSION;                          \
        static constexpr int OUT_FLAGS = Ns::OUT_FLAGS;                                           \
        static constexpr int OUT_FLAGS2 = Ns::OUT_FLAGS2;                                         \
        static constexpr auto const& PARAM_DEFS = Ns::PARAM_DEFS;                                 \
        static constexpr auto const& PARAM_SETUP = Ns::PARAM_SETUP;                               \
        static constexpr int PARAM_COUNT = Ns::PARAM_COUNT;                                       \
        static constexpr int CUSTOM_CHANNEL = Ns::CUSTOM_CHANNEL;                                 \
        static constexpr char const* CUSTOM_CHANNEL_DEFAULT = Ns::CUSTOM_CHANNEL_DEFAULT;         \
        static constexpr int GROW_BOUNDS = Ns::GROW_BOUNDS;                                       \
        static constexpr char const* NAME = Ns::PLUGIN_NAME;                                      \
        static PF_Err UpdateParams(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], \
                                   PF_LayerDef* output) {                                         \
            return UpdateParamsFn(in_data, out_data, params, output);                             \
        }                                                                                         \
        static PF_Err HandleUIEvent(PF_InData* in_data, PF_OutData* out_data,                     \
                                    PF_ParamDef* params[], PF_LayerDef* output,                   \
                                    PF_EventExtra* extra) {                                       \
            return HandleUIEventFn(in_data, out_data, params, output, extra);                     \
        }                                                                                         \
        static PF_Err SmartRender(int pluginId, PF_InData* in_data, PF_OutData* out_data,         \
                                  PF_SmartRenderExtra* extra,                                     \
                                  Lumora::Plugin::ParameterValue const* values,                   \
                                  bool skipCustomChannel) {                                       \
            return LuSmartRender(pluginId, in_data, out_data, extra, values, skipCustomChannel);  \
        }                                                                                         \
    };                                                                                            \
    }                                                                                             \
    namespace {                                                                                   \
    /* The render as published: the same function, with nothing thrown out. */                   \
    PF_Err publishedSmartRender(int pluginId, PF_InData* in_data, PF_OutData* out_data,           \
                                PF_SmartRenderExtra* extra,                                       \
                                Lumora::Plugin::ParameterValue const* values,                     \
                                bool skipCustomChannel) noexcept {                                \
        return LumoraEffect::guarded([&] {                                                        \
            return LuSmartRender(pluginId, in_data, out_data, extra, values, skipCustomChannel);  \
        });                                                                                       \
    }                                                                                             \
    }                                                                                             \
    extern "C" LUMORA_EXPORT const LuPluginInfoRecord LuPluginInfo = {                            \
        Ns::PARAM_DEFS, Ns::PARAM_COUNT, nullptr, nullptr, publishedSmartRender};                 \
    LUMORA_PROPERTY_LIST(MODULE_NAME, Ns::OUT_FLAGS, Ns::OUT_FLAGS2)                                     \
    extern "C" LUMORA_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data,                \
                                                   PF_OutData* out_data, PF_ParamDef* params[],   \
                                                   PF_LayerDef* output, void* extra) {            \
        return LumoraEffect::Commands<ThisEffect>::entry(cmd, in_data, out_data, params, output,  \
                                                         extra);                                  \
    }
