// An effect instance as the host's suites reach it, past the driver's verbs:
// the references its module holds for it, the effect as the AEGP suites see
// it (installed key, flags, name) and its parameters as streams.
#pragma once

#include "lumora_host/instance.h"

#include <string>
#include <utility>

namespace lumora::host {

class InstanceSuites {
public:
    explicit InstanceSuites(EffectInstance& inst) : inst_(inst) {}

    PF_ProgPtr effectRef() const { return inst_.effectRef(); }
    AEGP_LayerH layerHandle() const { return inst_.layerHandle(); }

    AEGP_InstalledEffectKey installedKey() const { return inst_.installedKey(); }
    AEGP_EffectFlags effectFlags() const { return inst_.effectFlags(); }
    void setEffectFlags(AEGP_EffectFlags flags) const { inst_.setEffectFlags(flags); }
    const std::u16string& effectName() const { return inst_.effectName(); }
    void setEffectName(std::u16string name) const { inst_.setEffectName(std::move(name)); }

    PF_Err streamValue(int index, Time t, AEGP_StreamVal2& value) const {
        return inst_.streamValue(index, t, value);
    }
    PF_Err setStreamValue(int index, const AEGP_StreamVal2& value) const {
        return inst_.setStreamValue(index, value);
    }
    PF_Err disposeStreamValue(int index, PF_ArbitraryH h) const { return inst_.disposeStreamValue(index, h); }
    bool streamVaries(int index) const { return inst_.streamVaries(index); }

private:
    EffectInstance& inst_;
};

}  // namespace lumora::host
