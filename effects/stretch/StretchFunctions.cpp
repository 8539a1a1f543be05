// The stretch's per-pixel functions built from its parameter block.
#include "Stretcher.h"

namespace Stretcher {

using Lumora::Color;

ChannelFunction generateChannelFunction(StrecherParameters const& p) {
    return generateChannelFunction(p.channel, p.referenceColor, p.expression);
}

namespace {

// The lower end of the threshold's ramp: the threshold less its softness, or
// just below the threshold without softness.
float rampLow(StrecherParameters const& p) {
    float const t = p.threshold;
    float const s = p.thresholdSoftness;
    return s < 1e-6f ? t - 1e-6f : t - s;
}

}  // namespace

ThresholdRule::ThresholdRule(StrecherParameters const& p)
    : channel_(p.channel, p.referenceColor, p.expression),
      low_(rampLow(p)),
      k_(1.0f / (p.threshold - low_)) {}

ColorModeRule::ColorModeRule(StrecherParameters const& p)
    : mode_(p.colorMode),
      startOpacity_(p.startColor.alpha),
      opacityChange_(p.endColor.alpha - p.startColor.alpha),
      stops_{p.startColor, p.midColor,          p.endColor,
             p.blendPower, p.blendWithOriginal, 1.0f - p.blendWithOriginal} {}

ChannelFunction generateThresholdFunction(StrecherParameters const& p) {
    return [rule = ThresholdRule(p)](Color<float> const& c) { return rule(c); };
}

ColorModeFunction generateColorModeFunction(StrecherParameters const& p) {
    return [rule = ColorModeRule(p)](float t, Color<float>& c) { rule(t, c); };
}

}  // namespace Stretcher
