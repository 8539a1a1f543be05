// The colour tests of the fitting kernel: a column joins a run while the
// alpha-weighted value of the chosen channel stays within the tolerance of the
// run's first column. Single precision throughout; equality passes.
#include "LinearFitting.h"
#include "LumoraParams.h"

#include "lumora/colorsys/measures.h"

#include <algorithm>
#include <cmath>

namespace Fitting {

using Lumora::Color;
using namespace Lumora::Colorsys;

namespace {

// A test on one alpha-weighted value: |P(c) - P(first)| <= tolerance.
template <class Value>
ColorTest scalarTest(float tolerance, Color<float> const& first, Value value) {
    float const reference = value(first);
    return [tolerance, reference, value](Color<float> const& c) {
        return std::fabs(value(c) - reference) <= tolerance;
    };
}

}  // namespace

ColorTest createRgbTest(float tolerance, Color<float> const& first) {
    float const r = first.red * first.alpha;
    float const g = first.green * first.alpha;
    float const b = first.blue * first.alpha;
    return [tolerance, r, g, b](Color<float> const& c) {
        float const dr = c.red * c.alpha - r;
        float const dg = c.green * c.alpha - g;
        float const db = c.blue * c.alpha - b;
        return std::sqrt(dg * dg + dr * dr + db * db) <= tolerance;
    };
}

ColorTest createLuminanceTest(float tolerance, Color<float> const& first) {
    return scalarTest(tolerance, first, [](Color<float> const& c) { return weightedLuminance(c); });
}

ColorTest createRedTest(float tolerance, Color<float> const& first) {
    return scalarTest(tolerance, first, [](Color<float> const& c) { return c.red * c.alpha; });
}

ColorTest createGreenTest(float tolerance, Color<float> const& first) {
    return scalarTest(tolerance, first, [](Color<float> const& c) { return c.green * c.alpha; });
}

ColorTest createBlueTest(float tolerance, Color<float> const& first) {
    return scalarTest(tolerance, first, [](Color<float> const& c) { return c.blue * c.alpha; });
}

ColorTest createAlphaTest(float tolerance, Color<float> const& first) {
    return scalarTest(tolerance, first, [](Color<float> const& c) { return c.alpha; });
}

ColorTest createHueTest(float tolerance, Color<float> const& first) {
    HuePoint const reference = huePoint(first);
    return [tolerance, reference](Color<float> const& c) {
        return hueDistance(huePoint(c), reference) <= tolerance;
    };
}

ColorTest createLightnessTest(float tolerance, Color<float> const& first) {
    return scalarTest(tolerance, first, [](Color<float> const& c) { return weightedLightness(c); });
}

ColorTest createSaturationTest(float tolerance, Color<float> const& first) {
    return scalarTest(tolerance, first, [](Color<float> const& c) { return weightedSaturation(c); });
}

ColorTest createDefaultTest(float, Color<float> const&) {
    return [](Color<float> const&) { return true; };
}

ChannelFactory createChannelFunction(LinearFittingParameters const& p) {
    float const t = p.tolerance;
    using Builder = ColorTest (*)(float, Color<float> const&);
    Builder build = createDefaultTest;
    float tolerance = t;
    switch (p.channel) {
        case CHANNEL_RGB:
            build = createRgbTest;
            tolerance = t * std::sqrt(3.0f);
            break;
        case CHANNEL_LUMINANCE: build = createLuminanceTest; break;
        case CHANNEL_RED: build = createRedTest; break;
        case CHANNEL_GREEN: build = createGreenTest; break;
        case CHANNEL_BLUE: build = createBlueTest; break;
        case CHANNEL_ALPHA: build = createAlphaTest; break;
        case CHANNEL_HUE:
            build = createHueTest;
            tolerance = t * 2.0f;
            break;
        case CHANNEL_LIGHTNESS: build = createLightnessTest; break;
        case CHANNEL_SATURATION: build = createSaturationTest; break;
        default: break;
    }
    return [build, tolerance](Color<float> const& first) { return build(tolerance, first); };
}

}  // namespace Fitting
