// The fitting kernel's colour tests as plain types: each is made from the
// tolerance and a run's first map colour, and passes a colour whose chosen
// alpha-weighted value lies within the tolerance of it (equality passes).
// The kernel picks one type per render and calls it directly; the
// ColorTest functions of LinearFitting.h wrap the same types. Single
// precision throughout.
#pragma once

#include "LumoraParams.h"

#include "lumora/color/color.h"
#include "lumora/colorsys/measures.h"

#include <cmath>
#include <type_traits>

namespace Fitting::Match {

using Lumora::Color;
using namespace Lumora::Colorsys;

// |value(c) - value(first)| <= tolerance.
template <class Value>
struct Scalar {
    float tolerance;
    float reference;
    Scalar(float t, Color<float> const& first) : tolerance(t), reference(Value{}(first)) {}
    bool operator()(Color<float> const& c) const {
        float const v = Value{}(c);
        return std::fabs(v - reference) <= tolerance;
    }
};

// The distance of the alpha-weighted colours.
struct Rgb {
    float tolerance;
    float r, g, b;
    Rgb(float t, Color<float> const& first)
        : tolerance(t),
          r(first.red * first.alpha),
          g(first.green * first.alpha),
          b(first.blue * first.alpha) {}
    bool operator()(Color<float> const& c) const {
        float const dr = c.red * c.alpha - r;
        float const dg = c.green * c.alpha - g;
        float const db = c.blue * c.alpha - b;
        return std::sqrt(dg * dg + dr * dr + db * db) <= tolerance;
    }
};

// The distance of the hue points.
struct Hue {
    float tolerance;
    HuePoint reference;
    Hue(float t, Color<float> const& first) : tolerance(t), reference(huePoint(first)) {}
    bool operator()(Color<float> const& c) const { return hueDistance(huePoint(c), reference) <= tolerance; }
};

// A channel the popup cannot hold: every colour joins.
struct Any {
    Any(float, Color<float> const&) {}
    bool operator()(Color<float> const&) const { return true; }
};

// Calls use(std::type_identity<Test>{}, tolerance) with the test type of
// "Channel" `channel` and the tolerance it compares against, made from the
// colour-test tolerance `t` (the RGB distance reaches sqrt 3, the hue
// distance 2), and answers its result.
template <class Use>
decltype(auto) withChannel(int channel, float t, Use&& use) {
    switch (channel) {
        case CHANNEL_RGB: return use(std::type_identity<Rgb>{}, t * std::sqrt(3.0f));
        case CHANNEL_LUMINANCE: return use(std::type_identity<Scalar<LuminanceOf>>{}, t);
        case CHANNEL_RED: return use(std::type_identity<Scalar<RedOf>>{}, t);
        case CHANNEL_GREEN: return use(std::type_identity<Scalar<GreenOf>>{}, t);
        case CHANNEL_BLUE: return use(std::type_identity<Scalar<BlueOf>>{}, t);
        case CHANNEL_ALPHA: return use(std::type_identity<Scalar<AlphaOf>>{}, t);
        case CHANNEL_HUE: return use(std::type_identity<Hue>{}, t * 2.0f);
        case CHANNEL_LIGHTNESS: return use(std::type_identity<Scalar<LightnessOf>>{}, t);
        case CHANNEL_SATURATION: return use(std::type_identity<Scalar<SaturationOf>>{}, t);
        default: return use(std::type_identity<Any>{}, t);
    }
}

}  // namespace Fitting::Match
