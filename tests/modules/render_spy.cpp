// Stands in for the stretch render in a test build of the module: records what
// the entry point hands to LuSmartRender.
#include "stretch/LumoraParams.h"
#include "stretch/LumoraPlugin.h"

#include <cstring>

struct RenderSpy {
    int calls;
    int pluginId;
    bool skipCustomChannel;
    Lumora::Plugin::ParameterValue values[Stretcher::PARAM_COUNT];
};

extern "C" {
LUMORA_EXPORT RenderSpy LuTestRenderSpy = {};
}

PF_Err LuSmartRender(int pluginId, PF_InData* /*in_data*/, PF_OutData* /*out_data*/,
                     PF_SmartRenderExtra* /*extra*/, Lumora::Plugin::ParameterValue const* values,
                     bool skipCustomChannel) {
    ++LuTestRenderSpy.calls;
    LuTestRenderSpy.pluginId = pluginId;
    LuTestRenderSpy.skipCustomChannel = skipCustomChannel;
    std::memcpy(LuTestRenderSpy.values, values, sizeof(LuTestRenderSpy.values));
    return PF_Err_NONE;
}
