// The linear fitting effect module: its constants and the render function it
// exports.
#pragma once

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "lumora/plugin/default.h"
#include "lumora/plugin/plugin.h"
#include "lumora/vector/vector.h"
#include "lumora/world/bpc.h"
#include "lumora/world/world.h"

#include "AEGP_SuiteHandler.h"

#include <memory>

namespace Fitting {

inline constexpr char PLUGIN_NAME[] = "LumoraLinearFitting";
inline constexpr char PLUGIN_YEARS[] = "2016";
inline constexpr Lumora::Default::Version VERSION{1, 0, 0, 3, 1};
inline constexpr int OUT_FLAGS = PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_SEND_UPDATE_PARAMS_UI;
inline constexpr int OUT_FLAGS2 = PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE;
static_assert(OUT_FLAGS == 0x06000000 && OUT_FLAGS2 == 0x00001400);

// Parameter-UI update: "Edge Mode" greys out the edge controls it does not use.
PF_Err UpdateParams(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);

// The "Fitting Map" layer at parameter `index` as a world of `rect`'s size:
// the layer itself when it has that size, else stretched into a new world.
// `out` stays as it was when the control has no layer.
PF_Err getFittingMapWorld(PF_InData* in_data, PF_OutData* out_data, AEGP_SuiteHandler& suites,
                          Lumora::Bpc bpc, int index, Lumora::Rect<int> const& rect,
                          std::shared_ptr<Lumora::World>& out);

}  // namespace Fitting

PF_Err LuSmartRender(int pluginId, PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                     Lumora::Plugin::ParameterValue const* values, bool skipCustomChannel);
