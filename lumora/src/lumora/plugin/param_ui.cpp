/*
 * Applies UI changes to a chosen set of controls. The constructor snapshots each listed parameter
 * definition, and enable edits a snapshot's flags and pushes it to the host. takeEffect, then
 * takeStream, open an effect reference and per-parameter streams that show can toggle. Once err_
 * is set, every method returns at once, so the first failure stops all later work.
 */
#include "lumora/plugin/param_ui.h"

namespace Lumora::Plugin {

ParamUIUpdate::ParamUIUpdate(PF_InData* in_data, AEGP_SuiteHandler& suites, PF_ParamDef* const params[],
                             std::initializer_list<int> indices)
    : in_data_(in_data), suites_(suites) {
    copies_.reserve(indices.size());
    for (int i : indices) copies_.emplace_back(i, *params[i]);
}

ParamUIUpdate::~ParamUIUpdate() {
    // Streams opened from the effect are released before the effect reference itself is reset.
    releaseStreams();
    effect_.reset();
}

void ParamUIUpdate::enable(int index, bool on) {
    // A snapshot is found by the index it was copied under, and only its flags change before it is
    // sent back.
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

void ParamUIUpdate::takeEffect(int pluginId) {
    if (err_ != PF_Err_NONE) return;
    pluginId_ = pluginId;
    effect_ = std::make_unique<EffectHandle>(pluginId, in_data_, suites_);
    fail(effect_->init());
}

void ParamUIUpdate::takeStream(int index) {
    if (err_ != PF_Err_NONE) return;
    // Streams are opened from effect_, so takeEffect must have run first.
    if (effect_ == nullptr) {
        fail(PF_Err_BAD_CALLBACK_PARAM);
        return;
    }
    auto stream = std::make_unique<StreamBase>(pluginId_, in_data_, suites_);
    PF_Err const err = stream->init(effect_->effect(), index);
    // The stream is stored before its error is looked at, so the destructor releases whatever init
    // obtained either way.
    streams_.emplace_back(index, std::move(stream));
    fail(err);
}

void ParamUIUpdate::show(int index, bool on) {
    if (err_ != PF_Err_NONE) return;
    // Searched newest first, so if one index was taken twice the latest stream is the one shown or
    // hidden.
    for (auto it = streams_.rbegin(); it != streams_.rend(); ++it) {
        if (it->first != index) continue;
        fail(on ? it->second->show() : it->second->hide());
        return;
    }
    fail(PF_Err_BAD_CALLBACK_PARAM);
}

void ParamUIUpdate::releaseStreams() { streams_.clear(); }

}  // namespace Lumora::Plugin
