// Parameter-UI rules keep an effect's controls in line with its popups and
// checkboxes. They grey controls out through "PF Param Utils Suite": the
// definitions of the controls a rule manages are copied whole before any
// change, and enabling or disabling one changes only PF_PUI_DISABLED of its
// copy and sends the copy. They hide and show controls through the hidden
// flag of their parameter streams, on the effect's own reference. After the
// first error nothing more is sent.
#pragma once

#include "AEGP_SuiteHandler.h"
#include "AE_Effect.h"
#include "lumora/stream/effect_handle.h"
#include "lumora/stream/stream.h"

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace Lumora::Plugin {

class ParamUIUpdate {
public:
    // Copies params[i] for every i of `indices`.
    ParamUIUpdate(PF_InData* in_data, AEGP_SuiteHandler& suites, PF_ParamDef* const params[],
                  std::initializer_list<int> indices);
    // Gives back the streams, then the effect reference.
    ~ParamUIUpdate();
    ParamUIUpdate(ParamUIUpdate const&) = delete;
    ParamUIUpdate& operator=(ParamUIUpdate const&) = delete;

    // Enables control `index` when `on` (clears PF_PUI_DISABLED), disables it
    // otherwise, and sends the copy with PF_UpdateParamUI.
    void enable(int index, bool on);
    void disable(int index, bool on) { enable(index, !on); }

    // Takes the effect's own reference, which the streams are taken on.
    void takeEffect(int pluginId);
    // Takes the stream of control `index`.
    void takeStream(int index);
    // Shows control `index` when `on`, hides it otherwise: the stream taken
    // for it last changes only when it is not so already.
    void show(int index, bool on);
    void hide(int index, bool on) { show(index, !on); }
    // Gives back every stream taken so far.
    void releaseStreams();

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
    int pluginId_ = 0;
    // Declared before the streams, so that they go first.
    std::unique_ptr<EffectHandle> effect_;
    std::vector<std::pair<int, std::unique_ptr<StreamBase>>> streams_;
    PF_Err err_ = PF_Err_NONE;
};

}  // namespace Lumora::Plugin
