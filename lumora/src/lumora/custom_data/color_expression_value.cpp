// Reading and writing the colour-expression parameter's value through the
// host's parameter stream, as the render and the edit dialog do.
#include "lumora/custom_data/color_expression_data.h"

#include "lumora/custom_data/color_expression_parser.h"
#include "lumora/stream/effect_handle.h"
#include "stored_text.h"

#include <cstring>
#include <string>

namespace Lumora::ColorExpressionData {

namespace {

// Keeps the earlier error, so a later cleanup failure cannot hide the first cause.
PF_Err firstOf(PF_Err a, PF_Err b) { return a != PF_Err_NONE ? a : b; }

// The stream and its value at a time, given back when the object goes (the
// value first); the first error of the gets and the gives-back is kept.
class StreamValue {
public:
    // The value is fetched only when the stream was obtained; failures are recorded for err()
    // rather than thrown.
    StreamValue(int pluginId, AEGP_SuiteHandler& suites, AEGP_EffectRefH effect, int index, short timeMode,
                A_Time time)
        : pluginId_(pluginId), streams_(suites.StreamSuite9()) {
        err_ = streams_->AEGP_GetNewEffectStreamByIndex(pluginId, effect, index, &stream_);
        if (err_ == PF_Err_NONE)
            err_ = streams_->AEGP_GetNewStreamValue(pluginId, stream_, timeMode, &time, false, &value_);
    }
    // The destructor drops the error; callers that need it call release() first, and the second
    // call finds both handles null and does nothing.
    ~StreamValue() { (void)release(); }
    StreamValue(StreamValue const&) = delete;
    StreamValue& operator=(StreamValue const&) = delete;

    PF_Err err() const { return err_; }
    PF_ArbitraryH handle() const { return value_.val.arbH; }
    void keep(PF_Err err) { err_ = firstOf(err_, err); }
    PF_Err set() { return streams_->AEGP_SetStreamValue(pluginId_, stream_, &value_); }

    // Gives the value and the stream back; the first error of everything.
    PF_Err release() {
        // The value is disposed before its stream; clearing each handle keeps release() from
        // disposing twice.
        if (value_.streamH != nullptr) keep(streams_->AEGP_DisposeStreamValue(&value_));
        value_.streamH = nullptr;
        if (stream_ != nullptr) keep(streams_->AEGP_DisposeStream(stream_));
        stream_ = nullptr;
        return err_;
    }

private:
    int pluginId_;
    AEGP_StreamSuite9* streams_;
    AEGP_StreamRefH stream_ = nullptr;
    AEGP_StreamValue2 value_{};
    PF_Err err_ = PF_Err_NONE;
};

// The current frame time on the host's time scale.
A_Time now(PF_InData* in_data) { return A_Time{in_data->current_time, in_data->time_scale}; }

}  // namespace

PF_Err GetData(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_EffectRefH effect, int index,
               Data* out) {
    return GetData(pluginId, in_data, suites, effect, index, AEGP_LTimeMode_LayerTime, now(in_data), out);
}

PF_Err GetData(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_EffectRefH effect, int index,
               short timeMode, A_Time time, Data* out) {
    // Cleared first, so that a failed stream fetch leaves an empty text.
    out->text[0] = '\0';
    StreamValue value(pluginId, suites, effect, index, timeMode, time);
    if (value.err() == PF_Err_NONE) {
        std::string text;
        if (detail::readText(in_data->utils, value.handle(), text)) {
            std::memcpy(out->text, text.data(), text.size());
            out->text[text.size()] = '\0';
        } else {
            value.keep(PF_Err_INTERNAL_STRUCT_DAMAGED);  // a value without its block
        }
    }
    PF_Err const err = value.release();
    // Any error, even one raised only while disposing after a good read, clears the text.
    if (err != PF_Err_NONE) out->text[0] = '\0';
    return err;
}

PF_Err SetData(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_EffectRefH effect, int index,
               Data const* in) {
    return SetData(pluginId, in_data, suites, effect, index, AEGP_LTimeMode_LayerTime, now(in_data), in);
}

PF_Err SetData(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_EffectRefH effect, int index,
               short timeMode, A_Time time, Data const* in) {
    StreamValue value(pluginId, suites, effect, index, timeMode, time);
    if (value.err() == PF_Err_NONE) {
        // Writes into the block the stream value already holds; the value is set back on the
        // stream only when that write succeeds.
        if (detail::writeText(in_data->utils, value.handle(), in->text, DATA_SIZE)) {
            value.keep(value.set());
        } else {
            value.keep(PF_Err_INTERNAL_STRUCT_DAMAGED);  // a value too small for a block
        }
    }
    return value.release();
}

// Opens the effect, reads the text at the current time and parses it. `parsed` stays false on any
// error or unparsable text, the effect is disposed even when the read fails, and the first error
// is returned.
PF_Err LoadExpression(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, int index, Expression& out,
                      bool& parsed) {
    parsed = false;
    EffectHandle effect(pluginId, in_data, suites);
    PF_Err err = effect.init();
    Data data;
    if (err == PF_Err_NONE) err = GetData(pluginId, in_data, suites, effect.effect(), index, &data);
    // A text that does not parse is reported through `parsed` alone, not as an error code.
    if (err == PF_Err_NONE) parsed = parseExpression(data.text, out);
    PF_Err const disposed = effect.dispose();
    return firstOf(err, disposed);
}

}  // namespace Lumora::ColorExpressionData
