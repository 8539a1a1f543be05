// The stretch's per-pixel functions built from its parameter block.
#include "Stretcher.h"

namespace Stretcher {

using Lumora::Color;

ChannelFunction generateChannelFunction(StrecherParameters const& p) {
    return generateChannelFunction(p.channel, p.referenceColor, p.expression);
}

ChannelFunction generateThresholdFunction(StrecherParameters const& p) {
    float const t = p.threshold;
    float const s = p.thresholdSoftness;
    float const low = s < 1e-6f ? t - 1e-6f : t - s;
    float const k = 1.0f / (t - low);
    return [channel = generateChannelFunction(p), low, k](Color<float> const& c) {
        return passedFraction((channel(c) - low) * k);
    };
}

ColorModeFunction generateColorModeFunction(StrecherParameters const& p) {
    float const s0 = p.startColor.alpha;
    float const ds = p.endColor.alpha - p.startColor.alpha;
    return withColorRule(
        p.colorMode, p.startColor, p.midColor, p.endColor, p.blendPower, p.blendWithOriginal,
        [s0, ds](auto rule) {
            return ColorModeFunction([s0, ds, rule](float t, Color<float>& c) {
                c.alpha *= clamp01(s0 + t * ds);
                rule(t, c);
            });
        },
        [] { return ColorModeFunction([](float, Color<float>&) {}); });
}

}  // namespace Stretcher
