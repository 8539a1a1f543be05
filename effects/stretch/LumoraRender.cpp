#include "LumoraPlugin.h"

// Until the stretch renders, the output is the input unchanged.
PF_Err LuSmartRender(int /*pluginId*/, PF_InData* in_data, PF_OutData* /*out_data*/,
                     PF_SmartRenderExtra* extra, Lumora::Plugin::ParameterValue const* /*values*/,
                     bool /*skipCustomChannel*/) {
    PF_EffectWorld* input = nullptr;
    PF_EffectWorld* output = nullptr;
    PF_Err err = extra->cb->checkout_layer_pixels(in_data->effect_ref, 0, &input);
    if (err == PF_Err_NONE) err = extra->cb->checkout_output(in_data->effect_ref, &output);
    if (err != PF_Err_NONE || output == nullptr) return err;
    if (input == nullptr) return PF_Err_NONE;
    return in_data->utils->copy(in_data->effect_ref, input, output, nullptr, nullptr);
}
