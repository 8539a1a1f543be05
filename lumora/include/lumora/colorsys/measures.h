// What the fitting effects compare between two colours: one value of a colour
// weighted by its alpha (luminance, lightness, saturation), or its hue as a
// point whose distance from the origin is lightness times alpha. Single
// precision, except the hue's cosine and sine.
#pragma once

#include "lumora/color/color.h"
#include "lumora/colorsys/colorsys.h"
#include "lumora/utility/math.h"

#include <algorithm>
#include <cmath>

namespace Lumora::Colorsys {

inline float maxOf(Color<float> const& c) { return std::max(c.red, std::max(c.green, c.blue)); }
inline float minOf(Color<float> const& c) { return std::min(c.red, std::min(c.green, c.blue)); }

// Rec. 601 luma.
inline float weightedLuminance(Color<float> const& c) {
    return (0.299f * c.red + 0.587f * c.green + 0.114f * c.blue) * c.alpha;
}

inline float weightedLightness(Color<float> const& c) { return (minOf(c) + maxOf(c)) * 0.5f * c.alpha; }

// (max - min) / max, 0 for black.
inline float weightedSaturation(Color<float> const& c) {
    float const max = maxOf(c);
    float const s = max != 0.0f ? (max - minOf(c)) / max : 0.0f;
    return s * c.alpha;
}

struct HuePoint {
    float x, y;
};

// The hue angle's cosine and sine are taken in double precision.
inline HuePoint huePoint(Color<float> const& c) {
    Color<float> const hls = rgbToHls(c);
    double const radians = static_cast<double>(hls.red) * DEG_TO_RAD;
    float const weight = hls.green * c.alpha;
    return {static_cast<float>(std::cos(radians)) * weight, static_cast<float>(std::sin(radians)) * weight};
}

inline float hueDistance(HuePoint const& a, HuePoint const& b) {
    float const dx = a.x - b.x;
    float const dy = a.y - b.y;
    return std::sqrt(dy * dy + dx * dx);
}

// The alpha-weighted values as function objects, for colour tests whose
// measure is chosen once per render.
struct LuminanceOf {
    float operator()(Color<float> const& c) const { return weightedLuminance(c); }
};
struct RedOf {
    float operator()(Color<float> const& c) const { return c.red * c.alpha; }
};
struct GreenOf {
    float operator()(Color<float> const& c) const { return c.green * c.alpha; }
};
struct BlueOf {
    float operator()(Color<float> const& c) const { return c.blue * c.alpha; }
};
struct AlphaOf {
    float operator()(Color<float> const& c) const { return c.alpha; }
};
struct LightnessOf {
    float operator()(Color<float> const& c) const { return weightedLightness(c); }
};
struct SaturationOf {
    float operator()(Color<float> const& c) const { return weightedSaturation(c); }
};

}  // namespace Lumora::Colorsys
