// Parameter-UI rules grey controls out through "PF Param Utils Suite": the
// definitions of the controls a rule manages are copied whole before any
// change, and enabling or disabling one changes only PF_PUI_DISABLED of its
// copy and sends the copy. After the first error nothing more is sent.
#pragma once

#include "AEGP_SuiteHandler.h"
#include "AE_Effect.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace Lumora::Plugin {

class ParamUIUpdate {
public:
    // Copies params[i] for every i of `indices`.
    ParamUIUpdate(PF_InData* in_data, AEGP_SuiteHandler& suites, PF_ParamDef* const params[],
                  std::initializer_list<int> indices);

    // Enables control `index` when `on` (clears PF_PUI_DISABLED), disables it
    // otherwise, and sends the copy with PF_UpdateParamUI.
    void enable(int index, bool on);
    void disable(int index, bool on) { enable(index, !on); }

    // An error of another step of the rule ends the updates as well.
    void fail(PF_Err err) {
        if (err_ == PF_Err_NONE) err_ = err;
    }
    bool ok() const { return err_ == PF_Err_NONE; }
    // The first error, 0 when none.
    PF_Err error() const { return err_; }

private:
    PF_InData* in_data_;
    AEGP_SuiteHandler& suites_;
    std::vector<std::pair<int, PF_ParamDef>> copies_;
    PF_Err err_ = PF_Err_NONE;
};

}  // namespace Lumora::Plugin
