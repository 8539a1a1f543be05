#include "LumoraPlugin.h"

// The on-screen handles come with their own work; until then events change
// nothing.
PF_Err UI::HandleEvent(PF_InData* /*in_data*/, PF_OutData* /*out_data*/, PF_ParamDef* /*params*/[],
                       PF_LayerDef* /*output*/, PF_EventExtra* /*extra*/) {
    return PF_Err_NONE;
}
