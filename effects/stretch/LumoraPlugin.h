// The stretch effect module: entry point, commands and the render function it
// exports.
#pragma once

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "lumora/custom_ui/frame_func.h"
#include "lumora/plugin/default.h"
#include "lumora/plugin/plugin.h"

namespace Stretcher {

inline constexpr char PLUGIN_NAME[] = "LumoraStretch";
inline constexpr char PLUGIN_YEARS[] = "2015-2016";
inline constexpr Lumora::Default::Version VERSION{1, 0, 0, 3, 1};
inline constexpr int OUT_FLAGS =
    PF_OutFlag_CUSTOM_UI | PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_SEND_UPDATE_PARAMS_UI;
inline constexpr int OUT_FLAGS2 = PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE;
static_assert(OUT_FLAGS == 0x06008000 && OUT_FLAGS2 == 0x00001400);

// Parameter-UI update: hides, shows and greys out controls as popups and
// checkboxes change.
PF_Err UpdateParams(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);

}  // namespace Stretcher

namespace UI {
// The overlays of the two shapes: drawn, clicked (true on a hit) and dragged.
using FrameFunc = Lumora::FrameFunc;
PF_Err DrawLinearUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_LayerDef* output,
                    PF_EventExtra* extra);
PF_Err DrawRadialUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, PF_LayerDef* output,
                    PF_EventExtra* extra);
bool ClickLinearUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, FrameFunc convert,
                   PF_EventExtra* extra);
bool ClickRadialUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, FrameFunc convert,
                   PF_EventExtra* extra);
bool DragLinearUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, FrameFunc convert,
                  PF_EventExtra* extra);
bool DragRadialUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef** params, FrameFunc convert,
                  PF_EventExtra* extra);
// Events of the on-screen handles.
PF_Err HandleEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                   PF_EventExtra* extra);
}  // namespace UI

PF_Err LuSmartRender(int pluginId, PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                     Lumora::Plugin::ParameterValue const* values, bool skipCustomChannel);

extern "C" LUMORA_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                               PF_ParamDef* params[], PF_LayerDef* output, void* extra);
