#include "LumoraPlugin.h"

#include "LumoraParams.h"

#include "EffectCommands.h"
#include "lumora/plugin/property_list.h"

namespace {

struct StretchEffect {
    static constexpr char const* NAME = Stretcher::PLUGIN_NAME;
    static constexpr char const* YEARS = Stretcher::PLUGIN_YEARS;
    static constexpr Lumora::Default::Version VERSION = Stretcher::VERSION;
    static constexpr int OUT_FLAGS = Stretcher::OUT_FLAGS;
    static constexpr int OUT_FLAGS2 = Stretcher::OUT_FLAGS2;
    static constexpr auto const& PARAM_DEFS = Stretcher::PARAM_DEFS;
    static constexpr auto const& PARAM_SETUP = Stretcher::PARAM_SETUP;
    static constexpr int PARAM_COUNT = Stretcher::PARAM_COUNT;
    static constexpr int CUSTOM_CHANNEL = Stretcher::CUSTOM_CHANNEL;
    static constexpr char const* CUSTOM_CHANNEL_DEFAULT = Stretcher::CUSTOM_CHANNEL_DEFAULT;
    static constexpr int GROW_BOUNDS = Stretcher::GROW_BOUNDS;

    static PF_Err UpdateParams(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                               PF_LayerDef* output) {
        return Stretcher::UpdateParams(in_data, out_data, params, output);
    }
    static PF_Err HandleUIEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                PF_LayerDef* output, PF_EventExtra* extra) {
        return UI::HandleEvent(in_data, out_data, params, output, extra);
    }
    static PF_Err SmartRender(int pluginId, PF_InData* in_data, PF_OutData* out_data,
                              PF_SmartRenderExtra* extra, Lumora::Plugin::ParameterValue const* values,
                              bool skipCustomChannel) {
        return LuSmartRender(pluginId, in_data, out_data, extra, values, skipCustomChannel);
    }
};

}  // namespace

extern "C" LUMORA_EXPORT const LuPluginInfoRecord LuPluginInfo = {
    Stretcher::PARAM_DEFS, Stretcher::PARAM_COUNT, nullptr, nullptr, LuSmartRender};

LUMORA_PROPERTY_LIST("LumoraStretch", Stretcher::OUT_FLAGS, Stretcher::OUT_FLAGS2)

extern "C" LUMORA_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data,
                                               PF_OutData* out_data, PF_ParamDef* params[],
                                               PF_LayerDef* output, void* extra) {
    return LumoraEffect::Commands<StretchEffect>::entry(cmd, in_data, out_data, params, output, extra);
}
