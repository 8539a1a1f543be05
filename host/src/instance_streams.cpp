// An instance's parameters as streams: values in stream units, read at a
// time and written back, and the effect as its references see it.
#include "lumora_host/instance.h"

#include "host_private.h"
#include "references.h"

#include <algorithm>
#include <cmath>

namespace lumora::host {

namespace {

constexpr double kChannelMax = 255.0;

double secondsOf(Time t) {
    return t.scale ? static_cast<double>(t.value) / static_cast<double>(t.scale) : 0.0;
}

A_u_char channelOf(double fraction) {
    return static_cast<A_u_char>(std::clamp<A_long>(roundToLong(fraction * kChannelMax), 0, 255));
}

}  // namespace

AEGP_InstalledEffectKey EffectInstance::installedKey() const {
    return module_ != nullptr ? host_.installedEffectKey(module_->properties().matchName) : 0;
}

PF_Err EffectInstance::streamValue(int index, Time t, AEGP_StreamVal2& v) {
    if (index < 1 || index > params_.size()) return PF_Err_INVALID_INDEX;
    v = AEGP_StreamVal2{};
    Param& p = params_.at(index);
    double const s = secondsOf(t);
    switch (p.type()) {
        case PF_Param_SLIDER: v.one_d = params_.as<SliderParam>(index).get(s); return PF_Err_NONE;
        case PF_Param_POPUP: v.one_d = params_.as<PopupParam>(index).get(s); return PF_Err_NONE;
        case PF_Param_CHECKBOX: v.one_d = params_.as<CheckboxParam>(index).get(s); return PF_Err_NONE;
        case PF_Param_FLOAT_SLIDER: v.one_d = params_.as<FloatSliderParam>(index).get(s); return PF_Err_NONE;
        case PF_Param_ANGLE: v.one_d = fromFixed(params_.as<AngleParam>(index).get(s)); return PF_Err_NONE;
        case PF_Param_POINT: {
            PointValue const pt = params_.as<PointParam>(index).get(s, paramContext());
            v.two_d = {pt.x, pt.y};
            return PF_Err_NONE;
        }
        case PF_Param_COLOR: {
            PF_Pixel const c = params_.as<ColorParam>(index).get(s);
            v.color = {c.alpha / kChannelMax, c.red / kChannelMax, c.green / kChannelMax,
                       c.blue / kChannelMax};
            return PF_Err_NONE;
        }
        case PF_Param_ARBITRARY_DATA: {
            ArbitraryParam::Sample const sample = params_.as<ArbitraryParam>(index).sample(s);
            PF_ArbitraryH h = nullptr;
            PF_Err const err = sample.between ? interpolateArbitrary(index, sample, &h)
                                              : copyArbitrary(index, sample.held, &h);
            if (h != nullptr) host_.references().addValue(h, {this, index});
            v.arbH = h;
            return err;
        }
        default: return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    }
}

PF_Err EffectInstance::setStreamValue(int index, const AEGP_StreamVal2& v) {
    if (index < 1 || index > params_.size()) return PF_Err_INVALID_INDEX;
    Param& p = params_.at(index);
    // With keys the value is keyed at the current time.
    std::optional<Time> const at = p.varies() ? std::optional<Time>(time()) : std::nullopt;
    try {
        switch (p.type()) {
            case PF_Param_SLIDER: params_.as<SliderParam>(index).set(roundToLong(v.one_d), at); break;
            case PF_Param_POPUP: params_.as<PopupParam>(index).set(roundToLong(v.one_d), at); break;
            case PF_Param_CHECKBOX: params_.as<CheckboxParam>(index).set(v.one_d != 0.0, at); break;
            case PF_Param_FLOAT_SLIDER: params_.as<FloatSliderParam>(index).set(v.one_d, at); break;
            case PF_Param_ANGLE: params_.as<AngleParam>(index).set(v.one_d, at); break;
            case PF_Param_POINT: params_.as<PointParam>(index).set({v.two_d.x, v.two_d.y}, at); break;
            case PF_Param_COLOR:
                params_.as<ColorParam>(index).set({channelOf(v.color.alphaF), channelOf(v.color.redF),
                                                   channelOf(v.color.greenF), channelOf(v.color.blueF)},
                                                  at);
                break;
            case PF_Param_ARBITRARY_DATA: {
                if (v.arbH == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
                // The caller keeps its handle: the parameter takes the module's
                // copy, unless the module finds it equal to the value held.
                ArbitraryParam::Sample const held =
                    params_.as<ArbitraryParam>(index).sample(secondsOf(time()));
                if (!held.between && held.held != nullptr && sameValue(index, held.held, v.arbH)) break;
                PF_ArbitraryH copy = nullptr;
                if (PF_Err err = copyArbitrary(index, v.arbH, &copy)) {
                    disposeArbitrary(index, copy);
                    return err;
                }
                if (copy == nullptr) return PF_Err_OUT_OF_MEMORY;
                storeArbitrary(index, copy, at);
                break;
            }
            default: return PF_Err_UNRECOGNIZED_PARAM_TYPE;
        }
    } catch (const HostError&) {
        return PF_Err_BAD_CALLBACK_PARAM;  // outside the parameter's range
    }
    return PF_Err_NONE;
}

PF_Err EffectInstance::disposeStreamValue(int index, PF_ArbitraryH h) { return disposeArbitrary(index, h); }

}  // namespace lumora::host
