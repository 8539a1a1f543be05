// A scoped effect reference of the host: the effect's own (the usual use),
// one of a layer's effects, or a newly applied one. The reference is given
// back by dispose() and when the object goes.
#pragma once

#include "AEGP_SuiteHandler.h"
#include "AE_Effect.h"
#include "AE_GeneralPlug.h"
#include "lumora/string/string.h"

namespace Lumora {

class EffectHandle {
public:
    EffectHandle(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites);
    ~EffectHandle();
    EffectHandle(EffectHandle const&) = delete;
    EffectHandle& operator=(EffectHandle const&) = delete;

    // Each init and apply first gives back a reference already held.
    // The effect's own reference.
    PF_Err init();
    // Takes over `effect` (this object gives it back).
    PF_Err init(AEGP_EffectRefH effect);
    // Effect `effectIndex` of `layer`.
    PF_Err init(AEGP_LayerH layer, int effectIndex);
    // Answers 0 when nothing is held; a second dispose answers 0 too.
    PF_Err dispose();
    // Applies the installed effect `installedKey` to the effect's own layer,
    // or to `layer`, and holds the new effect.
    PF_Err apply(int installedKey);
    PF_Err apply(AEGP_LayerH layer, int installedKey);

    PF_Err getEffectFlags(int* flags) const;
    PF_Err setEffectFlags(int mask, int flags) const;
    PF_Err reorder(int index) const;
    PF_Err getKey(int* key) const;
    // The name of this instance of the effect (empty on a failure; the name
    // ends at its first zero unit).
    PF_Err getName(UTF16String* name) const;
    PF_Err setName(UTF16String const& name) const;
    // The effect's position among its layer's effects.
    PF_Err getIndex(int* index) const;

    AEGP_EffectRefH effect() const { return effect_; }

private:
    int pluginId_;
    PF_InData* in_data_;
    AEGP_SuiteHandler* suites_;
    AEGP_EffectRefH effect_ = nullptr;
};

}  // namespace Lumora
