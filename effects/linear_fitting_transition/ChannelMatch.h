// The transition's colour tests as plain types: each is made from a run's
// first colour and asks whether another colour lies strictly within the
// block's tolerance of it. The walks pick one type per render and call it
// directly; createChannelFunction wraps the same types for callers that want
// a ChannelFactory. Single precision throughout.
#pragma once

#include "LumoraParams.h"

#include "lumora/color/color.h"
#include "lumora/colorsys/measures.h"

#include <cmath>
#include <type_traits>

namespace FittingTransition::Match {

using Lumora::Color;
using namespace Lumora::Colorsys;

// |value(c) - value(first)| < tolerance.
template <class Value>
struct Scalar {
    float kept;
    explicit Scalar(Color<float> const& first) : kept(Value{}(first)) {}
    bool operator()(Color<float> const& c, float tolerance) const {
        float const v = Value{}(c);
        return std::fabs(v - kept) < tolerance;
    }
};

// The distance of the alpha-weighted colours against the tolerance scaled
// to the diagonal of the unit cube.
struct Rgb {
    float r, g, b;
    explicit Rgb(Color<float> const& first)
        : r(first.red * first.alpha), g(first.green * first.alpha), b(first.blue * first.alpha) {}
    bool operator()(Color<float> const& c, float tolerance) const {
        float const k = std::sqrt(3.0f);
        float const dr = c.red * c.alpha - r;
        float const dg = c.green * c.alpha - g;
        float const db = c.blue * c.alpha - b;
        return std::sqrt(dg * dg + dr * dr + db * db) < tolerance * k;
    }
};

// Hue points, whose distance is at most 2.
struct Hue {
    HuePoint kept;
    explicit Hue(Color<float> const& first) : kept(huePoint(first)) {}
    bool operator()(Color<float> const& c, float tolerance) const {
        return hueDistance(huePoint(c), kept) < 2.0f * tolerance;
    }
};

// A channel the popup cannot hold: every colour joins.
struct Any {
    explicit Any(Color<float> const&) {}
    bool operator()(Color<float> const&, float) const { return true; }
};

// Calls use(std::type_identity<Test>{}) with the test type of "Channel"
// `channel` and answers its result.
template <class Use>
decltype(auto) withChannel(int channel, Use&& use) {
    switch (channel) {
        case CHANNEL_RGB: return use(std::type_identity<Rgb>{});
        case CHANNEL_LUMINANCE: return use(std::type_identity<Scalar<LuminanceOf>>{});
        case CHANNEL_RED: return use(std::type_identity<Scalar<RedOf>>{});
        case CHANNEL_GREEN: return use(std::type_identity<Scalar<GreenOf>>{});
        case CHANNEL_BLUE: return use(std::type_identity<Scalar<BlueOf>>{});
        case CHANNEL_HUE: return use(std::type_identity<Hue>{});
        case CHANNEL_LIGHTNESS: return use(std::type_identity<Scalar<LightnessOf>>{});
        case CHANNEL_SATURATION: return use(std::type_identity<Scalar<SaturationOf>>{});
        default: return use(std::type_identity<Any>{});
    }
}

}  // namespace FittingTransition::Match
