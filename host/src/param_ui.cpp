// The UI state a control shows (enabled or greyed out, as its ui_flags say)
// and how a module changes it: the UI-update command the host sends after
// parameter setup and after every change of a control, and
// PF_UpdateParamUI of "PF Param Utils Suite". A render never reads this
// state.
#include "lumora_host/instance.h"

#include "host_private.h"

namespace lumora::host {

using detail::callErr;

// A command the host sends on its own: the module's last out data stays as
// it was, the command's out flags are kept apart.
PF_Err EffectInstance::updateParamsUI() {
    Module& m = commandModule("the UI-update command");
    if ((m.properties().outFlags & PF_OutFlag_SEND_UPDATE_PARAMS_UI) == 0) return PF_Err_NONE;
    Phase const saved = phase_;
    PF_OutData const last = m.lastOut_;
    phase_ = Phase::UpdateUI;
    uiUpdateErr_ = send(PF_Cmd_UPDATE_PARAMS_UI);
    phase_ = saved;
    uiUpdateFlags_ = m.lastOut_.out_flags;
    m.lastOut_ = last;
    return uiUpdateErr_;
}

void EffectInstance::changed() {
    if (module_ != nullptr && paramsDone_) updateParamsUI();
}

// The copy's ui_flags become the control's; its value and everything else
// are not taken. Refused during parameter setup and renders.
PF_Err EffectInstance::updateParamUI(PF_ParamIndex index, const PF_ParamDef* def) {
    if (def == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    if (phase_ == Phase::ParamsSetup || phase_ == Phase::PreRender || phase_ == Phase::SmartRender) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (index < 1 || index > params_.size()) return PF_Err_INVALID_INDEX;
    Param& p = params_.at(index);
    if (def->param_type != p.type()) return PF_Err_BAD_CALLBACK_PARAM;
    p.ui().flags = def->ui_flags;
    return PF_Err_NONE;
}

struct ParamUICallbacks {
    static PF_Err updateParamUI(PF_ProgPtr ref, PF_ParamIndex index, const PF_ParamDef* def) {
        return callErr("PF_UpdateParamUI", {index, def ? def->ui_flags : -1}, {}, [&](HostTables& h) {
            EffectInstance* i = h.instanceFor(ref);
            return i ? i->updateParamUI(index, def) : PF_Err_BAD_CALLBACK_PARAM;
        });
    }
};

namespace {

const PF_ParamUtilsSuite2 kParamUtilsSuite2 = {ParamUICallbacks::updateParamUI};

}  // namespace

void installParamUtilsSuite(HostTables& host) {
    host.registerSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion2, &kParamUtilsSuite2);
}

}  // namespace lumora::host
