// The linear fitting effect's parameter-UI rule: "Edge Mode" chooses which
// edge controls can be edited; nothing is hidden.
#include "LumoraParams.h"
#include "LumoraPlugin.h"

#include "lumora/plugin/param_ui.h"

namespace Fitting {

PF_Err UpdateParams(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                    PF_LayerDef* /*output*/) {
    if (in_data->pica_basicP == nullptr) throw static_cast<int>(AEGP_SuiteHandler::MissingSuiteError);
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    Lumora::Plugin::ParamUIUpdate ui(in_data, suites, params,
                                     {EDGE_HUE, EDGE_LIGHTNESS, EDGE_SATURATION, EDGE_COLOR});
    std::int32_t const mode = params[EDGE_MODE]->u.pd.value;
    if (mode == EDGE_MODE_HLS || mode == EDGE_MODE_COLOR) {
        bool const hls = mode == EDGE_MODE_HLS;
        ui.enable(EDGE_HUE, hls);
        ui.enable(EDGE_LIGHTNESS, hls);
        ui.enable(EDGE_SATURATION, hls);
        ui.enable(EDGE_COLOR, !hls);
    }
    out_data->out_flags |= PF_OutFlag_REFRESH_UI;
    return ui.error();
}

}  // namespace Fitting
