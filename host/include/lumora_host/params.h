// The parameter store of an effect instance: one type per parameter kind. A
// parameter keeps its definition as the module added it, its value over time
// (a static value or keys) and its UI state, and makes the PF_ParamDef a
// checkout answers at a time.
#pragma once

#include "lumora_host/host.h"

#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace lumora::host {

// A time in the host's rational form: value / scale seconds.
struct Time {
    A_long value = 0;
    A_u_long scale = 30;
};

// What a checkout depends on besides the time: the layer the effect is
// applied to, at full resolution, and the current downsampling.
struct ParamContext {
    A_long layerWidth = 0;
    A_long layerHeight = 0;
    PF_RationalScale dsx{1, 1};
    PF_RationalScale dsy{1, 1};
};

// A value over time: one static value, or keys by time in seconds, or
// nothing (the default). Before the first key the first holds, after the last
// the last; between two keys `between(a, b, f)` with f in (0, 1).
template <class V>
class Keyed {
public:
    void set(const V& v) {
        keys_.clear();
        fixed_ = v;
    }
    void setKey(double seconds, const V& v) {
        fixed_.reset();
        keys_[seconds] = v;
    }

    template <class Between>
    V at(double t, const V& dephault, Between between) const {
        if (fixed_) return *fixed_;
        if (keys_.empty()) return dephault;
        auto hi = keys_.lower_bound(t);
        if (hi == keys_.end()) return std::prev(hi)->second;
        if (hi->first == t || hi == keys_.begin()) return hi->second;
        auto lo = std::prev(hi);
        return between(lo->second, hi->second, (t - lo->first) / (hi->first - lo->first));
    }

    // Every value equal to `from`, static or key, becomes `to`.
    void replace(const V& from, const V& to) {
        if (fixed_ && *fixed_ == from) fixed_ = to;
        for (auto& [t, v] : keys_) {
            if (v == from) v = to;
        }
    }

    // When `t` lies strictly between two keys: the two, and how far along
    // from the first (in (0, 1)).
    bool bracket(double t, V& a, V& b, double& f) const {
        if (fixed_ || keys_.empty()) return false;
        auto hi = keys_.lower_bound(t);
        if (hi == keys_.end() || hi == keys_.begin() || hi->first == t) return false;
        auto lo = std::prev(hi);
        a = lo->second;
        b = hi->second;
        f = (t - lo->first) / (hi->first - lo->first);
        return true;
    }

    // Whether the value is keyed (varies over time).
    bool keyed() const { return !keys_.empty(); }

    // Every value held: the static one, or the keys in time order.
    std::vector<V> values() const {
        std::vector<V> out;
        if (fixed_) out.push_back(*fixed_);
        for (const auto& [t, v] : keys_) out.push_back(v);
        return out;
    }

private:
    std::optional<V> fixed_;
    std::map<double, V> keys_;
};

// Between two keys of a holding kind (popup, checkbox, arbitrary data): the
// earlier key.
template <class V>
V hold(const V& a, const V&, double) {
    return a;
}

// What the host keeps about a parameter stream's UI: its ui_flags (from the
// definition, answered in every checkout) and whether the stream is hidden.
struct ParamUI {
    PF_ParamUIFlags flags = 0;
    bool hidden = false;
};

class Param {
public:
    explicit Param(const PF_ParamDef& def) : def_(def), ui_{def.ui_flags, false} {}
    virtual ~Param() = default;
    Param(const Param&) = delete;
    Param& operator=(const Param&) = delete;

    const PF_ParamDef& definition() const { return def_; }
    PF_ParamType type() const { return def_.param_type; }
    // What the kind is called in messages: "slider", "float slider", ...
    virtual const char* kindName() const = 0;

    // The definition with the value at `t` in checkout units.
    PF_ParamDef checkout(Time t, const ParamContext& c) const;

    ParamUI& ui() { return ui_; }
    const ParamUI& ui() const { return ui_; }
    // Whether the value is keyed; kinds without a value never are.
    virtual bool varies() const { return false; }

    // ---- the value as a stream (AEGP_StreamVal2, in stream units). Kinds
    // the stream does not carry answer false; arbitrary data is the
    // instance's, whose module copies its values.

    // The value at `seconds` (c: the layer size a point's default is of).
    virtual bool streamValue(double seconds, const ParamContext& c, AEGP_StreamVal2& v) const;
    // Sets the value from a stream value, as the static value or a key at
    // `at`; HostError when it is outside the parameter's range.
    virtual bool setStreamValue(const AEGP_StreamVal2& v, std::optional<Time> at);

    // What became of a value a custom UI wrote in an event.
    enum class EventTake { Taken, Clamped, Refused };
    // Takes the value in `d` (a checkout the module changed): clamped to the
    // parameter's range, as the static value or a key at `at`. Kinds a
    // custom UI cannot set, and values that are not numbers, are refused.
    virtual EventTake takeEventValue(const PF_ParamDef& d, std::optional<Time> at);

protected:
    // Writes the value at `seconds` into d, a copy of the definition; kinds
    // without a value leave it as it is.
    virtual void writeValue(PF_ParamDef& d, double seconds, const ParamContext& c) const;
    // Seconds of a key at `at`, none for a static value. Throws HostError for
    // a zero scale or a parameter that cannot vary over time.
    std::optional<double> keyTime(std::optional<Time> at) const;

    PF_ParamDef def_;
    ParamUI ui_;
};

// ---- kinds with a value: one ValueParam<Kind> each. set() checks the value
// against the definition (HostError naming the parameter and the range) and
// sets it as the static value (dropping keys) or, with a time, as a key.
//
// A Kind says everything that differs: its type and name; what set() takes
// (In), what is kept over time (Held) and what get() answers (Out); and, in
// params.cpp,
//   check(def, v)          refuses a value outside the definition
//   held(v)                In as it is kept
//   get(def, k, s, c)      the value at s seconds (c: the layer a default
//                          may be a fraction of, when kNeedsContext)
//   write(d, out, c)       into a checkout's value slot, at c's downsampling
//   toStream(out, v)       Out as a stream value
//   fromStream(v)          a stream value as In
//   fromEvent(def, d, clamped)
//                          the value a custom UI wrote into d, clamped to
//                          the range (clamped says so); none when refused

// A point in full-resolution layer pixels.
struct PointValue {
    double x = 0;
    double y = 0;
};

// The functions every value kind defines, over its own In, Held and Out.
#define LUMORA_VALUE_KIND_FUNCTIONS                                                                \
    static void check(const PF_ParamDef& def, In v);                                               \
    static Held held(In v);                                                                        \
    static Out get(const PF_ParamDef& def, const Keyed<Held>& k, double s, const ParamContext& c); \
    static void write(PF_ParamDef& d, Out v, const ParamContext& c);                               \
    static void toStream(Out v, AEGP_StreamVal2& out);                                             \
    static In fromStream(const AEGP_StreamVal2& v);                                                \
    static std::optional<In> fromEvent(const PF_ParamDef& def, const PF_ParamDef& d, bool& clamped);

struct SliderKind {
    static constexpr PF_ParamType kType = PF_Param_SLIDER;
    static constexpr const char* kName = "slider";
    static constexpr bool kNeedsContext = false;
    using In = A_long;
    using Held = double;  // a number, so keys interpolate before rounding
    using Out = A_long;
    LUMORA_VALUE_KIND_FUNCTIONS
};

struct PopupKind {
    static constexpr PF_ParamType kType = PF_Param_POPUP;
    static constexpr const char* kName = "popup";
    static constexpr bool kNeedsContext = false;
    using In = A_long;  // 1..num_choices
    using Held = A_long;
    using Out = A_long;
    LUMORA_VALUE_KIND_FUNCTIONS
};

struct CheckboxKind {
    static constexpr PF_ParamType kType = PF_Param_CHECKBOX;
    static constexpr const char* kName = "checkbox";
    static constexpr bool kNeedsContext = false;
    using In = bool;
    using Held = A_long;
    using Out = A_long;
    LUMORA_VALUE_KIND_FUNCTIONS
};

struct FloatSliderKind {
    static constexpr PF_ParamType kType = PF_Param_FLOAT_SLIDER;
    static constexpr const char* kName = "float slider";
    static constexpr bool kNeedsContext = false;
    using In = double;
    using Held = double;
    using Out = double;
    LUMORA_VALUE_KIND_FUNCTIONS
};

struct AngleKind {
    static constexpr PF_ParamType kType = PF_Param_ANGLE;
    static constexpr const char* kName = "angle";
    static constexpr bool kNeedsContext = false;
    using In = double;     // degrees
    using Held = double;   // 16.16 degrees as a number
    using Out = PF_Fixed;  // 16.16 degrees
    LUMORA_VALUE_KIND_FUNCTIONS
};

struct PointKind {
    static constexpr PF_ParamType kType = PF_Param_POINT;
    static constexpr const char* kName = "point";
    // The default is percent of the layer size, hence the context.
    static constexpr bool kNeedsContext = true;
    using In = PointValue;
    using Held = PointValue;
    using Out = PointValue;
    LUMORA_VALUE_KIND_FUNCTIONS
};

struct ColorKind {
    static constexpr PF_ParamType kType = PF_Param_COLOR;
    static constexpr const char* kName = "colour";
    static constexpr bool kNeedsContext = false;
    using In = PF_Pixel;
    using Held = PF_Pixel;
    using Out = PF_Pixel;
    LUMORA_VALUE_KIND_FUNCTIONS
};

// The members are in params.cpp, made there for each Kind above.
template <class Kind>
class ValueParam final : public Param {
public:
    using In = typename Kind::In;
    using Out = typename Kind::Out;
    static constexpr PF_ParamType kType = Kind::kType;
    static constexpr const char* kName = Kind::kName;
    using Param::Param;
    const char* kindName() const override { return kName; }

    void set(In v, std::optional<Time> at = {});
    Out get(double seconds, const ParamContext& c) const;
    Out get(double seconds) const requires(!Kind::kNeedsContext) { return get(seconds, ParamContext{}); }

    bool varies() const override { return value_.keyed(); }
    bool streamValue(double seconds, const ParamContext& c, AEGP_StreamVal2& v) const override;
    bool setStreamValue(const AEGP_StreamVal2& v, std::optional<Time> at) override;
    EventTake takeEventValue(const PF_ParamDef& d, std::optional<Time> at) override;

protected:
    void writeValue(PF_ParamDef& d, double seconds, const ParamContext& c) const override;

private:
    Keyed<typename Kind::Held> value_;
};

using SliderParam = ValueParam<SliderKind>;
using PopupParam = ValueParam<PopupKind>;
using CheckboxParam = ValueParam<CheckboxKind>;
using FloatSliderParam = ValueParam<FloatSliderKind>;
using AngleParam = ValueParam<AngleKind>;
using PointParam = ValueParam<PointKind>;
using ColorParam = ValueParam<ColorKind>;

#undef LUMORA_VALUE_KIND_FUNCTIONS

// Arbitrary data: the value is a handle the host owns and the module made
// (its copy function); null until one is set. definition() shows the static
// value in its value slot. Its streams and events go through the instance,
// whose module copies, compares and disposes of the values.
class ArbitraryParam final : public Param {
public:
    static constexpr PF_ParamType kType = PF_Param_ARBITRARY_DATA;
    static constexpr const char* kName = "arbitrary data";
    explicit ArbitraryParam(const PF_ParamDef& def);
    const char* kindName() const override { return kName; }
    // Takes `h`; answers the (non-null) handles no longer held, for the
    // module's dispose function.
    std::vector<PF_ArbitraryH> set(PF_ArbitraryH h, std::optional<Time> at = {});
    PF_ArbitraryH get(double seconds) const;
    // Every handle held: the values (in time order), then the default.
    std::vector<PF_ArbitraryH> held() const;
    // Forgets `h` wherever it is held (its slots become null), once the
    // module has disposed of it.
    void drop(PF_ArbitraryH h);
    bool varies() const override { return value_.keyed(); }

    // The value at `seconds`: the handle held there, or, strictly between
    // two keys of a parameter that may interpolate, the two keys and how far
    // along (for the module's interpolation).
    struct Sample {
        PF_ArbitraryH held = nullptr;
        PF_ArbitraryH left = nullptr;
        PF_ArbitraryH right = nullptr;
        double f = 0;
        bool between = false;
    };
    Sample sample(double seconds) const;

protected:
    void writeValue(PF_ParamDef& d, double seconds, const ParamContext& c) const override;

private:
    Keyed<PF_ArbitraryH> value_;
};

// ---- kinds without a value: a checkout is the definition

// A layer control: "none", or a layer with pixels of its own (any size, at
// the depth renders will ask for), which checkouts during a smart render
// hand out as worlds of their own.
class LayerParam final : public Param {
public:
    static constexpr PF_ParamType kType = PF_Param_LAYER;
    using Param::Param;
    static constexpr const char* kName = "layer";
    const char* kindName() const override { return kName; }

    void set(World pixels) { pixels_ = std::make_shared<World>(std::move(pixels)); }
    void clear() { pixels_.reset(); }
    // Null for "none".
    const World* pixels() const { return pixels_.get(); }

private:
    std::shared_ptr<World> pixels_;
};

// A kind with nothing but its type and name.
template <class Kind>
class PlainParam final : public Param {
public:
    static constexpr PF_ParamType kType = Kind::kType;
    static constexpr const char* kName = Kind::kName;
    using Param::Param;
    const char* kindName() const override { return kName; }
};

struct GroupStartKind {
    static constexpr PF_ParamType kType = PF_Param_GROUP_START;
    static constexpr const char* kName = "group start";
};
struct GroupEndKind {
    static constexpr PF_ParamType kType = PF_Param_GROUP_END;
    static constexpr const char* kName = "group end";
};
using GroupStartParam = PlainParam<GroupStartKind>;
using GroupEndParam = PlainParam<GroupEndKind>;

// Any kind the host keeps no value for.
class OtherParam final : public Param {
public:
    using Param::Param;
    const char* kindName() const override;
};

// Every kind the host keeps, as the type that holds it: a new kind is a
// type here (for a value, a Kind and its ValueParam). Any other type is held
// by an OtherParam.
template <class... K>
struct ParamKinds {};
using KnownKinds =
    ParamKinds<SliderParam, PopupParam, CheckboxParam, FloatSliderParam, AngleParam, PointParam, ColorParam,
               ArbitraryParam, LayerParam, GroupStartParam, GroupEndParam>;

// Answers f(std::type_identity<K>{}) for K the type among `kinds` that
// holds kind `type` (OtherParam when none does).
template <class F, class... K>
auto withKind(PF_ParamType type, F&& f, ParamKinds<K...> kinds) {
    static_cast<void>(kinds);
    using R = decltype(f(std::type_identity<OtherParam>{}));
    std::optional<R> r;
    static_cast<void>(((type == K::kType && (r.emplace(f(std::type_identity<K>{})), true)) || ...));
    return r ? std::move(*r) : f(std::type_identity<OtherParam>{});
}

template <class F>
auto withKind(PF_ParamType type, F&& f) {
    return withKind(type, std::forward<F>(f), KnownKinds{});
}

// The parameters an instance's module added, numbered 1..size() in add order.
class ParamStore {
public:
    // Keeps a copy of the whole definition (text pointers into the module
    // included; the name cut to its buffer) as the parameter of its kind.
    Param& add(const PF_ParamDef& def);
    int size() const { return static_cast<int>(params_.size()); }

    // HostError outside 1..size().
    Param& at(int index);
    const Param& at(int index) const;
    // The parameter at `index` as kind K; HostError when it is another kind.
    template <class K>
    K& as(int index) {
        Param& p = at(index);
        if (p.type() != K::kType) wrongKind(index, p, K::kName);
        return static_cast<K&>(p);
    }
    // The same, or null when it is another kind.
    template <class K>
    K* find(int index) {
        Param& p = at(index);
        return p.type() == K::kType ? static_cast<K*>(&p) : nullptr;
    }

private:
    [[noreturn]] static void wrongKind(int index, const Param& p, const char* expected);

    std::vector<std::unique_ptr<Param>> params_;
};

}  // namespace lumora::host
