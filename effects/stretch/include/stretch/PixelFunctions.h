// The stretch effect's per-pixel rules that other effects use too: the
// "Channel" functions, the colour rules of the colour modes, the colour
// records they read, and the "Edge" wrap.
#pragma once

#include "AE_Effect.h"
#include "lumora/color/color.h"
#include "lumora/colorsys/colorsys.h"
#include "lumora/custom_data/color_expression.h"
#include "lumora/plugin/plugin.h"
#include "lumora/vector/vector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <type_traits>

namespace Stretcher {

using ChannelFunction = std::function<float(Lumora::Color<float> const&)>;
using ColorModeFunction = std::function<void(float, Lumora::Color<float>&)>;
using EdgeWrapFunction = std::function<Lumora::Vector2<double>(Lumora::Vector2<double> const&)>;

// ---- "Channel" ---------------------------------------------------------------

// Popup text of the "Channel" control and its items.
inline constexpr char CHANNEL_ITEMS[] =
    "Luminance|Red|Green|Blue|Alpha|Hue|Saturation|Lightness|Brightness|Distance from "
    "Color(RGB)|Distance from Color(HSB)|Custom";
enum Channel : std::int32_t {
    CHANNEL_LUMINANCE = 1,
    CHANNEL_RED,
    CHANNEL_GREEN,
    CHANNEL_BLUE,
    CHANNEL_ALPHA,
    CHANNEL_HUE,
    CHANNEL_SATURATION,
    CHANNEL_LIGHTNESS,
    CHANNEL_BRIGHTNESS,
    CHANNEL_DISTANCE_RGB,
    CHANNEL_DISTANCE_HSB,
    CHANNEL_CUSTOM,
};

// clamp01: below 0 gives 0, above 1 gives 1, NaN passes through.
constexpr float clamp01(float v) {
    if (v < 0.0f) return 0.0f;
    if (v > 1.0f) return 1.0f;
    return v;
}

// How strongly a colour shows one "Channel" item, picked once: items 1..11
// weighted by the colour's alpha, "Hue" and the distances measured from the
// reference colour, "Custom" the expression clamped to 0..1 ("Luminance" when
// the expression is empty); any other value gives 1 for every colour. A
// pixel loop calls it directly (a switch on the item, the simple items
// inline); the function objects below wrap the same measure.
class ChannelMeasure {
public:
    ChannelMeasure(std::int32_t channel, Lumora::Color<float> const& referenceColor,
                   Lumora::ColorExpressionData::Expression const& expression);

    [[gnu::always_inline]] float operator()(Lumora::Color<float> const& c) const {
        switch (channel_) {
            case CHANNEL_LUMINANCE: return (0.299f * c.red + 0.587f * c.green + 0.114f * c.blue) * c.alpha;
            case CHANNEL_RED: return c.red * c.alpha;
            case CHANNEL_GREEN: return c.green * c.alpha;
            case CHANNEL_BLUE: return c.blue * c.alpha;
            case CHANNEL_ALPHA: return c.alpha;
            case CHANNEL_HUE: return hue(c);
            case CHANNEL_SATURATION: {
                MaxMin const m = maxMin(c);
                return c.alpha * (m.max == 0.0f ? 0.0f : (m.max - m.min) / m.max);
            }
            case CHANNEL_LIGHTNESS: {
                MaxMin const m = maxMin(c);
                return c.alpha * (m.max + m.min) * 0.5f;
            }
            case CHANNEL_BRIGHTNESS: return c.alpha * maxMin(c).max;
            case CHANNEL_DISTANCE_RGB: {
                float const dr = c.red - reference_.red;
                float const dg = c.green - reference_.green;
                float const db = c.blue - reference_.blue;
                float const dist = std::sqrt(dr * dr + dg * dg + db * db);
                return c.alpha * clamp01(1.0f - dist / SQRT3);
            }
            case CHANNEL_DISTANCE_HSB: return hsbDistance(c);
            case CHANNEL_CUSTOM: return clamp01(expression_.evaluate(c));
            default: return 1.0f;
        }
    }

    struct MaxMin {
        float max;
        float min;
    };
    static MaxMin maxMin(Lumora::Color<float> const& c) {
        return {std::max(c.red, std::max(c.green, c.blue)), std::min(c.red, std::min(c.green, c.blue))};
    }

private:
    static constexpr float SQRT3 = 1.7320508f;

    // The two measures that turn a hue into a point (cosine and sine).
    float hue(Lumora::Color<float> const& c) const;
    float hsbDistance(Lumora::Color<float> const& c) const;

    std::int32_t channel_;
    Lumora::Color<float> reference_;       // "Distance from Color(RGB)"
    Lumora::Vector2<float> referenceHue_;  // "Hue": the reference's point in the hue-lightness plane
    float referenceHsb_[3];                // "Distance from Color(HSB)": its point in the HSB cone
    Lumora::ColorExpressionData::Expression expression_;
};

// Hands `use` the measure of `channel` (see ChannelMeasure) and returns its
// answer: effects whose pixel loops measure every pixel resolve the channel
// here once per render.
template <class Use>
auto withChannel(std::int32_t channel, Lumora::Color<float> const& referenceColor,
                 Lumora::ColorExpressionData::Expression const& expression, Use&& use) {
    return use(ChannelMeasure(channel, referenceColor, expression));
}

// The measure of `channel` as a function object.
ChannelFunction generateChannelFunction(std::int32_t channel, Lumora::Color<float> const& referenceColor,
                                        Lumora::ColorExpressionData::Expression const& expression);

// How far a measure passes a threshold, from its place v on the threshold's
// ramp: clamp01, except that NaN gives 0. A measure that is not a number (a
// "Custom" expression such as 0 / 0 or acos(2)) passes no threshold.
constexpr float passedFraction(float v) {
    if (!(v > 0.0f)) return 0.0f;
    if (v > 1.0f) return 1.0f;
    return v;
}

// ---- colour modes ----------------------------------------------------------------

// The colour rules, numbered as the stretch effect's "Color Mode" items.
enum ColorRuleMode : int {
    COLOR_RULE_TINT = 1,
    COLOR_RULE_TINT_2,
    COLOR_RULE_TINT_3,
    COLOR_RULE_FILL,
    COLOR_RULE_FILL_2,
    COLOR_RULE_FILL_3,
    COLOR_RULE_HLS,
    COLOR_RULE_HLS_2,
};

// Each rule replaces the red, green and blue of a colour c; alpha is left to
// the caller. Products and sums are channel by channel.
namespace ColorRule {

// s at 0, m at 0.5 (exactly), e at 1.
inline Lumora::Color<float> threeStops(Lumora::Color<float> const& s, Lumora::Color<float> const& m,
                                       Lumora::Color<float> const& e, float p) {
    if (p < 0.5f) return Lumora::lerp(s, m, 2.0f * p);
    return Lumora::lerp(m, e, (p - 0.5f) * 2.0f);
}

// c * b + (x * c) * (1 - b)
inline void tint(Lumora::Color<float>& c, Lumora::Color<float> const& x, float b, float oneMinusB) {
    c.red = c.red * b + (x.red * c.red) * oneMinusB;
    c.green = c.green * b + (x.green * c.green) * oneMinusB;
    c.blue = c.blue * b + (x.blue * c.blue) * oneMinusB;
}

// c * b + x * (1 - b)
inline void fill(Lumora::Color<float>& c, Lumora::Color<float> const& x, float b, float oneMinusB) {
    c.red = c.red * b + x.red * oneMinusB;
    c.green = c.green * b + x.green * oneMinusB;
    c.blue = c.blue * b + x.blue * oneMinusB;
}

// c shifted in HLS by a record {_, hue offset in degrees, lightness factor,
// saturation factor}.
inline Lumora::Color<float> hlsShift(Lumora::Color<float> const& c, Lumora::Color<float> const& shift) {
    Lumora::Color<float> const hls = Lumora::Colorsys::rgbToHls(c);
    return Lumora::Colorsys::hlsToRgb<float>(
        {c.alpha, hls.red + shift.red, hls.green * shift.green, hls.blue * shift.blue});
}

}  // namespace ColorRule

// What the colour rules read besides the colour and t: start, mid and end,
// blend power and blend with original (b, and 1 - b).
struct ColorStops {
    Lumora::Color<float> start, mid, end;
    float power;
    float b;
    float oneMinusB;
};

// Rule `Mode` (a ColorRuleMode) recolouring c at the relative position t.
template <int Mode>
[[gnu::always_inline]] inline void recolour(ColorStops const& s, float t, Lumora::Color<float>& c) {
    if constexpr (Mode == COLOR_RULE_TINT) {
        ColorRule::tint(c, s.start, s.b, s.oneMinusB);
    } else if constexpr (Mode == COLOR_RULE_TINT_2) {
        ColorRule::tint(c, Lumora::lerp(s.start, s.end, std::pow(t, s.power)), s.b, s.oneMinusB);
    } else if constexpr (Mode == COLOR_RULE_TINT_3) {
        ColorRule::tint(c, ColorRule::threeStops(s.start, s.mid, s.end, std::pow(t, s.power)), s.b,
                        s.oneMinusB);
    } else if constexpr (Mode == COLOR_RULE_FILL) {
        ColorRule::fill(c, s.start, s.b, s.oneMinusB);
    } else if constexpr (Mode == COLOR_RULE_FILL_2) {
        ColorRule::fill(c, Lumora::lerp(s.start, s.end, std::pow(t, s.power)), s.b, s.oneMinusB);
    } else if constexpr (Mode == COLOR_RULE_FILL_3) {
        ColorRule::fill(c, ColorRule::threeStops(s.start, s.mid, s.end, std::pow(t, s.power)), s.b,
                        s.oneMinusB);
    } else if constexpr (Mode == COLOR_RULE_HLS) {
        ColorRule::fill(c, ColorRule::hlsShift(c, s.start), s.b, s.oneMinusB);
    } else {
        static_assert(Mode == COLOR_RULE_HLS_2);
        ColorRule::fill(c, ColorRule::hlsShift(c, Lumora::lerp(s.start, s.end, std::pow(t, s.power))), s.b,
                        s.oneMinusB);
    }
}

// Calls rule(std::integral_constant<int, mode>) for a colour rule item and
// returns its answer; any other mode returns none().
template <class Rule, class None>
[[gnu::always_inline]] inline auto withColorRuleMode(int mode, Rule&& rule, None&& none) {
    switch (mode) {
        case COLOR_RULE_TINT: return rule(std::integral_constant<int, COLOR_RULE_TINT>{});
        case COLOR_RULE_TINT_2: return rule(std::integral_constant<int, COLOR_RULE_TINT_2>{});
        case COLOR_RULE_TINT_3: return rule(std::integral_constant<int, COLOR_RULE_TINT_3>{});
        case COLOR_RULE_FILL: return rule(std::integral_constant<int, COLOR_RULE_FILL>{});
        case COLOR_RULE_FILL_2: return rule(std::integral_constant<int, COLOR_RULE_FILL_2>{});
        case COLOR_RULE_FILL_3: return rule(std::integral_constant<int, COLOR_RULE_FILL_3>{});
        case COLOR_RULE_HLS: return rule(std::integral_constant<int, COLOR_RULE_HLS>{});
        case COLOR_RULE_HLS_2: return rule(std::integral_constant<int, COLOR_RULE_HLS_2>{});
        default: return none();
    }
}

// Hands `use` the recolouring rule of colour rule `mode` and returns its
// answer; any other mode returns none(). The rule is a callable rule(t, c)
// that recolours c at the relative position t by start, mid and end, blend
// power and blend with original. The stretch and the smear build their
// colour-mode functions around it.
template <class Use, class None>
auto withColorRule(int mode, Lumora::Color<float> const& start, Lumora::Color<float> const& mid,
                   Lumora::Color<float> const& end, float power, float blendWithOriginal, Use&& use,
                   None&& none) {
    ColorStops const stops{start, mid, end, power, blendWithOriginal, 1.0f - blendWithOriginal};
    return withColorRuleMode(
        mode,
        [&](auto m) {
            return use(
                [stops](float t, Lumora::Color<float>& c) { recolour<decltype(m)::value>(stops, t, c); });
        },
        none);
}

// Table rows of the colour-mode controls, which the stretch and the smear
// both have.
struct ColorRecordRows {
    int startOpacity, endOpacity;
    int startColor, midColor, endColor;
    int startHue, startLightness, startSaturation;
    int endHue, endLightness, endSaturation;
};

// The start, mid and end records of the colour modes: alpha the opacity as a
// fraction; the colour slots the start, mid and end colours, or in the HLS
// modes {hue in degrees, lightness and saturation as fractions} (mid all zero).
template <class Fraction>
void fillColorRecords(Lumora::Plugin::ParameterValue const* values, ColorRecordRows const& rows, bool hls,
                      Fraction fraction, Lumora::Color<float>& start, Lumora::Color<float>& mid,
                      Lumora::Color<float>& end) {
    auto row = [values](int r) -> Lumora::Plugin::ParameterUnionValue const& { return values[r - 1].value; };
    start.alpha = fraction(row(rows.startOpacity).real);
    end.alpha = fraction(row(rows.endOpacity).real);
    if (hls) {
        start.red = static_cast<float>(row(rows.startHue).real);
        start.green = fraction(row(rows.startLightness).real);
        start.blue = fraction(row(rows.startSaturation).real);
        end.red = static_cast<float>(row(rows.endHue).real);
        end.green = fraction(row(rows.endLightness).real);
        end.blue = fraction(row(rows.endSaturation).real);
        mid = {0, 0, 0, 0};
        return;
    }
    auto const& s = row(rows.startColor).color;
    auto const& m = row(rows.midColor).color;
    auto const& e = row(rows.endColor).color;
    start.red = s.red;
    start.green = s.green;
    start.blue = s.blue;
    end.red = e.red;
    end.green = e.green;
    end.blue = e.blue;
    mid = {1.0f, m.red, m.green, m.blue};
}

// ---- "Edge" wrap -------------------------------------------------------------------

// The "Edge" mapping of one direction over a layer whose last column and row
// are `lastX` and `lastY` (width - 1, height - 1): a point outside the layer
// moves along the direction onto the sides the direction enters through
// (forward) or leaves through (back), once; a point inside, or one whose line
// misses the layer, may be left outside. A component below 1e-6 in magnitude
// counts as zero, x decided first: with x zero only y is clamped (a zero
// direction among them), with y zero only x. Cheap to make, so samplers whose
// direction changes from sample to sample make one per sample.
class EdgeWrap {
public:
    EdgeWrap(Lumora::Vector2<double> const& direction, double lastX, double lastY)
        : d_(direction), w_(lastX), h_(lastY) {
        bool const xZero = std::fabs(d_.x) < EDGE_ZERO;
        bool const yZero = std::fabs(d_.y) < EDGE_ZERO;
        if (xZero) kind_ = d_.y < 0 ? UP : DOWN;
        else if (yZero) kind_ = d_.x > 0 ? RIGHT : LEFT;
        else kind_ = DIAGONAL;
    }

    Lumora::Vector2<double> operator()(Lumora::Vector2<double> const& p) const {
        Lumora::Vector2<double> r = p;
        switch (kind_) {
            case UP:
                if (r.y > h_) r.y = h_;
                else if (r.y < 0) r.y = 0;
                return r;
            case DOWN:
                if (r.y < 0) r.y = 0;
                else if (r.y > h_) r.y = h_;
                return r;
            case RIGHT:
                if (r.x < 0) r.x = 0;
                else if (r.x > w_) r.x = w_;
                return r;
            case LEFT:
                if (r.x > w_) r.x = w_;
                else if (r.x < 0) r.x = 0;
                return r;
            case DIAGONAL: break;
        }
        // Forward onto the two sides the direction enters through, or back
        // onto the two sides it leaves through; the larger parameter brings
        // both coordinates onto or past their sides.
        bool const beforeX = d_.x > 0 ? p.x < 0 : p.x > w_;
        bool const beforeY = d_.y > 0 ? p.y < 0 : p.y > h_;
        if (beforeX || beforeY) {
            double const tx = ((d_.x > 0 ? 0 : w_) - p.x) / d_.x;
            double const ty = ((d_.y > 0 ? 0 : h_) - p.y) / d_.y;
            double const s = ty > tx ? ty : tx;
            return {p.x + s * d_.x, p.y + s * d_.y};
        }
        bool const pastX = d_.x > 0 ? p.x > w_ : p.x < 0;
        bool const pastY = d_.y > 0 ? p.y > h_ : p.y < 0;
        if (pastX || pastY) {
            double const tx = (p.x - (d_.x > 0 ? w_ : 0)) / d_.x;
            double const ty = (p.y - (d_.y > 0 ? h_ : 0)) / d_.y;
            double const s = ty > tx ? ty : tx;
            return {p.x - s * d_.x, p.y - s * d_.y};
        }
        return r;
    }

private:
    // Below this a direction component counts as zero.
    static constexpr double EDGE_ZERO = 1e-6;
    enum Kind { UP, DOWN, RIGHT, LEFT, DIAGONAL };

    Lumora::Vector2<double> d_;
    double w_;
    double h_;
    Kind kind_;
};

// Moves a point outside a width x height layer back onto its border along
// `direction`: the EdgeWrap of that direction as a function object.
EdgeWrapFunction genereateEdgeWrapFunction(Lumora::Vector2<double> const& direction, int width, int height);

}  // namespace Stretcher
