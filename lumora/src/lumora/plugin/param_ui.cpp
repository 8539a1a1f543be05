#include "lumora/plugin/param_ui.h"

namespace Lumora::Plugin {

ParamUIUpdate::ParamUIUpdate(PF_InData* in_data, AEGP_SuiteHandler& suites, PF_ParamDef* const params[],
                             std::initializer_list<int> indices)
    : in_data_(in_data), suites_(suites) {
    copies_.reserve(indices.size());
    for (int i : indices) copies_.emplace_back(i, *params[i]);
}

void ParamUIUpdate::enable(int index, bool on) {
    if (err_ != PF_Err_NONE) return;
    for (auto& [i, copy] : copies_) {
        if (i != index) continue;
        if (on) {
            copy.ui_flags &= ~PF_PUI_DISABLED;
        } else {
            copy.ui_flags |= PF_PUI_DISABLED;
        }
        fail(suites_.ParamUtilsSuite2()->PF_UpdateParamUI(in_data_->effect_ref, index, &copy));
        return;
    }
    // A control the rule did not copy: its own table is wrong.
    fail(PF_Err_BAD_CALLBACK_PARAM);
}

}  // namespace Lumora::Plugin
