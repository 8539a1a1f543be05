/*
 * Owns one AEGP effect reference and wraps the effect suite calls on it. Each init and apply
 * variant first disposes any reference already held and then lets the host fill effect_, so a
 * handle holds at most one reference at a time. Name and index operations reach the effect's own
 * group through two temporary streams: parameter 1's stream and its parent. Those StreamBase
 * objects release their references when the method returns.
 */
#include "lumora/stream/effect_handle.h"

#include "lumora/stream/stream.h"

#include <cstring>

namespace Lumora {

namespace {

// Keeps the first error of two, so a later cleanup error never replaces an earlier one.
PF_Err firstOf(PF_Err a, PF_Err b) { return a != PF_Err_NONE ? a : b; }

// The stream of parameter 1 leads to its parent, the effect's own group.
constexpr int FIRST_PARAMETER = 1;

}  // namespace

EffectHandle::EffectHandle(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites)
    : pluginId_(pluginId), in_data_(in_data), suites_(&suites) {}

EffectHandle::~EffectHandle() {
    try {
        dispose();
    } catch (int) {
        // a missing suite must not leave a destructor
    }
}

PF_Err EffectHandle::dispose() {
    // effect_ is cleared before the host call, so a repeated dispose, including the destructor's,
    // does nothing.
    if (effect_ == nullptr) return PF_Err_NONE;
    AEGP_EffectRefH const e = effect_;
    effect_ = nullptr;
    return suites_->EffectSuite3()->AEGP_DisposeEffect(e);
}

PF_Err EffectHandle::init() {
    dispose();
    return suites_->PFInterfaceSuite1()->AEGP_GetNewEffectForEffect(pluginId_, in_data_->effect_ref,
                                                                    &effect_);
}

// Adopts a reference obtained elsewhere; the error returned is the one from disposing the previous
// reference.
PF_Err EffectHandle::init(AEGP_EffectRefH effect) {
    PF_Err const err = dispose();
    effect_ = effect;
    return err;
}

PF_Err EffectHandle::init(AEGP_LayerH layer, int effectIndex) {
    dispose();
    return suites_->EffectSuite3()->AEGP_GetLayerEffectByIndex(pluginId_, layer, effectIndex, &effect_);
}

// Looks up the layer this effect instance sits on and applies the installed effect there.
PF_Err EffectHandle::apply(int installedKey) {
    AEGP_LayerH layer = nullptr;
    PF_Err const err = suites_->PFInterfaceSuite1()->AEGP_GetEffectLayer(in_data_->effect_ref, &layer);
    if (err != PF_Err_NONE) return err;
    return apply(layer, installedKey);
}

PF_Err EffectHandle::apply(AEGP_LayerH layer, int installedKey) {
    dispose();
    return suites_->EffectSuite3()->AEGP_ApplyEffect(pluginId_, layer, installedKey, &effect_);
}

// *flags is written even when the call fails, as 0 unless the host filled f.
PF_Err EffectHandle::getEffectFlags(int* flags) const {
    AEGP_EffectFlags f = 0;
    PF_Err const err = suites_->EffectSuite3()->AEGP_GetEffectFlags(effect_, &f);
    *flags = f;
    return err;
}

PF_Err EffectHandle::setEffectFlags(int mask, int flags) const {
    return suites_->EffectSuite3()->AEGP_SetEffectFlags(effect_, mask, flags);
}

PF_Err EffectHandle::reorder(int index) const {
    return suites_->EffectSuite3()->AEGP_ReorderEffect(effect_, index);
}

PF_Err EffectHandle::getKey(int* key) const {
    AEGP_InstalledEffectKey k = 0;
    PF_Err const err = suites_->EffectSuite3()->AEGP_GetInstalledKeyFromLayerEffect(effect_, &k);
    *key = k;
    return err;
}

PF_Err EffectHandle::getName(UTF16String* name) const {
    name->clear();
    StreamBase parameter(pluginId_, in_data_, *suites_);
    StreamBase group(pluginId_, in_data_, *suites_);
    PF_Err err = parameter.init(effect_, FIRST_PARAMETER);
    if (err == PF_Err_NONE) err = group.init(parameter.stream());
    if (err != PF_Err_NONE) return err;

    AEGP_MemHandle text = nullptr;
    err = suites_->StreamSuite9()->AEGP_GetStreamName(pluginId_, group.stream(), false, &text);
    // A null handle with no error leaves name empty and returns success.
    if (err != PF_Err_NONE || text == nullptr) return err;
    AEGP_MemorySuite1* memory = suites_->MemorySuite1();
    AEGP_MemSize size = 0;
    void* units = nullptr;
    err = memory->AEGP_GetMemHandleSize(text, &size);
    if (err == PF_Err_NONE) err = memory->AEGP_LockMemHandle(text, &units);
    if (err == PF_Err_NONE && units != nullptr) {
        // The handle size is in bytes and each unit takes two, so a 12-byte handle gives 6 units.
        // The text is then cut at its first zero unit, which drops a trailing terminator.
        std::size_t const count = static_cast<std::size_t>(size / sizeof(unsigned short));
        UTF16String copied(count, 0);
        std::memcpy(copied.data(), units, count * sizeof(unsigned short));
        std::size_t const end = copied.find(static_cast<unsigned short>(0));
        if (end != UTF16String::npos) copied.resize(end);
        *name = std::move(copied);
    }
    // The handle is freed whether or not the lock succeeded; a free error is returned only when
    // nothing failed before it.
    err = firstOf(err, memory->AEGP_FreeMemHandle(text));
    // On any error name ends up empty rather than partly filled.
    if (err != PF_Err_NONE) name->clear();
    return err;
}

PF_Err EffectHandle::setName(UTF16String const& name) const {
    StreamBase parameter(pluginId_, in_data_, *suites_);
    StreamBase group(pluginId_, in_data_, *suites_);
    PF_Err err = parameter.init(effect_, FIRST_PARAMETER);
    if (err == PF_Err_NONE) err = group.init(parameter.stream());
    if (err != PF_Err_NONE) return err;
    // One zero unit is appended to the name before it is passed on.
    UTF16String const terminated = name + UTF16String(1, 0);
    return suites_->DynamicStreamSuite5()->AEGP_SetStreamName(group.stream(), terminated.c_str());
}

PF_Err EffectHandle::getIndex(int* index) const {
    *index = 0;
    StreamBase parameter(pluginId_, in_data_, *suites_);
    StreamBase group(pluginId_, in_data_, *suites_);
    PF_Err err = parameter.init(effect_, FIRST_PARAMETER);
    if (err == PF_Err_NONE) err = group.init(parameter.stream());
    if (err != PF_Err_NONE) return err;
    A_long i = 0;
    // The index reported is the group's position within its parent stream.
    err = suites_->DynamicStreamSuite5()->AEGP_GetStreamIndexInParent(group.stream(), &i);
    *index = i;
    return err;
}

}  // namespace Lumora
