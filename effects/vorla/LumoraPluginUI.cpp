#include "LumoraPlugin.h"

// Parameter-UI rules and on-screen handles of the smear come with their own
// work; until then the commands change nothing.
PF_Err Filter::UpdateParams(PF_InData* /*in_data*/, PF_OutData* /*out_data*/, PF_ParamDef* /*params*/[],
                            PF_LayerDef* /*output*/) {
    return PF_Err_NONE;
}

PF_Err UI::HandleVorlaEvent(PF_InData* /*in_data*/, PF_OutData* /*out_data*/, PF_ParamDef* /*params*/[],
                            PF_LayerDef* /*output*/, PF_EventExtra* /*extra*/) {
    return PF_Err_NONE;
}
