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

// Worked example: threshold 0.2 and value 0.6 give range 0.8 and q = 0.4 / 0.8 = 0.5, while value
// 0.1 gives a negative q and so 0.
float valueFraction(float value, float threshold) {
    float const range = 1.0f - threshold;
    // A threshold at or above 1 leaves no range: every drawable sample sits at
    // the threshold end (and 0 / 0 never happens).
    if (!(range > 0.0f)) return 0.0f;
    float const q = (value - threshold) / range;
    // The negated comparison also sends a NaN q to 0, because every comparison with NaN is false.
    if (!(q > 0.0f)) return 0.0f;
    return q > 1.0f ? 1.0f : q;
}

// The callback receives the resolved channel and returns a row function that captures it by copy;
// withChannel's answer is returned as it stands.
ChannelRowFunction generateChannelRowFunc(VorlaParameters const& parameters) {
    return Stretcher::withChannel(
        parameters.channel, parameters.referenceColor, parameters.expression, [](auto channel) {
            return ChannelRowFunction([channel](Color<float> const* c, float* v, int start, int end) {
                for (int i = start; i < end; ++i) v[i] = channel(c[i]);
            });
        });
}

template <class Pixel>
ColorModeWriter<Pixel>::ColorModeWriter(VorlaParameters const* parameters) {
    // With no block, kind_ keeps its NONE default, so the writer never writes a pixel.
    if (parameters == nullptr) return;
    VorlaParameters const& p = *parameters;
    start_ = p.startColor;
    mid_ = p.midColor;
    end_ = p.endColor;
    power_ = p.blendPower;
    b_ = p.blendWithOriginal;
    // Kept next to b_ so the Duotone and Tritone fills do not have to recompute it on every pixel.
    oneMinusB_ = 1.0f - b_;
    threshold_ = p.threshold;
    // STRETCH_RULE is the default; Duotone and Tritone replace it with their own kinds, and an
    // unknown mode replaces it with NONE.
    kind_ = STRETCH_RULE;
    switch (p.colorMode) {
        case COLOR_MODE_TINT: rule_ = Stretcher::COLOR_RULE_TINT; break;
        case COLOR_MODE_TINT_2: rule_ = Stretcher::COLOR_RULE_TINT_2; break;
        case COLOR_MODE_TINT_3: rule_ = Stretcher::COLOR_RULE_TINT_3; break;
        case COLOR_MODE_FILL: rule_ = Stretcher::COLOR_RULE_FILL; break;
        case COLOR_MODE_FILL_2: rule_ = Stretcher::COLOR_RULE_FILL_2; break;
        case COLOR_MODE_FILL_3: rule_ = Stretcher::COLOR_RULE_FILL_3; break;
        case COLOR_MODE_DUOTONE: kind_ = DUOTONE; break;
        case COLOR_MODE_TRITONE: kind_ = TRITONE; break;
        case COLOR_MODE_HLS: rule_ = Stretcher::COLOR_RULE_HLS; break;
        case COLOR_MODE_HLS_2: rule_ = Stretcher::COLOR_RULE_HLS_2; break;
        default: kind_ = NONE; break;
    }
}

// These instantiations back the extern template declarations in the header, one for each of the
// three pixel depths.
template ColorModeWriter<PF_Pixel>::ColorModeWriter(VorlaParameters const*);
template ColorModeWriter<PF_Pixel16>::ColorModeWriter(VorlaParameters const*);
template ColorModeWriter<PF_PixelFloat>::ColorModeWriter(VorlaParameters const*);

template <class Pixel>
ColorModeFunction<Pixel> generateColorModeFunc(VorlaParameters const* parameters) {
    // The writer holds copies of the values it needs, so the returned function never reads the
    // block again.
    return ColorModeWriter<Pixel>(parameters);
}

template ColorModeFunction<PF_Pixel> generateColorModeFunc<PF_Pixel>(VorlaParameters const*);
template ColorModeFunction<PF_Pixel16> generateColorModeFunc<PF_Pixel16>(VorlaParameters const*);
template ColorModeFunction<PF_PixelFloat> generateColorModeFunc<PF_PixelFloat>(VorlaParameters const*);

}  // namespace Filter
