// An instance's parameters as streams: values in stream units, read at a
// time and written back, and the effect as its references see it.
#include "lumora_host/instance.h"

#include "host_private.h"
#include "references.h"

#include <algorithm>
#include <cmath>

namespace lumora::host {

namespace {

double secondsOf(Time t) {
    return t.scale ? static_cast<double>(t.value) / static_cast<double>(t.scale) : 0.0;
}

}  // namespace

AEGP_InstalledEffectKey EffectInstance::installedKey() const {
    return module_ != nullptr ? tablesOf(host_).installedEffectKey(module_->properties().matchName) : 0;
}

// Each kind converts its own values; arbitrary data goes through the module.
PF_Err EffectInstance::streamValue(int index, Time t, AEGP_StreamVal2& v) {
    if (index < 1 || index > params_.size()) return PF_Err_INVALID_INDEX;
    v = AEGP_StreamVal2{};
    double const s = secondsOf(t);
    if (ArbitraryParam* a = params_.find<ArbitraryParam>(index)) {
        ArbitraryParam::Sample const sample = a->sample(s);
        PF_ArbitraryH h = nullptr;
        PF_Err const err =
            sample.between ? interpolateArbitrary(index, sample, &h) : copyArbitrary(index, sample.held, &h);
        if (h != nullptr) tablesOf(host_).references().addValue(h, {this, index});
        v.arbH = h;
        return err;
    }
    return params_.at(index).streamValue(s, paramContext(), v) ? PF_Err_NONE : PF_Err_UNRECOGNIZED_PARAM_TYPE;
}

PF_Err EffectInstance::setStreamValue(int index, const AEGP_StreamVal2& v) {
    if (index < 1 || index > params_.size()) return PF_Err_INVALID_INDEX;
    Param& p = params_.at(index);
    // With keys the value is keyed at the current time.
    std::optional<Time> const at = p.varies() ? std::optional<Time>(time()) : std::nullopt;
    try {
        if (ArbitraryParam* a = params_.find<ArbitraryParam>(index)) {
            if (v.arbH == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            // The caller keeps its handle: the parameter takes the module's
            // copy, unless the module finds it equal to the value held.
            ArbitraryParam::Sample const held = a->sample(secondsOf(time()));
            if (!held.between && held.held != nullptr && sameValue(index, held.held, v.arbH))
                return PF_Err_NONE;
            PF_ArbitraryH copy = nullptr;
            if (PF_Err err = copyArbitrary(index, v.arbH, &copy)) {
                disposeArbitrary(index, copy);
                return err;
            }
            if (copy == nullptr) return PF_Err_OUT_OF_MEMORY;
            storeArbitrary(index, copy, at);
            return PF_Err_NONE;
        }
        if (!p.setStreamValue(v, at)) return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    } catch (const HostError&) {
        return PF_Err_BAD_CALLBACK_PARAM;  // outside the parameter's range
    }
    return PF_Err_NONE;
}

PF_Err EffectInstance::disposeStreamValue(int index, PF_ArbitraryH h) { return disposeArbitrary(index, h); }

}  // namespace lumora::host
