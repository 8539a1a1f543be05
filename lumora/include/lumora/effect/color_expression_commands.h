// The commands of effects with a colour-expression parameter and on-screen
// handles, on top of the commands every effect answers: parameter setup with
// the "Custom Channel" parameter and the custom-UI registration, custom-UI
// events and arbitrary-data callbacks.
//
// `Effect` describes the effect as for Commands, and adds:
//   CUSTOM_CHANNEL, CUSTOM_CHANNEL_DEFAULT         row of the colour-expression parameter
//   HandleUIEvent(in, out, params, output, extra)  on-screen handles
#pragma once

#include "lumora/custom_data/color_expression_data.h"
#include "lumora/effect/commands.h"

namespace Lumora::Effect {

template <class Effect>
class ColorExpressionCommands {
    using Base = Commands<Effect>;

    static_assert(Effect::PARAM_DEFS[Effect::CUSTOM_CHANNEL - 1].kind == Plugin::KIND_CUSTOM);
    static_assert(Effect::PARAM_SETUP[Effect::CUSTOM_CHANNEL - 1].add == Plugin::Add::CustomChannel);

public:
    static PF_Err entry(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        PF_LayerDef* output, void* extra) noexcept {
        return guarded([&] { return dispatch(cmd, in_data, out_data, params, output, extra); });
    }

    static PF_Err dispatch(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                           PF_LayerDef* output, void* extra) {
        switch (cmd) {
            case PF_Cmd_PARAMS_SETUP: return paramsSetup(in_data, out_data);
            case PF_Cmd_EVENT:
                return handleEvent(in_data, out_data, params, output, static_cast<PF_EventExtra*>(extra));
            case PF_Cmd_ARBITRARY_CALLBACK:
                return ColorExpressionData::HandleData(in_data, out_data, params, output,
                                                       static_cast<PF_ArbParamsExtra*>(extra),
                                                       Effect::CUSTOM_CHANNEL);
            default: return Base::dispatch(cmd, in_data, out_data, params, output, extra);
        }
    }

    // Rows are added in order. A failing row before the custom channel skips
    // the rows up to it, which is still added; a failure from there on ends
    // setup. The custom UI is registered when every add succeeded. The
    // parameter count is set unless the custom channel failed.
    static PF_Err paramsSetup(PF_InData* in_data, PF_OutData* out_data) {
        PF_ParamDef def;
        PF_Err err = PF_Err_NONE;
        for (int r = 0; r < Effect::PARAM_COUNT; ++r) {
            if (Effect::PARAM_SETUP[r].add == Plugin::Add::CustomChannel) {
                if (PF_Err const customErr = addCustomChannel(in_data, out_data, def)) return customErr;
                continue;
            }
            if (err != PF_Err_NONE) {
                if (Effect::PARAM_DEFS[r].id < Effect::CUSTOM_CHANNEL) continue;
                break;
            }
            err = Base::addClearedRow(in_data, def, r);
        }
        if (err == PF_Err_NONE) {
            PF_CustomUIInfo ci;
            std::memset(&ci, 0, sizeof(ci));
            ci.events = PF_CustomEFlag_COMP | PF_CustomEFlag_LAYER | PF_CustomEFlag_EFFECT;
            err = in_data->inter.register_ui(in_data->effect_ref, &ci);
        }
        out_data->num_params = Effect::PARAM_COUNT + 1;
        return err;
    }

private:
    // The "Custom Channel" colour-expression parameter, added by its own step:
    // the definition is cleared first, then its default is made into it.
    static PF_Err addCustomChannel(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef& def) {
        std::memset(&def, 0, sizeof(def));
        ColorExpressionData::NewDefaultData(in_data, out_data, nullptr, &def.u.arb_d.dephault,
                                            Effect::CUSTOM_CHANNEL_DEFAULT);
        // A parameter without its default value is of no use to the host.
        if (def.u.arb_d.dephault == nullptr) return PF_Err_OUT_OF_MEMORY;
        def.uu.id = Effect::CUSTOM_CHANNEL;
        def.ui_flags = PF_PUI_TOPIC;
        def.ui_width = 0;
        def.ui_height = 0;
        def.param_type = PF_Param_ARBITRARY_DATA;
        in_data->utils->ansi.strcpy(def.name, Effect::PARAM_DEFS[Effect::CUSTOM_CHANNEL - 1].name);
        def.flags = 0;
        def.u.arb_d.id = static_cast<A_short>(Effect::CUSTOM_CHANNEL);
        def.u.arb_d.pad = 0;
        def.u.arb_d.value = nullptr;
        def.u.arb_d.refconPV = nullptr;
        PF_ArbitraryH const dephault = def.u.arb_d.dephault;
        PF_Err const err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
        // The host did not take the default: give it back.
        if (err != PF_Err_NONE) in_data->utils->host_dispose_handle(dephault);
        return err;
    }

    // The colour-expression parameter first, then the on-screen handles.
    static PF_Err handleEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                              PF_LayerDef* output, PF_EventExtra* extra) {
        std::int32_t pluginId = 0;
        if (!Default::readPluginId(in_data, &pluginId)) return PF_Err_INTERNAL_STRUCT_DAMAGED;
        if (PF_Err const err = ColorExpressionData::HandleEvent(pluginId, in_data, out_data, params, output,
                                                                extra, Effect::CUSTOM_CHANNEL)) {
            return err;
        }
        return Effect::HandleUIEvent(in_data, out_data, params, output, extra);
    }
};

}  // namespace Lumora::Effect
