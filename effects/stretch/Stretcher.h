// The stretch render's parameter blocks, per-pixel functions and filters.
#pragma once

#include "AEGP_SuiteHandler.h"
#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "lumora/color/blend.h"
#include "lumora/color/color.h"
#include "lumora/colorsys/colorsys.h"
#include "lumora/custom_data/color_expression.h"
#include "lumora/plugin/plugin.h"
#include "lumora/vector/vector.h"
#include "lumora/world/bpc.h"
#include "lumora/world/world.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

namespace Stretcher {

// The common block every stretcher reads. Distances are in downsampled
// pixels, angles in radians, percentages as fractions.
struct StrecherParameters {
    std::int32_t type = 1;
    bool displacement = false;
    bool cutOffDisplacement = false;
    double transitionLimit = 0;
    double scroll = 0;
    Lumora::Vector2<double> center{};
    double direction = 0;
    bool infiniteLength = false;
    double length = 0;
    std::int32_t colorMode = 1;
    Lumora::Color<float> startColor{};
    Lumora::Color<float> midColor{};
    Lumora::Color<float> endColor{};
    float blendPower = 1;
    float blendWithOriginal = 0;
    bool applyToDisplacement = false;
    std::int32_t channel = 1;
    Lumora::Color<float> referenceColor{};
    Lumora::ColorExpressionData::Expression expression{};
    float threshold = 0;
    float thresholdSoftness = 0;
    Lumora::Wrap wrap = Lumora::WRAP_NONE;
    bool separateComposite = false;
};

struct RadialStretcherParameters : StrecherParameters {
    double startRadius = 0;
    double centralAngle = 0;
};

struct LinearStretcherParameters : StrecherParameters {
    double width = 0;
    bool infiniteWidth = false;
    double edgeAngle = 0;
    bool absoluteEdgeAngle = false;
    bool fixedEnd = false;
    double transitionSection = 0;
    std::int32_t linearDirection = 1;
};

using ChannelFunction = std::function<float(Lumora::Color<float> const&)>;
using ColorModeFunction = std::function<void(float, Lumora::Color<float>&)>;
using EdgeWrapFunction = std::function<Lumora::Vector2<double>(Lumora::Vector2<double> const&)>;

inline constexpr double DEG_TO_RAD = 0.017453292519943295;

// ---- per-pixel functions ---------------------------------------------------

// How strongly a colour shows the block's Channel, alpha-weighted.
ChannelFunction generateChannelFunction(StrecherParameters const& p);
// The channel as a soft mask in 0..1 by Threshold and Threshold Softness.
ChannelFunction generateThresholdFunction(StrecherParameters const& p);
// Recolours a pixel in place by its relative position t along the stretch.
ColorModeFunction generateColorModeFunction(StrecherParameters const& p);
// Moves a point outside a width x height layer back onto its border along
// `direction` (the "Edge" wrap).
EdgeWrapFunction genereateEdgeWrapFunction(Lumora::Vector2<double> const& direction, int width,
                                           int height);

// The channel rule shared with the smear effect: channel number, reference
// colour and (for "Custom") the parsed expression.
ChannelFunction makeChannelFunction(std::int32_t channel, Lumora::Color<float> const& referenceColor,
                                    Lumora::ColorExpressionData::Expression const& expression);

// clamp01: below 0 gives 0, above 1 gives 1, NaN passes through.
constexpr float clamp01(float v) {
    if (v < 0.0f) return 0.0f;
    if (v > 1.0f) return 1.0f;
    return v;
}

// ---- colour rules shared with the smear effect -------------------------------
// Each rule replaces the red, green and blue of a colour c; alpha is left to
// the caller. Products and sums are channel by channel.
namespace ColorRule {

inline Lumora::Color<float> lerp(Lumora::Color<float> const& a, Lumora::Color<float> const& b, float p) {
    return {(1.0f - p) * a.alpha + p * b.alpha, (1.0f - p) * a.red + p * b.red,
            (1.0f - p) * a.green + p * b.green, (1.0f - p) * a.blue + p * b.blue};
}

// s at 0, m at 0.5 (exactly), e at 1.
inline Lumora::Color<float> threeStops(Lumora::Color<float> const& s, Lumora::Color<float> const& m,
                                       Lumora::Color<float> const& e, float p) {
    if (p < 0.5f) return lerp(s, m, 2.0f * p);
    return lerp(m, e, (p - 0.5f) * 2.0f);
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

// Hands `use` the recolouring rule of colour mode `mode` (1 "Tint", 2 "Tint 2",
// 3 "Tint 3", 4 "Fill", 5 "Fill 2", 6 "Fill 3", 7 "HLS", 8 "HLS 2") and
// returns its answer; any other mode returns none(). The rule is a callable
// rule(t, c) that recolours c at the relative position t by start, mid and
// end, blend power and blend with original. The stretch and the smear build
// their colour-mode functions around it.
template <class Use, class None>
auto withColorRule(int mode, Lumora::Color<float> const& start, Lumora::Color<float> const& mid,
                   Lumora::Color<float> const& end, float power, float blendWithOriginal, Use&& use,
                   None&& none) {
    float const b = blendWithOriginal;
    float const oneMinusB = 1.0f - b;
    switch (mode) {
    case 1:
        return use([=](float, Lumora::Color<float>& c) { ColorRule::tint(c, start, b, oneMinusB); });
    case 2:
        return use([=](float t, Lumora::Color<float>& c) {
            ColorRule::tint(c, ColorRule::lerp(start, end, std::pow(t, power)), b, oneMinusB);
        });
    case 3:
        return use([=](float t, Lumora::Color<float>& c) {
            ColorRule::tint(c, ColorRule::threeStops(start, mid, end, std::pow(t, power)), b, oneMinusB);
        });
    case 4:
        return use([=](float, Lumora::Color<float>& c) { ColorRule::fill(c, start, b, oneMinusB); });
    case 5:
        return use([=](float t, Lumora::Color<float>& c) {
            ColorRule::fill(c, ColorRule::lerp(start, end, std::pow(t, power)), b, oneMinusB);
        });
    case 6:
        return use([=](float t, Lumora::Color<float>& c) {
            ColorRule::fill(c, ColorRule::threeStops(start, mid, end, std::pow(t, power)), b, oneMinusB);
        });
    case 7:
        return use([=](float, Lumora::Color<float>& c) {
            ColorRule::fill(c, ColorRule::hlsShift(c, start), b, oneMinusB);
        });
    case 8:
        return use([=](float t, Lumora::Color<float>& c) {
            ColorRule::fill(c, ColorRule::hlsShift(c, ColorRule::lerp(start, end, std::pow(t, power))), b,
                            oneMinusB);
        });
    default:
        return none();
    }
}

// ---- render ------------------------------------------------------------------

// The input and output worlds of a render and their depth, the input placed
// where it lies in the output's frame. `ready` is false when there is nothing
// to render into; an unknown depth is an error.
PF_Err prepareRenderWorlds(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                           AEGP_SuiteHandler& suites, std::shared_ptr<Lumora::World>& input,
                           std::shared_ptr<Lumora::World>& output, Lumora::Bpc& bpc, bool& ready);

// Copies the input into a cleared world of the output's size, where it lies in
// the output's frame; parts that fall outside are clipped. The new world
// replaces the input.
PF_Err placeInput(PF_InData* in_data, PF_OutData* out_data, AEGP_SuiteHandler& suites,
                  Lumora::Bpc bpc, std::shared_ptr<Lumora::World>& input,
                  std::shared_ptr<Lumora::World> const& output);

// Table rows of the colour-mode controls, shared by the stretch and smear.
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
void fillColorRecords(Lumora::Plugin::ParameterValue const* values, ColorRecordRows const& rows,
                      bool hls, Fraction fraction, Lumora::Color<float>& start,
                      Lumora::Color<float>& mid, Lumora::Color<float>& end) {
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

// "Blending Mode" popup item (1-based) to the framework's blending mode.
Lumora::BlendingMode getBlendingMode(int item);

PF_Err setCommonParameters(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites,
                           Lumora::Plugin::ParameterValue const* values, bool skipCustomChannel,
                           Lumora::Vector2<int> const& origin, StrecherParameters& out);

}  // namespace Stretcher
