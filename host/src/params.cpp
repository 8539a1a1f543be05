// The parameter store: values over time per kind, checked when set, and the
// checkout definitions made from them.
#include "lumora_host/params.h"

#include <algorithm>
#include <cmath>

namespace lumora::host {

namespace {

// Converts a rational time to seconds, so 45 at scale 30 gives 1.5. A zero scale gives 0 instead
// of dividing by zero.
double secondsOf(Time t) {
    return t.scale ? static_cast<double>(t.value) / static_cast<double>(t.scale) : 0.0;
}

// f of 0 gives a and f of 1 gives b; linear(10, 20, 0.25) is 12.5.
double linear(double a, double b, double f) { return a + (b - a) * f; }

}  // namespace

// ---- Param ---------------------------------------------------------------------

PF_ParamDef Param::checkout(Time t, const ParamContext& c) const {
    // The checkout is the stored definition with the current UI flags and the value at time t. The
    // base writeValue does nothing, so a kind without an override keeps the definition's own value
    // field.
    PF_ParamDef d = def_;
    d.ui_flags = ui_.flags;
    writeValue(d, secondsOf(t), c);
    return d;
}

void Param::writeValue(PF_ParamDef&, double, const ParamContext&) const {}

// The base stream and event hooks refuse, so only kinds that override them take values that way.
bool Param::streamValue(double, const ParamContext&, AEGP_StreamVal2&) const { return false; }

bool Param::setStreamValue(const AEGP_StreamVal2&, std::optional<Time>) { return false; }

Param::EventTake Param::takeEventValue(const PF_ParamDef&, std::optional<Time>) { return EventTake::Refused; }

// With no time the static value is set. With a time, a zero scale and a parameter flagged
// CANNOT_TIME_VARY both throw; otherwise the key time comes back in seconds.
std::optional<double> Param::keyTime(std::optional<Time> at) const {
    if (!at) return std::nullopt;
    if (at->scale == 0) throw HostError("keyframe time scale must not be 0");
    if (def_.flags & PF_ParamFlag_CANNOT_TIME_VARY) {
        throw HostError(std::string("parameter \"") + def_.name + "\" cannot vary over time");
    }
    return static_cast<double>(at->value) / static_cast<double>(at->scale);
}

namespace {

// Every range failure throws a HostError naming the value, the parameter and its valid range.
[[noreturn]] void outOfRange(const PF_ParamDef& def, const std::string& value, const std::string& range) {
    throw HostError(std::string("value ") + value + " for \"" + def.name + "\" is outside its valid range " +
                    range);
}

// Sets v on a value over time: the static value, or a key at `seconds`.
template <class V>
void put(Keyed<V>& k, const V& v, std::optional<double> seconds) {
    // With seconds the value goes to a key at that time; without, the static value is set.
    if (seconds) {
        k.setKey(*seconds, v);
    } else {
        k.set(v);
    }
}

// The largest 16.16 magnitude the store takes for points and angles from a
// custom UI.
constexpr double kFixedLimit = 32767.99998;

constexpr double kChannelMax = 255.0;

// Turns a 0..1 fraction into a channel byte, rounding and clamping: 1.2 gives 255 and -0.1 gives
// 0.
A_u_char channelOf(double fraction) {
    return static_cast<A_u_char>(std::clamp<A_long>(roundToLong(fraction * kChannelMax), 0, 255));
}

// v within lo..hi; `clamped` set when it was not.
double clampTo(double v, double lo, double hi, bool& clamped) {
    // clamped is only ever set, never cleared, so one flag can gather several calls; PointKind
    // uses one flag for both coordinates.
    double const c = std::clamp(v, lo, hi);
    clamped = clamped || c != v;
    return c;
}

}  // namespace

// ---- the value kinds, through their Kind -------------------------------------------

template <class Kind>
void ValueParam<Kind>::set(In v, std::optional<Time> at) {
    // The value check and keyTime's time checks both come before put. A refused value or time
    // therefore leaves the stored value and keys as they were.
    Kind::check(def_, v);
    put(value_, Kind::held(v), keyTime(at));
}

template <class Kind>
typename ValueParam<Kind>::Out ValueParam<Kind>::get(double seconds, const ParamContext& c) const {
    // The kind interpolates between keys at the given time and falls back to the definition's
    // default.
    return Kind::get(def_, value_, seconds, c);
}

template <class Kind>
void ValueParam<Kind>::writeValue(PF_ParamDef& d, double seconds, const ParamContext& c) const {
    Kind::write(d, get(seconds, c), c);
}

template <class Kind>
bool ValueParam<Kind>::streamValue(double seconds, const ParamContext& c, AEGP_StreamVal2& v) const {
    Kind::toStream(get(seconds, c), v);
    return true;
}

template <class Kind>
bool ValueParam<Kind>::setStreamValue(const AEGP_StreamVal2& v, std::optional<Time> at) {
    set(Kind::fromStream(v), at);
    return true;
}

template <class Kind>
Param::EventTake ValueParam<Kind>::takeEventValue(const PF_ParamDef& d, std::optional<Time> at) {
    bool clamped = false;
    // Event values from a module are clamped into range rather than refused, and the answer
    // reports whether clamping happened. Refused is returned only when the kind yields no value;
    // of the kinds here, only the float slider's NaN does.
    std::optional<In> const v = Kind::fromEvent(def_, d, clamped);
    if (!v) return EventTake::Refused;
    set(*v, at);
    return clamped ? EventTake::Clamped : EventTake::Taken;
}

// Explicit instantiations for the seven value kinds, because the template's member definitions
// exist only in this file.
template class ValueParam<SliderKind>;
template class ValueParam<PopupKind>;
template class ValueParam<CheckboxKind>;
template class ValueParam<FloatSliderKind>;
template class ValueParam<AngleKind>;
template class ValueParam<PointKind>;
template class ValueParam<ColorKind>;

// ---- slider, popup, checkbox -------------------------------------------------------

void SliderKind::check(const PF_ParamDef& def, A_long v) {
    const PF_SliderDef& s = def.u.sd;
    if (v < s.valid_min || v > s.valid_max) {
        outOfRange(def, std::to_string(v), std::to_string(s.valid_min) + ".." + std::to_string(s.valid_max));
    }
}

double SliderKind::held(A_long v) { return static_cast<double>(v); }

// Slider values are held as doubles so keys interpolate linearly, then rounded back to an integer.
// Keys 0 and 10 read 5 halfway.
A_long SliderKind::get(const PF_ParamDef& def, const Keyed<double>& k, double s, const ParamContext&) {
    return roundToLong(k.at(s, static_cast<double>(def.u.sd.dephault), linear));
}

void SliderKind::write(PF_ParamDef& d, A_long v, const ParamContext&) { d.u.sd.value = v; }

void SliderKind::toStream(A_long v, AEGP_StreamVal2& out) { out.one_d = v; }

A_long SliderKind::fromStream(const AEGP_StreamVal2& v) { return roundToLong(v.one_d); }

std::optional<A_long> SliderKind::fromEvent(const PF_ParamDef& def, const PF_ParamDef& d, bool& clamped) {
    // clampTo works in doubles; the clamped result is converted back to A_long.
    return static_cast<A_long>(clampTo(d.u.sd.value, def.u.sd.valid_min, def.u.sd.valid_max, clamped));
}

// Popup choices are 1-based, from 1 to num_choices.
void PopupKind::check(const PF_ParamDef& def, A_long choice) {
    if (choice < 1 || choice > def.u.pd.num_choices) {
        outOfRange(def, std::to_string(choice), "1.." + std::to_string(def.u.pd.num_choices));
    }
}

A_long PopupKind::held(A_long v) { return v; }

A_long PopupKind::get(const PF_ParamDef& def, const Keyed<A_long>& k, double s, const ParamContext&) {
    return k.at(s, static_cast<A_long>(def.u.pd.dephault), hold<A_long>);
}

void PopupKind::write(PF_ParamDef& d, A_long v, const ParamContext&) { d.u.pd.value = v; }

void PopupKind::toStream(A_long v, AEGP_StreamVal2& out) { out.one_d = v; }

A_long PopupKind::fromStream(const AEGP_StreamVal2& v) { return roundToLong(v.one_d); }

std::optional<A_long> PopupKind::fromEvent(const PF_ParamDef& def, const PF_ParamDef& d, bool& clamped) {
    // An event choice of 0 becomes 1, and one past the last becomes num_choices, with clamped set.
    return static_cast<A_long>(clampTo(d.u.pd.value, 1, def.u.pd.num_choices, clamped));
}

void CheckboxKind::check(const PF_ParamDef&, bool) {}

// A checkbox is stored as 0 or 1. Any nonzero stream or event value counts as checked.
A_long CheckboxKind::held(bool v) { return A_long{v ? 1 : 0}; }

A_long CheckboxKind::get(const PF_ParamDef& def, const Keyed<A_long>& k, double s, const ParamContext&) {
    return k.at(s, def.u.bd.dephault, hold<A_long>);
}

void CheckboxKind::write(PF_ParamDef& d, A_long v, const ParamContext&) { d.u.bd.value = v; }

void CheckboxKind::toStream(A_long v, AEGP_StreamVal2& out) { out.one_d = v; }

bool CheckboxKind::fromStream(const AEGP_StreamVal2& v) { return v.one_d != 0.0; }

std::optional<bool> CheckboxKind::fromEvent(const PF_ParamDef&, const PF_ParamDef& d, bool&) {
    return d.u.bd.value != 0;
}

// ---- float slider, angle --------------------------------------------------------------

void FloatSliderKind::check(const PF_ParamDef& def, double v) {
    const PF_FloatSliderDef& f = def.u.fs_d;
    // The finiteness test is needed because a NaN fails both range comparisons and would otherwise
    // pass.
    if (!std::isfinite(v) || v < f.valid_min || v > f.valid_max) {
        outOfRange(def, std::to_string(v), std::to_string(f.valid_min) + ".." + std::to_string(f.valid_max));
    }
}

double FloatSliderKind::held(double v) { return v; }

double FloatSliderKind::get(const PF_ParamDef& def, const Keyed<double>& k, double s, const ParamContext&) {
    return k.at(s, static_cast<double>(def.u.fs_d.dephault), linear);
}

void FloatSliderKind::write(PF_ParamDef& d, double v, const ParamContext&) { d.u.fs_d.value = v; }

void FloatSliderKind::toStream(double v, AEGP_StreamVal2& out) { out.one_d = v; }

double FloatSliderKind::fromStream(const AEGP_StreamVal2& v) { return v.one_d; }

// A value that is not a number is refused.
std::optional<double> FloatSliderKind::fromEvent(const PF_ParamDef& def, const PF_ParamDef& d,
                                                 bool& clamped) {
    // In an event, NaN is refused, while an infinity is clamped to the nearer end of the range.
    if (std::isnan(d.u.fs_d.value)) return std::nullopt;
    return clampTo(d.u.fs_d.value, def.u.fs_d.valid_min, def.u.fs_d.valid_max, clamped);
}

void AngleKind::check(const PF_ParamDef& def, double degrees) {
    const PF_AngleDef& a = def.u.ad;
    // Angles are held in 16.16 fixed point, so a magnitude of 32768 degrees or more cannot be
    // stored. The valid range applies only when valid_min < valid_max, so equal or reversed bounds
    // accept any angle that can be stored.
    if (!std::isfinite(degrees) || std::fabs(degrees) >= 32768.0) {
        outOfRange(def, std::to_string(degrees), "(-32768, 32768) degrees");
    }
    PF_Fixed f = toFixed(degrees);
    if (a.valid_min < a.valid_max && (f < a.valid_min || f > a.valid_max)) {
        outOfRange(def, std::to_string(degrees),
                   std::to_string(fromFixed(a.valid_min)) + ".." + std::to_string(fromFixed(a.valid_max)) +
                       " degrees");
    }
}

// The fixed-point value is held as a double, so keys interpolate in fixed units and get rounds
// back to PF_Fixed.
double AngleKind::held(double degrees) { return static_cast<double>(toFixed(degrees)); }

PF_Fixed AngleKind::get(const PF_ParamDef& def, const Keyed<double>& k, double s, const ParamContext&) {
    return roundToLong(k.at(s, static_cast<double>(def.u.ad.dephault), linear));
}

void AngleKind::write(PF_ParamDef& d, PF_Fixed v, const ParamContext&) { d.u.ad.value = v; }

// Streams carry degrees; fromStream passes degrees to set, which converts them to fixed again.
void AngleKind::toStream(PF_Fixed v, AEGP_StreamVal2& out) { out.one_d = fromFixed(v); }

double AngleKind::fromStream(const AEGP_StreamVal2& v) { return v.one_d; }

// Without a valid range of its own, the range of 16.16 degrees.
std::optional<double> AngleKind::fromEvent(const PF_ParamDef& def, const PF_ParamDef& d, bool& clamped) {
    // kFixedLimit sits just under 32768, so an event angle of 40000 degrees is stored as
    // 32767.99998 with clamped set.
    double lo = -kFixedLimit, hi = kFixedLimit;
    if (def.u.ad.valid_min < def.u.ad.valid_max) {
        lo = fromFixed(def.u.ad.valid_min);
        hi = fromFixed(def.u.ad.valid_max);
    }
    return clampTo(fromFixed(d.u.ad.value), lo, hi, clamped);
}

// ---- point, colour ---------------------------------------------------------------------

void PointKind::check(const PF_ParamDef& def, PointValue v) {
    // Points have no valid range of their own; they only have to fit 16.16.
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || std::fabs(v.x) >= 32768.0 ||
        std::fabs(v.y) >= 32768.0) {
        outOfRange(def, "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")",
                   "(-32768, 32768) pixels");
    }
}

PointValue PointKind::held(PointValue v) { return v; }

PointValue PointKind::get(const PF_ParamDef& def, const Keyed<PointValue>& k, double s,
                          const ParamContext& c) {
    const PF_PointDef& td = def.u.td;
    // Point defaults are fixed-point percentages of the layer size: 50% on a 1920-pixel-wide layer
    // gives 960. They are computed on each call from the context.
    PointValue dephault{fromFixed(td.x_dephault) / 100.0 * c.layerWidth,
                        fromFixed(td.y_dephault) / 100.0 * c.layerHeight};
    return k.at(s, dephault, [](const PointValue& a, const PointValue& b, double f) {
        return PointValue{linear(a.x, b.x, f), linear(a.y, b.y, f)};
    });
}

// In layer pixels at the current downsampling.
void PointKind::write(PF_ParamDef& d, PointValue v, const ParamContext& c) {
    // Stored points are in full-resolution layer pixels and are scaled by the downsampling on the
    // way out, so x 960 at 1/2 is written as 480 in fixed point.
    d.u.td.x_value = toFixed(v.x * c.dsx.num / static_cast<double>(c.dsx.den));
    d.u.td.y_value = toFixed(v.y * c.dsy.num / static_cast<double>(c.dsy.den));
}

void PointKind::toStream(PointValue v, AEGP_StreamVal2& out) { out.two_d = {v.x, v.y}; }

PointValue PointKind::fromStream(const AEGP_StreamVal2& v) { return {v.two_d.x, v.two_d.y}; }

std::optional<PointValue> PointKind::fromEvent(const PF_ParamDef&, const PF_ParamDef& d, bool& clamped) {
    // Each coordinate is clamped on its own, and both report into the same flag.
    double const x = clampTo(fromFixed(d.u.td.x_value), -kFixedLimit, kFixedLimit, clamped);
    double const y = clampTo(fromFixed(d.u.td.y_value), -kFixedLimit, kFixedLimit, clamped);
    return PointValue{x, y};
}

void ColorKind::check(const PF_ParamDef&, PF_Pixel) {}

PF_Pixel ColorKind::held(PF_Pixel v) { return v; }

PF_Pixel ColorKind::get(const PF_ParamDef& def, const Keyed<PF_Pixel>& k, double s, const ParamContext&) {
    // Each channel interpolates separately and is rounded and clamped into 0..255.
    return k.at(s, def.u.cd.dephault, [](const PF_Pixel& a, const PF_Pixel& b, double f) {
        auto ch = [&](A_u_char x, A_u_char y) {
            return static_cast<A_u_char>(std::clamp<A_long>(roundToLong(x + (y - x) * f), 0, 255));
        };
        return PF_Pixel{ch(a.alpha, b.alpha), ch(a.red, b.red), ch(a.green, b.green), ch(a.blue, b.blue)};
    });
}

void ColorKind::write(PF_ParamDef& d, PF_Pixel v, const ParamContext&) { d.u.cd.value = v; }

// Channels as fractions of 255.
void ColorKind::toStream(PF_Pixel c, AEGP_StreamVal2& out) {
    // The stream's order is alpha, red, green, blue: 255 gives 1.0 and 51 gives 0.2.
    out.color = {c.alpha / kChannelMax, c.red / kChannelMax, c.green / kChannelMax, c.blue / kChannelMax};
}

PF_Pixel ColorKind::fromStream(const AEGP_StreamVal2& v) {
    return {channelOf(v.color.alphaF), channelOf(v.color.redF), channelOf(v.color.greenF),
            channelOf(v.color.blueF)};
}

std::optional<PF_Pixel> ColorKind::fromEvent(const PF_ParamDef&, const PF_ParamDef& d, bool&) {
    // Every byte is a valid channel, so colour events are taken as given and never clamped.
    return d.u.cd.value;
}

// ---- arbitrary data -----------------------------------------------------------------------

ArbitraryParam::ArbitraryParam(const PF_ParamDef& def) : Param(def) { def_.u.arb_d.value = nullptr; }

// Returns the handles this parameter held before but no longer holds, for the caller to dispose
// of. Null entries are removed, and each handle still held cancels one matching entry. If {A, B}
// becomes {A, C}, the result is {B}.
std::vector<PF_ArbitraryH> ArbitraryParam::set(PF_ArbitraryH h, std::optional<Time> at) {
    std::optional<double> seconds = keyTime(at);
    std::vector<PF_ArbitraryH> dropped = value_.values();
    dropped.erase(std::remove(dropped.begin(), dropped.end(), nullptr), dropped.end());
    put(value_, h, seconds);
    for (PF_ArbitraryH kept : value_.values()) {
        auto it = std::find(dropped.begin(), dropped.end(), kept);
        if (it != dropped.end()) dropped.erase(it);
    }
    // The definition's value mirrors only a static set. A keyed set leaves it null because the
    // value then depends on time.
    def_.u.arb_d.value = seconds ? nullptr : h;
    return dropped;
}

PF_ArbitraryH ArbitraryParam::get(double seconds) const {
    return value_.at(seconds, PF_ArbitraryH{nullptr}, hold<PF_ArbitraryH>);
}

ArbitraryParam::Sample ArbitraryParam::sample(double seconds) const {
    Sample s;
    // Unless the parameter is flagged CANNOT_INTERP, a time between two keys yields both
    // neighbours and the fraction, so the module can blend the two handles. Any other time yields
    // the single handle get returns.
    if (!(def_.flags & PF_ParamFlag_CANNOT_INTERP) && value_.bracket(seconds, s.left, s.right, s.f)) {
        s.between = true;
        return s;
    }
    s.held = get(seconds);
    return s;
}

// Every handle the parameter refers to, default included; the list can hold nulls and repeats.
std::vector<PF_ArbitraryH> ArbitraryParam::held() const {
    std::vector<PF_ArbitraryH> out = value_.values();
    out.push_back(def_.u.arb_d.dephault);
    return out;
}

// Clears every reference to h in keys, value and default, so the handle is no longer reachable
// from this parameter.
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

// The parameter of the kind the definition names.
std::unique_ptr<Param> makeParam(const PF_ParamDef& def) {
    // withKind maps the definition's type to a tag whose ::type is the Param class built from the
    // definition.
    return withKind(def.param_type, [&](auto kind) -> std::unique_ptr<Param> {
        return std::make_unique<typename decltype(kind)::type>(def);
    });
}

}  // namespace

Param& ParamStore::add(const PF_ParamDef& def) {
    PF_ParamDef d = def;
    // The name is forced to end in a terminator so later error messages can use it as a C string.
    d.name[sizeof d.name - 1] = '\0';
    params_.push_back(makeParam(d));
    // The returned reference stays valid after further adds, because each Param lives behind its
    // own unique_ptr.
    return *params_.back();
}

const Param& ParamStore::at(int index) const {
    // Indexes are 1-based; 0 or anything past the last parameter throws.
    if (index < 1 || index > size()) {
        throw HostError("parameter index " + std::to_string(index) + " is outside 1.." +
                        std::to_string(size()));
    }
    return *params_[static_cast<std::size_t>(index - 1)];
}

Param& ParamStore::at(int index) {
    // The non-const overload reuses the const one, so both share the same index check.
    return const_cast<Param&>(static_cast<const ParamStore*>(this)->at(index));
}

void ParamStore::wrongKind(int index, const Param& p, const char* expected) {
    throw HostError("parameter " + std::to_string(index) + " (\"" + p.definition().name + "\") is a " +
                    p.kindName() + ", not a " + expected);
}

}  // namespace lumora::host
