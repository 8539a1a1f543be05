// Effect references: AEGP_GetNewEffectForEffect of the PF interface suite
// and "AEGP Effect Suite" 2 and 3. A layer of this host carries exactly one
// effect, the instance, at effect index 0.
#include "host_private.h"
#include "instance_suites.h"
#include "lumora_host/instance.h"
#include "references.h"

namespace lumora::host {

using detail::callErr;
using detail::ptrArg;

namespace {

// The instance of a live effect reference, or null.
EffectInstance* instanceOf(HostTables& h, AEGP_EffectRefH effect) {
    // Gives null for a null handle and for any handle the reference table does not hold, so every
    // caller treats both cases as PF_Err_BAD_CALLBACK_PARAM.
    EffectRef rec;
    if (effect == nullptr || !h.references().effect(effect, rec)) return nullptr;
    return rec.instance;
}

A_Err getLayerNumEffects(AEGP_LayerH layer, A_long* count) {
    return callErr("AEGP_GetLayerNumEffects", {ptrArg(layer)}, {}, [&](HostTables& h) -> PF_Err {
        // The count is always 1 for a known layer. A null out-pointer and an unknown layer both
        // fail the same way.
        if (count == nullptr || h.instanceForLayer(layer) == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *count = 1;
        return PF_Err_NONE;
    });
}

A_Err getLayerEffectByIndex(AEGP_PluginID id, AEGP_LayerH layer, A_long index, AEGP_EffectRefH* effect) {
    return callErr("AEGP_GetLayerEffectByIndex", {id, ptrArg(layer), index}, {},
                   [&](HostTables& h) -> PF_Err {
                       if (effect == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
                       *effect = nullptr;
                       // The out-handle was nulled before any check, so a failing call never
                       // leaves a stale reference in the module's variable.
                       EffectInstance* inst = h.instanceForLayer(layer);
                       if (inst == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
                       // Only index 0 exists. The layer is checked first, so an unknown layer
                       // answers BAD_CALLBACK_PARAM even with a bad index.
                       if (index != 0) return PF_Err_INVALID_INDEX;
                       *effect = h.references().newEffect(inst);
                       // Each successful call made a new reference through newEffect. The module
                       // gives it back with AEGP_DisposeEffect.
                       return PF_Err_NONE;
                   });
}

A_Err getInstalledKey(AEGP_EffectRefH effect, AEGP_InstalledEffectKey* key) {
    return callErr("AEGP_GetInstalledKeyFromLayerEffect", {ptrArg(effect)}, {}, [&](HostTables& h) -> PF_Err {
        EffectInstance* inst = instanceOf(h, effect);
        if (key == nullptr || inst == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *key = InstanceSuites(*inst).installedKey();
        return PF_Err_NONE;
    });
}

A_Err disposeEffect(AEGP_EffectRefH effect) {
    return callErr("AEGP_DisposeEffect", {ptrArg(effect)}, {}, [&](HostTables& h) -> PF_Err {
        // A reference the table does not report as disposed, such as an unknown handle, answers
        // BAD_CALLBACK_PARAM instead of being ignored.
        return h.references().disposeEffect(effect) ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
    });
}

// A layer holds one effect: applying a second is refused.
A_Err applyEffect(AEGP_PluginID id, AEGP_LayerH layer, AEGP_InstalledEffectKey key, AEGP_EffectRefH* effect) {
    return callErr("AEGP_ApplyEffect", {id, ptrArg(layer), key}, {}, [&](HostTables& h) -> PF_Err {
        if (effect == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *effect = nullptr;
        // A known layer already has its one effect, so it always gets
        // PF_Err_UNRECOGNIZED_PARAM_TYPE, whatever the key. *effect stays null.
        if (h.instanceForLayer(layer) == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    });
}

A_Err getEffectFlags(AEGP_EffectRefH effect, AEGP_EffectFlags* flags) {
    return callErr("AEGP_GetEffectFlags", {ptrArg(effect)}, {}, [&](HostTables& h) -> PF_Err {
        EffectInstance* inst = instanceOf(h, effect);
        if (flags == nullptr || inst == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *flags = InstanceSuites(*inst).effectFlags();
        return PF_Err_NONE;
    });
}

A_Err setEffectFlags(AEGP_EffectRefH effect, AEGP_EffectFlags mask, AEGP_EffectFlags flags) {
    return callErr("AEGP_SetEffectFlags", {ptrArg(effect), mask, flags}, {}, [&](HostTables& h) -> PF_Err {
        EffectInstance* inst = instanceOf(h, effect);
        if (inst == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        InstanceSuites const s(*inst);
        // Only bits in mask change. For example, old 1010, mask 0110 and flags 0011 give (1010 &
        // 1001) | (0011 & 0110) = 1000 | 0010 = 1010.
        s.setEffectFlags((s.effectFlags() & ~mask) | (flags & mask));
        return PF_Err_NONE;
    });
}

A_Err reorderEffect(AEGP_EffectRefH effect, A_long index) {
    return callErr("AEGP_ReorderEffect", {ptrArg(effect), index}, {}, [&](HostTables& h) -> PF_Err {
        if (instanceOf(h, effect) == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        // Moving the only effect to index 0 succeeds without change. Any other index, negatives
        // included, answers PF_Err_INVALID_INDEX.
        return index == 0 ? PF_Err_NONE : PF_Err_INVALID_INDEX;
    });
}

// The initialisers follow the suite struct's member order. Version 3 repeats version 2's five
// entries and appends three.
const AEGP_EffectSuite2 kEffectSuite2 = {getLayerNumEffects, getLayerEffectByIndex, getInstalledKey,
                                         disposeEffect, applyEffect};
const AEGP_EffectSuite3 kEffectSuite3 = {getLayerNumEffects, getLayerEffectByIndex, getInstalledKey,
                                         disposeEffect,      applyEffect,           getEffectFlags,
                                         setEffectFlags,     reorderEffect};

}  // namespace

A_Err getNewEffectForEffect(AEGP_PluginID id, PF_ProgPtr effect_ref, AEGP_EffectRefH* effect) {
    return callErr("AEGP_GetNewEffectForEffect", {id, ptrArg(effect_ref)}, {}, [&](HostTables& h) -> PF_Err {
        // effect_ref is the PF_ProgPtr the module got in its in-data. instanceFor maps it back to
        // the instance.
        if (effect == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *effect = nullptr;
        EffectInstance* inst = h.instanceFor(effect_ref);
        if (inst == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *effect = h.references().newEffect(inst);
        return PF_Err_NONE;
    });
}

AEGP_InstalledEffectKey HostTables::installedEffectKey(const std::string& matchName) {
    std::lock_guard lock(pluginMutex_);
    // A linear scan under the plugin lock, so concurrent first uses of one name get one key. Keys
    // are index + 1, so 0 is never a key. For example, "a" gives 1, then "b" gives 2, then "a"
    // again gives 1.
    for (std::size_t i = 0; i < installedEffects_.size(); ++i) {
        if (installedEffects_[i] == matchName) return static_cast<AEGP_InstalledEffectKey>(i + 1);
    }
    installedEffects_.push_back(matchName);
    return static_cast<AEGP_InstalledEffectKey>(installedEffects_.size());
}

void installEffectSuites(HostTables& host) {
    // Both versions are registered under one suite name and point at the static tables above.
    host.registerSuite(kAEGPEffectSuite, kAEGPEffectSuiteVersion2, &kEffectSuite2);
    host.registerSuite(kAEGPEffectSuite, kAEGPEffectSuiteVersion3, &kEffectSuite3);
}

}  // namespace lumora::host
