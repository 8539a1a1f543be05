// The AEGP references the host hands to modules: effect references (an
// effect instance), stream references (a parameter of an instance, the
// instance's own group, or a stream of its layer) and the arbitrary-data
// handles given out in stream values. Each is live from the call that makes
// it to the call that gives it back; a pointer the host did not hand out, or
// one already given back, finds nothing.
#pragma once

#include "lumora_host/host.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace lumora::host {

class EffectInstance;

struct EffectRef {
    EffectInstance* instance = nullptr;  // null once the instance has gone
};

struct StreamRef {
    enum class Kind { Param, EffectGroup, Layer };
    EffectInstance* instance = nullptr;  // null once the instance has gone
    Kind kind = Kind::Param;
    int index = 0;  // Param: the parameter index
    AEGP_LayerStream which = AEGP_LayerStream_NONE;
};

class ReferenceTable {
public:
    AEGP_EffectRefH newEffect(EffectInstance* instance);
    // A copy of the live reference's record, or nothing.
    bool effect(AEGP_EffectRefH h, EffectRef& out) const;
    bool disposeEffect(AEGP_EffectRefH h);

    AEGP_StreamRefH newStream(const StreamRef& s);
    bool stream(AEGP_StreamRefH h, StreamRef& out) const;
    bool disposeStream(AEGP_StreamRefH h);

    // Who an arbitrary-data handle in a stream value belongs to: the
    // instance (null once it has gone) and the parameter, whose module made it.
    struct ValueOwner {
        EffectInstance* instance = nullptr;
        int index = 0;
    };
    void addValue(PF_Handle h, ValueOwner owner);
    // Gives the handle back: its owner, whose module disposes of it (no
    // instance for a handle the host did not hand out, or whose instance has
    // gone; such a handle stays counted).
    ValueOwner takeValue(PF_Handle h);

    // An instance goes: its references stay live (a module that keeps one
    // leaks it) but lead nowhere.
    void forget(EffectInstance* instance);

    long liveEffects() const;
    long liveStreams() const;
    long liveValues() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<const void*, std::unique_ptr<EffectRef>> effects_;
    std::unordered_map<const void*, std::unique_ptr<StreamRef>> streams_;
    std::unordered_map<const void*, ValueOwner> values_;
};

}  // namespace lumora::host
