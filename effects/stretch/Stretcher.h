// The stretch render's parameter blocks, the per-pixel functions built from
// them and the common parameter set-up.
#pragma once

#include "AEGP_SuiteHandler.h"
#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "lumora/color/color.h"
#include "lumora/custom_data/color_expression.h"
#include "lumora/plugin/plugin.h"
#include "lumora/vector/vector.h"
#include "lumora/world/bpc.h"
#include "stretch/PixelFunctions.h"

#include <cstdint>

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

// ---- per-pixel functions ---------------------------------------------------

// The block's Channel as a soft mask in 0..1 by Threshold and Threshold
// Softness, picked once per render: the stretchers call it per pixel.
class ThresholdRule {
public:
    explicit ThresholdRule(StrecherParameters const& p);
    [[gnu::always_inline]] float operator()(Lumora::Color<float> const& c) const {
        return passedFraction((channel_(c) - low_) * k_);
    }

private:
    ChannelMeasure channel_;
    float low_;
    float k_;
};

// The block's Color Mode, picked once per render: recolours a pixel in place
// by its relative position t along the stretch, its alpha scaled by the
// opacity from start to end.
class ColorModeRule {
public:
    explicit ColorModeRule(StrecherParameters const& p);
    [[gnu::always_inline]] void operator()(float t, Lumora::Color<float>& c) const {
        withColorRuleMode(mode_, Recolour{*this, t, c}, [] {});
    }

private:
    // The rule of one mode applied to a colour.
    struct Recolour {
        ColorModeRule const& rule;
        float t;
        Lumora::Color<float>& c;
        template <class Mode>
        [[gnu::always_inline]] void operator()(Mode) const {
            c.alpha *= clamp01(rule.startOpacity_ + t * rule.opacityChange_);
            recolour<Mode::value>(rule.stops_, t, c);
        }
    };

    int mode_;
    float startOpacity_;
    float opacityChange_;
    ColorStops stops_;
};

// How strongly a colour shows the block's Channel, alpha-weighted.
ChannelFunction generateChannelFunction(StrecherParameters const& p);
// The threshold rule as a function object.
ChannelFunction generateThresholdFunction(StrecherParameters const& p);
// The colour-mode rule as a function object.
ColorModeFunction generateColorModeFunction(StrecherParameters const& p);

// ---- render ------------------------------------------------------------------

// The block of every stretcher from the render values: distances in render
// pixels, angles in radians, percentages as fractions, "Center" relative to
// `origin`.
PF_Err setCommonParameters(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites,
                           Lumora::Plugin::ParameterValue const* values, bool skipCustomChannel,
                           Lumora::Vector2<int> const& origin, StrecherParameters& out);

}  // namespace Stretcher
