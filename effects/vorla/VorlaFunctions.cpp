// The smear's channel and colour-mode functions. The channel rule and the
// colour modes it shares with the stretch effect ("Tint" to "Fill 3", "HLS",
// "HLS 2") come from the stretch's code; "Duotone" and "Tritone" are the
// smear's own.
#include "Vorla.h"

#include "LumoraParams.h"

#include "stretch/PixelFunctions.h"

namespace Filter {

using Lumora::Color;

ChannelFunction generateChannelFunc(VorlaParameters const& parameters) {
    return Stretcher::generateChannelFunction(parameters.channel, parameters.referenceColor,
                                              parameters.expression);
}

float valueFraction(float value, float threshold) {
    float const range = 1.0f - threshold;
    // A threshold at or above 1 leaves no range: every drawable sample sits at
    // the threshold end (and 0 / 0 never happens).
    if (!(range > 0.0f)) return 0.0f;
    float const q = (value - threshold) / range;
    if (!(q > 0.0f)) return 0.0f;
    return q > 1.0f ? 1.0f : q;
}

namespace {

// The colour-mode function around a rule(t, c) that recolours c in place:
// alpha becomes opacity x sample alpha, then the rule sets red, green, blue.
template <class Pixel, class Rule>
ColorModeFunction<Pixel> around(Rule rule) {
    return [rule](Color<float> const& colour, float value, float t, float opacity, Pixel& out) {
        Color<float> c = colour;
        c.alpha = opacity * colour.alpha;
        rule(value, t, c);
        out = Lumora::toPixel<Pixel>(c);
    };
}

}  // namespace

template <class Pixel>
ColorModeFunction<Pixel> generateColorModeFunc(VorlaParameters const* parameters) {
    auto const none = [] {
        return ColorModeFunction<Pixel>([](Color<float> const&, float, float, float, Pixel&) {});
    };
    if (parameters == nullptr) return none();
    VorlaParameters const& p = *parameters;
    Color<float> const start = p.startColor;
    Color<float> const mid = p.midColor;
    Color<float> const end = p.endColor;
    float const b = p.blendWithOriginal;
    float const oneMinusB = 1.0f - b;
    float const threshold = p.threshold;

    auto const shared = [](auto rule) {
        return around<Pixel>([rule](float, float t, Color<float>& c) { rule(t, c); });
    };
    auto const stretchMode = [&](int mode) {
        return Stretcher::withColorRule(mode, start, mid, end, p.blendPower, b, shared, none);
    };

    switch (p.colorMode) {
        case COLOR_MODE_TINT: return stretchMode(Stretcher::COLOR_RULE_TINT);
        case COLOR_MODE_TINT_2: return stretchMode(Stretcher::COLOR_RULE_TINT_2);
        case COLOR_MODE_TINT_3: return stretchMode(Stretcher::COLOR_RULE_TINT_3);
        case COLOR_MODE_FILL: return stretchMode(Stretcher::COLOR_RULE_FILL);
        case COLOR_MODE_FILL_2: return stretchMode(Stretcher::COLOR_RULE_FILL_2);
        case COLOR_MODE_FILL_3: return stretchMode(Stretcher::COLOR_RULE_FILL_3);
        case COLOR_MODE_DUOTONE:  // the strongest samples take the start colour, those at the threshold the
                                  // end colour
            return around<Pixel>([=](float value, float, Color<float>& c) {
                float const q = valueFraction(value, threshold);
                Stretcher::ColorRule::fill(c, Lumora::lerp(end, start, q), b, oneMinusB);
            });
        case COLOR_MODE_TRITONE:  // value 1 the start colour, mid-range the mid colour, the threshold the end
                                  // colour
            return around<Pixel>([=](float value, float, Color<float>& c) {
                float const q = valueFraction(value, threshold);
                Stretcher::ColorRule::fill(c, Stretcher::ColorRule::threeStops(start, mid, end, 1.0f - q), b,
                                           oneMinusB);
            });
        case COLOR_MODE_HLS: return stretchMode(Stretcher::COLOR_RULE_HLS);
        case COLOR_MODE_HLS_2: return stretchMode(Stretcher::COLOR_RULE_HLS_2);
        default: return none();
    }
}

template ColorModeFunction<PF_Pixel> generateColorModeFunc<PF_Pixel>(VorlaParameters const*);
template ColorModeFunction<PF_Pixel16> generateColorModeFunc<PF_Pixel16>(VorlaParameters const*);
template ColorModeFunction<PF_PixelFloat> generateColorModeFunc<PF_PixelFloat>(VorlaParameters const*);

}  // namespace Filter
