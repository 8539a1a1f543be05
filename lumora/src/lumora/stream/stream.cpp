/*
 * Reads and writes AEGP stream values for a fixed set of value types. StreamBase owns one stream
 * reference, opened from an effect parameter, a layer stream or a child's parent, and can set the
 * stream's hidden flag. Stream<T> adds typed reads, which cache the value of a stream that does
 * not vary over time, and typed writes. StreamUnit<T> picks the member of AEGP_StreamVal2 that
 * each T lives in, and readValue does the fetch, read and dispose steps. The one-shot functions
 * build a temporary Stream<T>, use it once and let its destructor release the reference.
 */
#include "lumora/stream/stream.h"

#include <cmath>

namespace Lumora {

namespace {

// The first error of two.
PF_Err firstOf(PF_Err a, PF_Err b) { return a != PF_Err_NONE ? a : b; }

// How each T sits in the host's value union.
template <class T>
struct StreamUnit;

template <>
struct StreamUnit<bool> {
    // Truncated toward zero, non-zero is true: the same as |v| >= 1, which
    // is also defined for NaN (false) and for values beyond any integer.
    static bool read(AEGP_StreamVal2 const& v) { return std::fabs(v.one_d) >= 1.0; }
    static void write(bool value, AEGP_StreamVal2& v) { v.one_d = value ? 1.0 : 0.0; }
};

// The integer member (a layer or mask id), not the number a slider holds.
template <>
struct StreamUnit<int> {
    // Reads and writes layer_id, so a Stream<int> exchanges that member and never one_d.
    static int read(AEGP_StreamVal2 const& v) { return v.layer_id; }
    static void write(int value, AEGP_StreamVal2& v) { v.layer_id = value; }
};

template <>
struct StreamUnit<double> {
    static double read(AEGP_StreamVal2 const& v) { return v.one_d; }
    static void write(double value, AEGP_StreamVal2& v) { v.one_d = value; }
};

template <>
struct StreamUnit<AEGP_TwoDVal> {
    static AEGP_TwoDVal read(AEGP_StreamVal2 const& v) { return v.two_d; }
    static void write(AEGP_TwoDVal value, AEGP_StreamVal2& v) { v.two_d = value; }
};

template <>
struct StreamUnit<AEGP_ThreeDVal> {
    static AEGP_ThreeDVal read(AEGP_StreamVal2 const& v) { return v.three_d; }
    static void write(AEGP_ThreeDVal value, AEGP_StreamVal2& v) { v.three_d = value; }
};

template <>
struct StreamUnit<AEGP_ColorVal> {
    static AEGP_ColorVal read(AEGP_StreamVal2 const& v) { return v.color; }
    static void write(AEGP_ColorVal value, AEGP_StreamVal2& v) { v.color = value; }
};

// Reads the stream's value into `out` (zero when the read fails) and gives
// the record back.
template <class T>
PF_Err readValue(int pluginId, AEGP_SuiteHandler& suites, AEGP_StreamRefH stream, A_Time time, short timeMode,
                 bool preExpression, T* out) {
    AEGP_StreamSuite9* s = suites.StreamSuite9();
    AEGP_StreamValue2 record{};
    PF_Err err = s->AEGP_GetNewStreamValue(pluginId, stream, timeMode, &time, preExpression, &record);
    *out = err == PF_Err_NONE ? StreamUnit<T>::read(record.val) : T{};
    // The record is disposed only when the host attached a stream to it; a dispose error reaches
    // the caller only if the fetch succeeded.
    if (record.streamH != nullptr) err = firstOf(err, s->AEGP_DisposeStreamValue(&record));
    return err;
}

}  // namespace

// ---- StreamBase -------------------------------------------------------------

StreamBase::StreamBase(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites)
    : pluginId_(pluginId), in_data_(in_data), suites_(&suites) {}

StreamBase::~StreamBase() { release(); }

// stream_ is cleared before disposal, so a second release, such as the destructor's after an
// explicit call, returns at once.
PF_Err StreamBase::release() {
    if (stream_ == nullptr) return PF_Err_NONE;
    AEGP_StreamRefH const s = stream_;
    stream_ = nullptr;
    try {
        return suites_->StreamSuite9()->AEGP_DisposeStream(s);
    } catch (int err) {
        return err;  // a missing suite must not leave a destructor
    }
}

// Every init releases the old stream first, so a StreamBase holds at most one reference.
PF_Err StreamBase::init(AEGP_EffectRefH effect, int paramIndex) {
    release();
    return suites_->StreamSuite9()->AEGP_GetNewEffectStreamByIndex(pluginId_, effect, paramIndex, &stream_);
}

PF_Err StreamBase::init(AEGP_LayerH layer, int whichStream) {
    release();
    return suites_->StreamSuite9()->AEGP_GetNewLayerStream(pluginId_, layer, whichStream, &stream_);
}

// Opens the parent of child; child itself stays owned by whoever opened it.
PF_Err StreamBase::init(AEGP_StreamRefH child) {
    release();
    return suites_->DynamicStreamSuite5()->AEGP_GetNewParentStreamRef(pluginId_, child, &stream_);
}

PF_Err StreamBase::hiddenFlag(bool hidden) const {
    // Without a stream there is nothing to hide or show.
    if (stream_ == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    AEGP_DynamicStreamSuite5* s = suites_->DynamicStreamSuite5();
    AEGP_DynStreamFlags flags = 0;
    PF_Err const err = s->AEGP_GetDynamicStreamFlags(stream_, &flags);
    if (err != PF_Err_NONE) return err;
    bool const isHidden = (flags & AEGP_DynStreamFlag_HIDDEN) != 0;
    // The flag is written only when it differs from the current state, so repeated calls cost one
    // read.
    if (isHidden == hidden) return PF_Err_NONE;
    return s->AEGP_SetDynamicStreamFlag(stream_, AEGP_DynStreamFlag_HIDDEN, false, hidden);
}

// Holds an extra reference to this effect during the flag change, and disposes it on every path
// where the host returned one.
PF_Err StreamBase::setHidden(bool hidden) const {
    AEGP_EffectRefH effect = nullptr;
    PF_Err err =
        suites_->PFInterfaceSuite1()->AEGP_GetNewEffectForEffect(pluginId_, in_data_->effect_ref, &effect);
    if (err == PF_Err_NONE) err = hiddenFlag(hidden);
    if (effect != nullptr) err = firstOf(err, suites_->EffectSuite2()->AEGP_DisposeEffect(effect));
    return err;
}

PF_Err StreamBase::hide() const { return setHidden(true); }
PF_Err StreamBase::show() const { return setHidden(false); }
// These overloads take an effect reference but do not use it; they skip the extra effect reference
// and act on the stream directly.
PF_Err StreamBase::hide(AEGP_EffectRefH) const { return hiddenFlag(true); }
PF_Err StreamBase::show(AEGP_EffectRefH) const { return hiddenFlag(false); }

// ---- Stream<T> -----------------------------------------------------------------

template <class T>
PF_Err Stream<T>::init_() {
    // Runs once per object, on the first getValue.
    A_Boolean varies = 0;
    PF_Err const err = suites_->StreamSuite9()->AEGP_IsStreamTimevarying(stream_, &varies);
    // If the query fails, the stream counts as constant and is cached as T{}. The error is
    // reported only on that first call, and later calls return T{} with no error.
    if (err != PF_Err_NONE) varies = 0;
    constant_ = !varies;
    PF_Err readErr = PF_Err_NONE;
    if (constant_) {
        if (err == PF_Err_NONE) {
            // A constant stream is read once, at the current time taken from in_data, in layer
            // time with preExpression false.
            A_Time const now{in_data_->current_time, in_data_->time_scale};
            readErr = readValue(pluginId_, *suites_, stream_, now, AEGP_LTimeMode_LayerTime, false, &value_);
        } else {
            value_ = T{};
        }
    }
    initialized_ = true;
    return firstOf(err, readErr);
}

template <class T>
PF_Err Stream<T>::getValue(A_Time time, short timeMode, bool preExpression, T* out) {
    PF_Err err = PF_Err_NONE;
    if (!initialized_) err = init_();
    // Constant streams ignore time, timeMode and preExpression and return the cached value,
    // together with any error init_ hit on this call.
    if (constant_) {
        *out = value_;
        return err;
    }
    if (err != PF_Err_NONE) {
        *out = T{};
        return err;
    }
    return readValue(pluginId_, *suites_, stream_, time, timeMode, preExpression, out);
}

template <class T>
PF_Err Stream<T>::setValue(A_Time time, short timeMode, T const& value) {
    AEGP_StreamSuite9* s = suites_->StreamSuite9();
    AEGP_StreamValue2 record{};
    // The record is always fetched with preExpression true. The new value overwrites its val
    // member and is written back only if the fetch succeeded.
    PF_Err err = s->AEGP_GetNewStreamValue(pluginId_, stream_, timeMode, &time, true, &record);
    StreamUnit<T>::write(value, record.val);
    if (err == PF_Err_NONE) err = s->AEGP_SetStreamValue(pluginId_, stream_, &record);
    if (record.streamH != nullptr) err = firstOf(err, s->AEGP_DisposeStreamValue(&record));
    return err;
}

// Stream<T> member code is generated in this file for these six types only.
template class Stream<bool>;
template class Stream<int>;
template class Stream<double>;
template class Stream<AEGP_TwoDVal>;
template class Stream<AEGP_ThreeDVal>;
template class Stream<AEGP_ColorVal>;

// ---- one-shot reads and writes ---------------------------------------------------

template <class T>
PF_Err getEffectValue(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_EffectRefH effect,
                      int paramIndex, A_Time time, short timeMode, bool preExpression, T* out) {
    // The temporary stream's reference is released by its destructor when the function returns.
    Stream<T> stream(pluginId, in_data, suites);
    PF_Err const err = stream.init(effect, paramIndex);
    if (err != PF_Err_NONE) {
        *out = T{};
        return err;
    }
    return stream.getValue(time, timeMode, preExpression, out);
}

template <class T>
PF_Err setEffectValue(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_EffectRefH effect,
                      int paramIndex, A_Time time, short timeMode, T value) {
    Stream<T> stream(pluginId, in_data, suites);
    PF_Err const err = stream.init(effect, paramIndex);
    if (err != PF_Err_NONE) return err;
    return stream.setValue(time, timeMode, value);
}

template <class T>
PF_Err getLayerStreamValue(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_LayerH layer,
                           int whichStream, A_Time time, short timeMode, bool preExpression, T* out) {
    Stream<T> stream(pluginId, in_data, suites);
    PF_Err const err = stream.init(layer, whichStream);
    if (err != PF_Err_NONE) {
        *out = T{};
        return err;
    }
    return stream.getValue(time, timeMode, preExpression, out);
}

template <class T>
PF_Err setLayerStreamValue(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_LayerH layer,
                           int whichStream, A_Time time, short timeMode, T value) {
    Stream<T> stream(pluginId, in_data, suites);
    PF_Err const err = stream.init(layer, whichStream);
    if (err != PF_Err_NONE) return err;
    return stream.setValue(time, timeMode, value);
}

// Emits the four one-shot functions for one type; the list below matches Stream's explicit
// instantiations.
#define LUMORA_STREAM_ONE_SHOTS(T)                                                                        \
    template PF_Err getEffectValue<T>(int, PF_InData*, AEGP_SuiteHandler&, AEGP_EffectRefH, int, A_Time,  \
                                      short, bool, T*);                                                   \
    template PF_Err setEffectValue<T>(int, PF_InData*, AEGP_SuiteHandler&, AEGP_EffectRefH, int, A_Time,  \
                                      short, T);                                                          \
    template PF_Err getLayerStreamValue<T>(int, PF_InData*, AEGP_SuiteHandler&, AEGP_LayerH, int, A_Time, \
                                           short, bool, T*);                                              \
    template PF_Err setLayerStreamValue<T>(int, PF_InData*, AEGP_SuiteHandler&, AEGP_LayerH, int, A_Time, \
                                           short, T);

LUMORA_STREAM_ONE_SHOTS(bool)
LUMORA_STREAM_ONE_SHOTS(int)
LUMORA_STREAM_ONE_SHOTS(double)
LUMORA_STREAM_ONE_SHOTS(AEGP_TwoDVal)
LUMORA_STREAM_ONE_SHOTS(AEGP_ThreeDVal)
LUMORA_STREAM_ONE_SHOTS(AEGP_ColorVal)

#undef LUMORA_STREAM_ONE_SHOTS

}  // namespace Lumora
