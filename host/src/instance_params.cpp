// An instance's parameters: the driver's verbs that set values (forwarded to
// the store, each followed by the UI update), and the callbacks through which
// the module adds, checks out and checks in parameters and registers its
// custom UI.
#include "lumora_host/instance.h"

#include "host_tables.h"

#include <cstring>

namespace lumora::host {

ParamContext EffectInstance::paramContext() const {
    // Full layer size with the current downsampling, the context every checkout and stream
    // conversion here uses.
    return ParamContext{layer_.width, layer_.height, dsx_, dsy_};
}

// Index 0: the input layer at the current downsampling, with no pixels
// (smart effects get pixels through layer checkouts).
PF_ParamDef EffectInstance::layerParam() const {
    PF_ParamDef d{};
    d.param_type = PF_Param_LAYER;
    std::strcpy(d.name, "Layer");
    PF_Rect b = layerBounds();
    // left and top are 0, so right and bottom are the downsampled width and height.
    d.u.ld.width = b.right;
    d.u.ld.height = b.bottom;
    d.u.ld.extent_hint = b;
    d.u.ld.pix_aspect_ratio = PF_RationalScale{1, 1};
    d.u.ld.dephault = PF_LayerDefault_MYSELF;
    return d;
}

// ---- driver verbs -------------------------------------------------------------

void EffectInstance::setSlider(int index, A_long v, std::optional<Time> at) {
    // The typed accessor picks the parameter, and changed() runs only after a value is stored; a
    // throw from set skips it.
    params_.as<SliderParam>(index).set(v, at);
    changed();
}

void EffectInstance::setPopup(int index, A_long choice, std::optional<Time> at) {
    params_.as<PopupParam>(index).set(choice, at);
    changed();
}

void EffectInstance::setCheckbox(int index, bool v, std::optional<Time> at) {
    params_.as<CheckboxParam>(index).set(v, at);
    changed();
}

void EffectInstance::setFloat(int index, double v, std::optional<Time> at) {
    params_.as<FloatSliderParam>(index).set(v, at);
    changed();
}

void EffectInstance::setAngle(int index, double degrees, std::optional<Time> at) {
    params_.as<AngleParam>(index).set(degrees, at);
    changed();
}

void EffectInstance::setPoint(int index, double x, double y, std::optional<Time> at) {
    params_.as<PointParam>(index).set(PointValue{x, y}, at);
    changed();
}

void EffectInstance::setColor(int index, PF_Pixel v, std::optional<Time> at) {
    params_.as<ColorParam>(index).set(v, at);
    changed();
}

void EffectInstance::setLayer(int index, World pixels) {
    // Rejected before the store is touched; the world is then moved into the parameter.
    if (!pixels || pixels.get()->width < 1 || pixels.get()->height < 1) {
        throw HostError("a layer needs pixels, at least 1x1");
    }
    params_.as<LayerParam>(index).set(std::move(pixels));
    changed();
}

void EffectInstance::clearLayer(int index) {
    params_.as<LayerParam>(index).clear();
    changed();
}

PF_ParamDef EffectInstance::valueAt(int index, Time t) const {
    return params_.at(index).checkout(t, paramContext());
}

// ---- the module's callbacks ----------------------------------------------------------

PF_Err EffectInstance::addParam(PF_ParamIndex index, const PF_ParamDef* def) {
    // Parameters can be added only during the ParamsSetup phase; -1 appends, any other index must
    // be the next one: with 2 parameters, 3 or -1 pass and 2 gets PF_Err_INVALID_INDEX.
    if (phase_ != Phase::ParamsSetup || def == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    if (index != -1 && index != params_.size() + 1) return PF_Err_INVALID_INDEX;
    params_.add(*def);
    return PF_Err_NONE;
}

PF_Err EffectInstance::registerUI(const PF_CustomUIInfo* info) {
    if (info == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // No phase check; each registration is copied and kept in order.
    customUI_.push_back(*info);
    return PF_Err_NONE;
}

PF_Err EffectInstance::checkoutParam(PF_ParamIndex index, A_long time, A_long, A_u_long scale,
                                     PF_ParamDef* def) {
    // Index 0 is the synthetic layer parameter, 1..size the added ones.
    if (def == nullptr || scale == 0) return PF_Err_BAD_CALLBACK_PARAM;
    if (index < 0 || index > params_.size()) return PF_Err_INVALID_INDEX;
    *def = index == 0 ? layerParam() : valueAt(index, Time{time, scale});
    // A failure here returns before the counts rise, so that checkout needs no checkin, though def
    // is already overwritten.
    if (index > 0 && def->param_type == PF_Param_LAYER) {
        if (PF_Err err = checkoutLayerParam(index, *def)) return err;
    }
    // Per-instance and host-wide counts rise together here and fall together in checkinParam.
    ++paramCheckouts_;
    tablesOf(host_).addParamCheckouts(1);
    return PF_Err_NONE;
}

PF_Err EffectInstance::checkinParam(PF_ParamDef* def) {
    if (def == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    // Any def balances one checkout; the count never goes below 0.
    if (paramCheckouts_ == 0) return PF_Err_BAD_CALLBACK_PARAM;  // nothing to balance
    checkinLayerParam(*def);
    --paramCheckouts_;
    tablesOf(host_).addParamCheckouts(-1);
    return PF_Err_NONE;
}

}  // namespace lumora::host
