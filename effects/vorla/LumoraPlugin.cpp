#include "LumoraPlugin.h"

#include "LumoraParams.h"

#include "EffectCommands.h"
#include "lumora/plugin/property_list.h"

namespace {

struct VorlaEffect {
    static constexpr char const* NAME = Filter::PLUGIN_NAME;
    static constexpr char const* YEARS = Filter::PLUGIN_YEARS;
    static constexpr Lumora::Default::Version VERSION = Filter::VERSION;
    static constexpr int OUT_FLAGS = Filter::OUT_FLAGS;
    static constexpr int OUT_FLAGS2 = Filter::OUT_FLAGS2;
    static constexpr auto const& PARAM_DEFS = Filter::PARAM_DEFS;
    static constexpr auto const& PARAM_SETUP = Filter::PARAM_SETUP;
    static constexpr int PARAM_COUNT = Filter::PARAM_COUNT;
    static constexpr int CUSTOM_CHANNEL = Filter::CUSTOM_CHANNEL;
    static constexpr char const* CUSTOM_CHANNEL_DEFAULT = Filter::CUSTOM_CHANNEL_DEFAULT;
    static constexpr int GROW_BOUNDS = Filter::GROW_BOUNDS;

    static PF_Err UpdateParams(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                               PF_LayerDef* output) {
        return Filter::UpdateParams(in_data, out_data, params, output);
    }
    static PF_Err HandleUIEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                PF_LayerDef* output, PF_EventExtra* extra) {
        return UI::HandleVorlaEvent(in_data, out_data, params, output, extra);
    }
    static PF_Err SmartRender(int pluginId, PF_InData* in_data, PF_OutData* out_data,
                              PF_SmartRenderExtra* extra, Lumora::Plugin::ParameterValue const* values,
                              bool skipCustomChannel) {
        return LuSmartRender(pluginId, in_data, out_data, extra, values, skipCustomChannel);
    }
};

}  // namespace

extern "C" LUMORA_EXPORT const LuPluginInfoRecord LuPluginInfo = {
    Filter::PARAM_DEFS, Filter::PARAM_COUNT, nullptr, nullptr, LuSmartRender};

LUMORA_PROPERTY_LIST("LumoraVorla", Filter::OUT_FLAGS, Filter::OUT_FLAGS2)

extern "C" LUMORA_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data,
                                               PF_OutData* out_data, PF_ParamDef* params[],
                                               PF_LayerDef* output, void* extra) {
    return LumoraEffect::Commands<VorlaEffect>::entry(cmd, in_data, out_data, params, output, extra);
}
