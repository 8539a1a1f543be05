// The transition's colour tests: a column joins a run while the alpha-weighted
// value of the chosen channel lies strictly within the block's tolerance of
// the run's first column. Single precision throughout.
#include "LinearFittingTransition.h"
#include "LumoraParams.h"

#include "lumora/colorsys/measures.h"

#include <cmath>

namespace FittingTransition {

using Lumora::Color;
using namespace Lumora::Colorsys;

namespace {

// |value(c) - value(first)| < tolerance.
template <class Value>
ColorTest scalarTest(Color<float> const& first, Value value) {
    float const kept = value(first);
    return [kept, value](Color<float> const& c, float tolerance) {
        return std::fabs(value(c) - kept) < tolerance;
    };
}

ColorTest rgbTest(Color<float> const& first) {
    float const k = std::sqrt(3.0f);
    float const r = first.red * first.alpha;
    float const g = first.green * first.alpha;
    float const b = first.blue * first.alpha;
    return [k, r, g, b](Color<float> const& c, float tolerance) {
        float const dr = c.red * c.alpha - r;
        float const dg = c.green * c.alpha - g;
        float const db = c.blue * c.alpha - b;
        return std::sqrt(dg * dg + dr * dr + db * db) < tolerance * k;
    };
}

ColorTest hueTest(Color<float> const& first) {
    HuePoint const kept = huePoint(first);
    return [kept](Color<float> const& c, float tolerance) {
        return hueDistance(huePoint(c), kept) < 2.0f * tolerance;
    };
}

}  // namespace

ChannelFactory createChannelFunction(LinearFittingTransitionParameters const& p) {
    switch (p.channel) {
        case CHANNEL_RGB: return rgbTest;
        case CHANNEL_LUMINANCE:
            return [](Color<float> const& first) {
                return scalarTest(first, [](Color<float> const& c) { return weightedLuminance(c); });
            };
        case CHANNEL_RED:
            return [](Color<float> const& first) {
                return scalarTest(first, [](Color<float> const& c) { return c.red * c.alpha; });
            };
        case CHANNEL_GREEN:
            return [](Color<float> const& first) {
                return scalarTest(first, [](Color<float> const& c) { return c.green * c.alpha; });
            };
        case CHANNEL_BLUE:
            return [](Color<float> const& first) {
                return scalarTest(first, [](Color<float> const& c) { return c.blue * c.alpha; });
            };
        case CHANNEL_HUE: return hueTest;
        case CHANNEL_LIGHTNESS:
            return [](Color<float> const& first) {
                return scalarTest(first, [](Color<float> const& c) { return weightedLightness(c); });
            };
        case CHANNEL_SATURATION:
            return [](Color<float> const& first) {
                return scalarTest(first, [](Color<float> const& c) { return weightedSaturation(c); });
            };
        default:
            return [](Color<float> const&) -> ColorTest {
                return [](Color<float> const&, float) { return true; };
            };
    }
}

}  // namespace FittingTransition
