// Scoped wrappers of the host's parameter streams, made and used within one
// command: show and hide a parameter in the effect controls, read and write
// its value. Every operation answers the host's error (0 = success); where
// several host calls are made the first error is the answer and the calls
// that give things back still run.
#pragma once

#include "AEGP_SuiteHandler.h"
#include "AE_Effect.h"
#include "AE_GeneralPlug.h"

namespace Lumora {

// One stream of the host, given back when the object goes. An object takes
// one stream in its life (a second init gives the first back).
class StreamBase {
public:
    StreamBase(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites);
    ~StreamBase();
    StreamBase(StreamBase const&) = delete;
    StreamBase& operator=(StreamBase const&) = delete;

    // The stream of an effect's parameter (index 0 is the effect's input
    // layer, then the table's rows).
    PF_Err init(AEGP_EffectRefH effect, int paramIndex);
    // A stream of a layer's own properties.
    PF_Err init(AEGP_LayerH layer, int whichStream);
    // The group `child` belongs to: for a parameter, the effect's own.
    PF_Err init(AEGP_StreamRefH child);

    // Hides or shows the stream in the host's controls (no undo entry); a
    // stream already so is left alone. These take and give back the
    // effect's own reference around the flag step; the overloads with an
    // effect reference are the flag step alone.
    PF_Err hide() const;
    PF_Err show() const;
    PF_Err hide(AEGP_EffectRefH effect) const;
    PF_Err show(AEGP_EffectRefH effect) const;

    AEGP_StreamRefH stream() const { return stream_; }

protected:
    PF_Err release();
    PF_Err setHidden(bool hidden) const;
    PF_Err hiddenFlag(bool hidden) const;

    int pluginId_;
    PF_InData* in_data_;
    AEGP_SuiteHandler* suites_;
    AEGP_StreamRefH stream_ = nullptr;
};

// A typed stream: bool, int, double, AEGP_TwoDVal, AEGP_ThreeDVal or
// AEGP_ColorVal. A stream that does not vary over time is read once, at the
// command's current time, and every later read answers that value whatever
// time it is asked for. A failed read gives the zero value of T.
template <class T>
class Stream : public StreamBase {
public:
    using StreamBase::StreamBase;

    PF_Err getValue(A_Time time, short timeMode, bool preExpression, T* out);
    // Writes a value; the value this object read before is kept.
    PF_Err setValue(A_Time time, short timeMode, T const& value);
    // First use: whether the stream varies, and the value of a constant one.
    PF_Err init_();

private:
    bool initialized_ = false;
    T value_{};
    bool constant_ = false;
};

// One-shot reads and writes, each through a stream of its own.
template <class T>
PF_Err getEffectValue(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_EffectRefH effect,
                      int paramIndex, A_Time time, short timeMode, bool preExpression, T* out);
template <class T>
PF_Err setEffectValue(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_EffectRefH effect,
                      int paramIndex, A_Time time, short timeMode, T value);
template <class T>
PF_Err getLayerStreamValue(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_LayerH layer,
                           int whichStream, A_Time time, short timeMode, bool preExpression, T* out);
template <class T>
PF_Err setLayerStreamValue(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_LayerH layer,
                           int whichStream, A_Time time, short timeMode, T value);

}  // namespace Lumora
