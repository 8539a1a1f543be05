// "AEGP Stream Suite" 9 and "AEGP Dynamic Stream Suite" 5 over the
// instances' parameter stores: a stream read or written here is the value a
// render checks out. Streams are an effect's parameters, the effect's own
// group (their parent) and the layer's transform, which in this host is
// fixed: the layer sits unscaled and unturned at the middle of a composition
// of its own size, fully opaque.
#include "host_private.h"
#include "instance_suites.h"
#include "lumora_host/instance.h"
#include "lumora_host/text.h"
#include "references.h"

#include <cstring>

namespace lumora::host {

using detail::callErr;
using detail::ptrArg;

namespace {

// Scale reported on both axes of every layer; 100 is the unscaled value the fixed transform
// implies.
constexpr double kFullScale = 100.0;
constexpr double kFullOpacity = 100.0;

// Resolves a handle through the reference table and fails on a null handle, on a handle the table
// does not know, and on a record whose instance is null; out is only meaningful when this returns
// true.
bool streamOf(HostTables& h, AEGP_StreamRefH stream, StreamRef& out) {
    return stream != nullptr && h.references().stream(stream, out) && out.instance != nullptr;
}

// Also serves as the filter for layer streams: getNewLayerStream rejects any value for which this
// returns null, so only these five streams ever become references, and getStreamName can rely on a
// name existing.
const char* layerStreamName(AEGP_LayerStream which) {
    switch (which) {
        case AEGP_LayerStream_ANCHORPOINT: return "Anchor Point";
        case AEGP_LayerStream_POSITION: return "Position";
        case AEGP_LayerStream_SCALE: return "Scale";
        case AEGP_LayerStream_ROTATION: return "Rotation";
        case AEGP_LayerStream_OPACITY: return "Opacity";
        default: return nullptr;
    }
}

// Starts from a zeroed value, so Rotation, and anything unlisted, reads as 0. Example: a 1920×1080
// layer gives anchor point and position both (960, 540), which places the anchor at the centre of
// a composition of the layer's own size.
AEGP_StreamVal2 layerStreamValue(const EffectInstance& inst, AEGP_LayerStream which) {
    AEGP_StreamVal2 v{};
    double const cx = inst.layer().width / 2.0;
    double const cy = inst.layer().height / 2.0;
    switch (which) {
        case AEGP_LayerStream_ANCHORPOINT:
        case AEGP_LayerStream_POSITION: v.two_d = {cx, cy}; break;
        case AEGP_LayerStream_SCALE: v.two_d = {kFullScale, kFullScale}; break;
        case AEGP_LayerStream_OPACITY: v.one_d = kFullOpacity; break;
        default: break;
    }
    return v;
}

// UTF-16 text and its terminator in a new memory handle.
PF_Err nameHandle(HostTables& h, const std::u16string& name, AEGP_MemHandle* out) {
    // Works on a copy so the terminator can be appended without touching the caller's string; the
    // size is in bytes, e.g. "Blur" is 4 units plus the terminator, 5 units, 10 bytes.
    std::u16string terminated = name;
    terminated.push_back(0);
    *out = newMemHandleWith(h, terminated.data(), terminated.size() * sizeof(char16_t));
    // A failed allocation leaves *out null and is reported as out of memory.
    return *out != nullptr ? PF_Err_NONE : PF_Err_OUT_OF_MEMORY;
}

// ---- "AEGP Stream Suite"

A_Err getNewLayerStream(AEGP_PluginID id, AEGP_LayerH layer, AEGP_LayerStream which, AEGP_StreamRefH* out) {
    // On any error after the null check the caller gets a null handle, never a stale one.
    return callErr("AEGP_GetNewLayerStream", {id, ptrArg(layer), which}, {}, [&](HostTables& h) -> PF_Err {
        if (out == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *out = nullptr;
        // The layer handle must resolve back to an effect instance; layer records carry index 0
        // because they are picked by which, not by parameter index.
        EffectInstance* inst = h.instanceForLayer(layer);
        if (inst == nullptr || layerStreamName(which) == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *out = h.references().newStream({inst, StreamRef::Kind::Layer, 0, which});
        return PF_Err_NONE;
    });
}

A_Err getNewEffectStreamByIndex(AEGP_PluginID id, AEGP_EffectRefH effect, PF_ParamIndex index,
                                AEGP_StreamRefH* out) {
    return callErr(
        "AEGP_GetNewEffectStreamByIndex", {id, ptrArg(effect), index}, {}, [&](HostTables& h) -> PF_Err {
            if (out == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            *out = nullptr;
            EffectRef e;
            if (effect == nullptr || !h.references().effect(effect, e) || e.instance == nullptr) {
                return PF_Err_BAD_CALLBACK_PARAM;
            }
            // Index 0 is rejected, so the accepted range is 1 to paramCount() - 1; e.g. with
            // paramCount() 4, only indices 1, 2 and 3 make a stream.
            if (index < 1 || index >= e.instance->paramCount()) return PF_Err_INVALID_INDEX;
            *out =
                h.references().newStream({e.instance, StreamRef::Kind::Param, index, AEGP_LayerStream_NONE});
            return PF_Err_NONE;
        });
}

A_Err disposeStream(AEGP_StreamRefH stream) {
    return callErr("AEGP_DisposeStream", {ptrArg(stream)}, {}, [&](HostTables& h) -> PF_Err {
        // Any handle the reference table does not recognise is reported as a bad parameter.
        return h.references().disposeStream(stream) ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
    });
}

A_Err getStreamName(AEGP_PluginID id, AEGP_StreamRefH stream, A_Boolean forceEnglish, AEGP_MemHandle* out) {
    return callErr(
        "AEGP_GetStreamName", {id, ptrArg(stream), forceEnglish}, {}, [&](HostTables& h) -> PF_Err {
            if (out == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            *out = nullptr;
            StreamRef s;
            if (!streamOf(h, stream, s)) return PF_Err_BAD_CALLBACK_PARAM;
            switch (s.kind) {
                case StreamRef::Kind::Param: {
                    // The name is read from a fixed array with strnlen bounded by the array's
                    // size, so a name filling the whole array without a terminator stops at the
                    // array's end.
                    const PF_ParamDef& def = s.instance->definition(s.index);
                    return nameHandle(
                        h, utf16FromUtf8(std::string(def.name, strnlen(def.name, sizeof def.name))), out);
                }
                case StreamRef::Kind::EffectGroup:
                    return nameHandle(h, InstanceSuites(*s.instance).effectName(), out);
                case StreamRef::Kind::Layer:
                    return nameHandle(h, utf16FromUtf8(layerStreamName(s.which)), out);
            }
            // Reached only when kind holds a value outside the three enumerators.
            return PF_Err_BAD_CALLBACK_PARAM;
        });
}

A_Err isStreamTimevarying(AEGP_StreamRefH stream, A_Boolean* varies) {
    return callErr("AEGP_IsStreamTimevarying", {ptrArg(stream)}, {}, [&](HostTables& h) -> PF_Err {
        if (varies == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *varies = 0;
        StreamRef s;
        // The effect's group has no time behaviour to report; layer streams pass but always read 0
        // because the transform never changes.
        if (!streamOf(h, stream, s) || s.kind == StreamRef::Kind::EffectGroup)
            return PF_Err_BAD_CALLBACK_PARAM;
        *varies = s.kind == StreamRef::Kind::Param && InstanceSuites(*s.instance).streamVaries(s.index);
        return PF_Err_NONE;
    });
}

// Layer time and composition time are the same: the layer starts at 0.
A_Err getNewStreamValue(AEGP_PluginID id, AEGP_StreamRefH stream, AEGP_LTimeMode mode, const A_Time* time,
                        A_Boolean preExpression, AEGP_StreamValue2* value) {
    return callErr(
        "AEGP_GetNewStreamValue",
        {id, ptrArg(stream), mode, time ? time->value : 0, time ? static_cast<long long>(time->scale) : 0,
         preExpression},
        {}, [&](HostTables& h) -> PF_Err {
            if (value == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            *value = AEGP_StreamValue2{};
            StreamRef s;
            // A zero scale is rejected before any time is built from it; the two accepted modes
            // are equivalent here, so the time is passed on unchanged.
            if (time == nullptr || time->scale == 0 || !streamOf(h, stream, s) ||
                (mode != AEGP_LTimeMode_LayerTime && mode != AEGP_LTimeMode_CompTime)) {
                return PF_Err_BAD_CALLBACK_PARAM;
            }
            if (s.kind == StreamRef::Kind::EffectGroup) return PF_Err_UNRECOGNIZED_PARAM_TYPE;
            // Layer streams answer with their fixed value whatever the time.
            if (s.kind == StreamRef::Kind::Layer) {
                value->val = layerStreamValue(*s.instance, s.which);
                value->streamH = stream;
                return PF_Err_NONE;
            }
            PF_Err const err =
                InstanceSuites(*s.instance).streamValue(s.index, Time{time->value, time->scale}, value->val);
            // streamH is also set on failure when an arbitrary-data handle was filled in, so
            // disposeStreamValue can still find and release that handle.
            if (err == PF_Err_NONE || value->val.arbH != nullptr) value->streamH = stream;
            return err;
        });
}

A_Err disposeStreamValue(AEGP_StreamValue2* value) {
    return callErr("AEGP_DisposeStreamValue", {}, {}, [&](HostTables& h) -> PF_Err {
        if (value == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        // Only arbitrary data holds anything; the host knows which handles it
        // handed out and whose they are, also once the stream is given back.
        PF_Err err = PF_Err_NONE;
        // A value with no stream, such as one zeroed after a failed read, is only cleared.
        if (value->streamH != nullptr) {
            StreamRef s;
            bool const live = h.references().stream(value->streamH, s);
            // If the stream was already disposed its kind can no longer be checked, so any arbH is
            // treated as arbitrary data and its owner is looked up by the handle alone.
            bool const arbitrary =
                !live || (s.kind == StreamRef::Kind::Param && s.instance != nullptr &&
                          s.instance->definition(s.index).param_type == PF_Param_ARBITRARY_DATA);
            if (arbitrary && value->val.arbH != nullptr) {
                // takeValue removes the ownership record, so disposing the same value twice finds
                // no owner the second time.
                ReferenceTable::ValueOwner const owner = h.references().takeValue(value->val.arbH);
                if (owner.instance != nullptr) {
                    err = InstanceSuites(*owner.instance).disposeStreamValue(owner.index, value->val.arbH);
                } else if (live) {
                    err = PF_Err_BAD_CALLBACK_PARAM;
                }
            }
        }
        *value = AEGP_StreamValue2{};
        return err;
    });
}

A_Err setStreamValue(AEGP_PluginID id, AEGP_StreamRefH stream, AEGP_StreamValue2* value) {
    return callErr("AEGP_SetStreamValue", {id, ptrArg(stream)}, {}, [&](HostTables& h) -> PF_Err {
        StreamRef s;
        if (value == nullptr || !streamOf(h, stream, s)) return PF_Err_BAD_CALLBACK_PARAM;
        // The layer's transform is fixed and the effect's group has no value.
        if (s.kind != StreamRef::Kind::Param) return PF_Err_UNRECOGNIZED_PARAM_TYPE;
        // Type checking and storage are left to the instance suites, which write into the
        // parameter store a render reads.
        return InstanceSuites(*s.instance).setStreamValue(s.index, value->val);
    });
}

// ---- "AEGP Dynamic Stream Suite"

A_Err getNewParentStreamRef(AEGP_PluginID id, AEGP_StreamRefH stream, AEGP_StreamRefH* out) {
    return callErr("AEGP_GetNewParentStreamRef", {id, ptrArg(stream)}, {}, [&](HostTables& h) -> PF_Err {
        if (out == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *out = nullptr;
        StreamRef s;
        if (!streamOf(h, stream, s)) return PF_Err_BAD_CALLBACK_PARAM;
        // Only an effect's parameters have a parent the host offers: the effect.
        if (s.kind != StreamRef::Kind::Param) return PF_Err_UNRECOGNIZED_PARAM_TYPE;
        *out = h.references().newStream({s.instance, StreamRef::Kind::EffectGroup, 0, AEGP_LayerStream_NONE});
        return PF_Err_NONE;
    });
}

A_Err getDynamicStreamFlags(AEGP_StreamRefH stream, AEGP_DynStreamFlags* flags) {
    return callErr("AEGP_GetDynamicStreamFlags", {ptrArg(stream)}, {}, [&](HostTables& h) -> PF_Err {
        if (flags == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *flags = 0;
        StreamRef s;
        if (!streamOf(h, stream, s)) return PF_Err_BAD_CALLBACK_PARAM;
        // Parameters map their UI state onto flags, the effect group reports only whether the
        // effect is active, and layer streams always get 0.
        if (s.kind == StreamRef::Kind::Param) {
            const ParamUI& ui = s.instance->ui(s.index);
            if (ui.hidden) *flags |= AEGP_DynStreamFlag_HIDDEN;
            if (ui.flags & PF_PUI_DISABLED) *flags |= AEGP_DynStreamFlag_DISABLED;
        } else if (s.kind == StreamRef::Kind::EffectGroup &&
                   (InstanceSuites(*s.instance).effectFlags() & AEGP_EffectFlags_ACTIVE)) {
            *flags |= AEGP_DynStreamFlag_ACTIVE_EYEBALL;
        }
        return PF_Err_NONE;
    });
}

// Parameters can be hidden and shown; nothing else is set through flags.
A_Err setDynamicStreamFlag(AEGP_StreamRefH stream, AEGP_DynStreamFlags flag, A_Boolean undoable,
                           A_Boolean set) {
    return callErr("AEGP_SetDynamicStreamFlag", {ptrArg(stream), flag, undoable, set}, {},
                   [&](HostTables& h) -> PF_Err {
                       StreamRef s;
                       if (!streamOf(h, stream, s)) return PF_Err_BAD_CALLBACK_PARAM;
                       // The flag must equal HIDDEN exactly, so a mask combining HIDDEN with any
                       // other bit is rejected; set nonzero hides the parameter, zero shows it
                       // again.
                       if (s.kind != StreamRef::Kind::Param || flag != AEGP_DynStreamFlag_HIDDEN) {
                           return PF_Err_UNRECOGNIZED_PARAM_TYPE;
                       }
                       s.instance->ui(s.index).hidden = set != 0;
                       return PF_Err_NONE;
                   });
}

// Longest effect name accepted, in UTF-16 units, not counting the terminator.
constexpr std::size_t kMaxNameUnits = 1 << 10;

A_Err setStreamName(AEGP_StreamRefH stream, const A_UTF16Char* name) {
    return callErr("AEGP_SetStreamName", {ptrArg(stream)}, {}, [&](HostTables& h) -> PF_Err {
        StreamRef s;
        if (name == nullptr || !streamOf(h, stream, s)) return PF_Err_BAD_CALLBACK_PARAM;
        // Only the effect itself can be renamed.
        if (s.kind != StreamRef::Kind::EffectGroup) return PF_Err_UNRECOGNIZED_PARAM_TYPE;
        std::size_t n = 0;
        // Counts units up to the terminator and bounds the scan: 1024 units pass, while a 1025th
        // non-zero unit makes n 1025 and fails without reading further.
        while (name[n] != 0) {
            if (++n > kMaxNameUnits) return PF_Err_BAD_CALLBACK_PARAM;
        }
        // Relies on A_UTF16Char sharing char16_t's size and layout.
        InstanceSuites(*s.instance).setEffectName(std::u16string(reinterpret_cast<const char16_t*>(name), n));
        return PF_Err_NONE;
    });
}

A_Err getStreamIndexInParent(AEGP_StreamRefH stream, A_long* index) {
    return callErr("AEGP_GetStreamIndexInParent", {ptrArg(stream)}, {}, [&](HostTables& h) -> PF_Err {
        if (index == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *index = 0;
        StreamRef s;
        if (!streamOf(h, stream, s)) return PF_Err_BAD_CALLBACK_PARAM;
        switch (s.kind) {
            // A parameter's position in its parent is its own parameter index; the group is
            // reported at 0.
            case StreamRef::Kind::Param: *index = s.index; return PF_Err_NONE;
            case StreamRef::Kind::EffectGroup: *index = 0; return PF_Err_NONE;  // the layer's only effect
            case StreamRef::Kind::Layer: return PF_Err_UNRECOGNIZED_PARAM_TYPE;
        }
        // Reached only when kind holds a value outside the three enumerators.
        return PF_Err_BAD_CALLBACK_PARAM;
    });
}

// Positional initialisation: the order must match the fields of the suite struct, or callers reach
// the wrong function.
const AEGP_StreamSuite9 kStreamSuite9 = {
    getNewLayerStream,   getNewEffectStreamByIndex, disposeStream,      getStreamName,
    isStreamTimevarying, getNewStreamValue,         disposeStreamValue, setStreamValue};
const AEGP_DynamicStreamSuite5 kDynamicStreamSuite5 = {getNewParentStreamRef, getDynamicStreamFlags,
                                                       setDynamicStreamFlag, setStreamName,
                                                       getStreamIndexInParent};

}  // namespace

void installStreamSuites(HostTables& host) {
    host.registerSuite(kAEGPStreamSuite, kAEGPStreamSuiteVersion9, &kStreamSuite9);
    host.registerSuite(kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion5, &kDynamicStreamSuite5);
}

}  // namespace lumora::host
