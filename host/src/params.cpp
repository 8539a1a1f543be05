// The parameter store: values over time per kind, checked when set, and the
// checkout definitions made from them.
#include "lumora_host/params.h"

#include <algorithm>
#include <cmath>

namespace lumora::host {

namespace {

double secondsOf(Time t) {
    return t.scale ? static_cast<double>(t.value) / static_cast<double>(t.scale) : 0.0;
}

double linear(double a, double b, double f) { return a + (b - a) * f; }

}  // namespace

// ---- Param ---------------------------------------------------------------------

PF_ParamDef Param::checkout(Time t, const ParamContext& c) const {
    PF_ParamDef d = def_;
    d.ui_flags = ui_.flags;
    writeValue(d, secondsOf(t), c);
    return d;
}

void Param::writeValue(PF_ParamDef&, double, const ParamContext&) const {}

std::optional<double> Param::keyTime(std::optional<Time> at) const {
    if (!at) return std::nullopt;
    if (at->scale == 0) throw HostError("keyframe time scale must not be 0");
    if (def_.flags & PF_ParamFlag_CANNOT_TIME_VARY) {
        throw HostError(std::string("parameter \"") + def_.name + "\" cannot vary over time");
    }
    return static_cast<double>(at->value) / static_cast<double>(at->scale);
}

void Param::outOfRange(const std::string& value, const std::string& range) const {
    throw HostError(std::string("value ") + value + " for \"" + def_.name + "\" is outside its valid range " +
                    range);
}

namespace {

// Sets v on a value over time: the static value, or a key at `seconds`.
template <class V>
void put(Keyed<V>& k, const V& v, std::optional<double> seconds) {
    if (seconds) {
        k.setKey(*seconds, v);
    } else {
        k.set(v);
    }
}

}  // namespace

// ---- slider, popup, checkbox -------------------------------------------------------

void SliderParam::set(A_long v, std::optional<Time> at) {
    const PF_SliderDef& s = def_.u.sd;
    if (v < s.valid_min || v > s.valid_max) {
        outOfRange(std::to_string(v), std::to_string(s.valid_min) + ".." + std::to_string(s.valid_max));
    }
    put(value_, static_cast<double>(v), keyTime(at));
}

A_long SliderParam::get(double seconds) const {
    return roundToLong(value_.at(seconds, static_cast<double>(def_.u.sd.dephault), linear));
}

void SliderParam::writeValue(PF_ParamDef& d, double seconds, const ParamContext&) const {
    d.u.sd.value = get(seconds);
}

void PopupParam::set(A_long choice, std::optional<Time> at) {
    if (choice < 1 || choice > def_.u.pd.num_choices) {
        outOfRange(std::to_string(choice), "1.." + std::to_string(def_.u.pd.num_choices));
    }
    put(value_, choice, keyTime(at));
}

A_long PopupParam::get(double seconds) const {
    return value_.at(seconds, static_cast<A_long>(def_.u.pd.dephault), hold<A_long>);
}

void PopupParam::writeValue(PF_ParamDef& d, double seconds, const ParamContext&) const {
    d.u.pd.value = get(seconds);
}

void CheckboxParam::set(bool v, std::optional<Time> at) { put(value_, A_long{v ? 1 : 0}, keyTime(at)); }

A_long CheckboxParam::get(double seconds) const {
    return value_.at(seconds, def_.u.bd.dephault, hold<A_long>);
}

void CheckboxParam::writeValue(PF_ParamDef& d, double seconds, const ParamContext&) const {
    d.u.bd.value = get(seconds);
}

// ---- float slider, angle --------------------------------------------------------------

void FloatSliderParam::set(double v, std::optional<Time> at) {
    const PF_FloatSliderDef& f = def_.u.fs_d;
    if (!std::isfinite(v) || v < f.valid_min || v > f.valid_max) {
        outOfRange(std::to_string(v), std::to_string(f.valid_min) + ".." + std::to_string(f.valid_max));
    }
    put(value_, v, keyTime(at));
}

double FloatSliderParam::get(double seconds) const {
    return value_.at(seconds, static_cast<double>(def_.u.fs_d.dephault), linear);
}

void FloatSliderParam::writeValue(PF_ParamDef& d, double seconds, const ParamContext&) const {
    d.u.fs_d.value = get(seconds);
}

void AngleParam::set(double degrees, std::optional<Time> at) {
    const PF_AngleDef& a = def_.u.ad;
    if (!std::isfinite(degrees) || std::fabs(degrees) >= 32768.0) {
        outOfRange(std::to_string(degrees), "(-32768, 32768) degrees");
    }
    PF_Fixed f = toFixed(degrees);
    if (a.valid_min < a.valid_max && (f < a.valid_min || f > a.valid_max)) {
        outOfRange(std::to_string(degrees), std::to_string(fromFixed(a.valid_min)) + ".." +
                                                std::to_string(fromFixed(a.valid_max)) + " degrees");
    }
    put(value_, static_cast<double>(f), keyTime(at));
}

PF_Fixed AngleParam::get(double seconds) const {
    return roundToLong(value_.at(seconds, static_cast<double>(def_.u.ad.dephault), linear));
}

void AngleParam::writeValue(PF_ParamDef& d, double seconds, const ParamContext&) const {
    d.u.ad.value = get(seconds);
}

// ---- point, colour ---------------------------------------------------------------------

void PointParam::set(PointValue v, std::optional<Time> at) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || std::fabs(v.x) >= 32768.0 ||
        std::fabs(v.y) >= 32768.0) {
        outOfRange("(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")", "(-32768, 32768) pixels");
    }
    put(value_, v, keyTime(at));
}

PointValue PointParam::get(double seconds, const ParamContext& c) const {
    const PF_PointDef& td = def_.u.td;
    PointValue dephault{fromFixed(td.x_dephault) / 100.0 * c.layerWidth,
                        fromFixed(td.y_dephault) / 100.0 * c.layerHeight};
    return value_.at(seconds, dephault, [](const PointValue& a, const PointValue& b, double f) {
        return PointValue{linear(a.x, b.x, f), linear(a.y, b.y, f)};
    });
}

// In layer pixels at the current downsampling.
void PointParam::writeValue(PF_ParamDef& d, double seconds, const ParamContext& c) const {
    PointValue v = get(seconds, c);
    d.u.td.x_value = toFixed(v.x * c.dsx.num / static_cast<double>(c.dsx.den));
    d.u.td.y_value = toFixed(v.y * c.dsy.num / static_cast<double>(c.dsy.den));
}

void ColorParam::set(PF_Pixel v, std::optional<Time> at) { put(value_, v, keyTime(at)); }

PF_Pixel ColorParam::get(double seconds) const {
    return value_.at(seconds, def_.u.cd.dephault, [](const PF_Pixel& a, const PF_Pixel& b, double f) {
        auto ch = [&](A_u_char x, A_u_char y) {
            return static_cast<A_u_char>(std::clamp<A_long>(roundToLong(x + (y - x) * f), 0, 255));
        };
        return PF_Pixel{ch(a.alpha, b.alpha), ch(a.red, b.red), ch(a.green, b.green), ch(a.blue, b.blue)};
    });
}

void ColorParam::writeValue(PF_ParamDef& d, double seconds, const ParamContext&) const {
    d.u.cd.value = get(seconds);
}

// ---- arbitrary data -----------------------------------------------------------------------

ArbitraryParam::ArbitraryParam(const PF_ParamDef& def) : Param(def) { def_.u.arb_d.value = nullptr; }

std::vector<PF_ArbitraryH> ArbitraryParam::set(PF_ArbitraryH h, std::optional<Time> at) {
    std::optional<double> seconds = keyTime(at);
    std::vector<PF_ArbitraryH> dropped = value_.values();
    dropped.erase(std::remove(dropped.begin(), dropped.end(), nullptr), dropped.end());
    put(value_, h, seconds);
    for (PF_ArbitraryH kept : value_.values()) {
        auto it = std::find(dropped.begin(), dropped.end(), kept);
        if (it != dropped.end()) dropped.erase(it);
    }
    def_.u.arb_d.value = seconds ? nullptr : h;
    return dropped;
}

PF_ArbitraryH ArbitraryParam::get(double seconds) const {
    return value_.at(seconds, PF_ArbitraryH{nullptr}, hold<PF_ArbitraryH>);
}

ArbitraryParam::Sample ArbitraryParam::sample(double seconds) const {
    Sample s;
    if (!(def_.flags & PF_ParamFlag_CANNOT_INTERP) && value_.bracket(seconds, s.left, s.right, s.f)) {
        s.between = true;
        return s;
    }
    s.held = get(seconds);
    return s;
}

std::vector<PF_ArbitraryH> ArbitraryParam::held() const {
    std::vector<PF_ArbitraryH> out = value_.values();
    out.push_back(def_.u.arb_d.dephault);
    return out;
}

void ArbitraryParam::drop(PF_ArbitraryH h) {
    value_.replace(h, nullptr);
    if (def_.u.arb_d.value == h) def_.u.arb_d.value = nullptr;
    if (def_.u.arb_d.dephault == h) def_.u.arb_d.dephault = nullptr;
}

void ArbitraryParam::writeValue(PF_ParamDef& d, double seconds, const ParamContext&) const {
    d.u.arb_d.value = get(seconds);
}

const char* OtherParam::kindName() const { return type() == PF_Param_FIX_SLIDER ? "fixed slider" : "other"; }

// ---- the store ------------------------------------------------------------------------------

namespace {

// The one place that knows which type holds which kind.
std::unique_ptr<Param> makeParam(const PF_ParamDef& def) {
    switch (def.param_type) {
        case PF_Param_SLIDER: return std::make_unique<SliderParam>(def);
        case PF_Param_POPUP: return std::make_unique<PopupParam>(def);
        case PF_Param_CHECKBOX: return std::make_unique<CheckboxParam>(def);
        case PF_Param_FLOAT_SLIDER: return std::make_unique<FloatSliderParam>(def);
        case PF_Param_ANGLE: return std::make_unique<AngleParam>(def);
        case PF_Param_POINT: return std::make_unique<PointParam>(def);
        case PF_Param_COLOR: return std::make_unique<ColorParam>(def);
        case PF_Param_ARBITRARY_DATA: return std::make_unique<ArbitraryParam>(def);
        case PF_Param_LAYER: return std::make_unique<LayerParam>(def);
        case PF_Param_GROUP_START: return std::make_unique<GroupStartParam>(def);
        case PF_Param_GROUP_END: return std::make_unique<GroupEndParam>(def);
        default: return std::make_unique<OtherParam>(def);
    }
}

}  // namespace

Param& ParamStore::add(const PF_ParamDef& def) {
    PF_ParamDef d = def;
    d.name[sizeof d.name - 1] = '\0';
    params_.push_back(makeParam(d));
    return *params_.back();
}

const Param& ParamStore::at(int index) const {
    if (index < 1 || index > size()) {
        throw HostError("parameter index " + std::to_string(index) + " is outside 1.." +
                        std::to_string(size()));
    }
    return *params_[static_cast<std::size_t>(index - 1)];
}

Param& ParamStore::at(int index) {
    return const_cast<Param&>(static_cast<const ParamStore*>(this)->at(index));
}

void ParamStore::wrongKind(int index, const Param& p, const char* expected) {
    throw HostError("parameter " + std::to_string(index) + " (\"" + p.definition().name + "\") is a " +
                    p.kindName() + ", not a " + expected);
}

}  // namespace lumora::host
