/*
 * Measures how closely a colour matches a reference for a chosen channel, and wraps measures and
 * edge mappings into the callables the stretchers use per pixel. ChannelMeasure fixes its channel
 * at construction, falling back to Luminance when a custom expression did not parse. It also
 * precomputes the reference colour's point for the Hue and HSB-distance channels, so each call
 * places only the new colour. Both distances scale a clamped closeness by the colour's alpha.
 */
#include "stretch/PixelFunctions.h"

#include "lumora/colorsys/colorsys.h"
#include "lumora/utility/math.h"

#include <algorithm>
#include <cmath>

namespace Stretcher {

using Lumora::Color;
using Lumora::DEG_TO_RAD;
using Lumora::Vector2;

namespace {

// Dividing by it makes any hue-plane distance of SQRT2 or more score 0 after the clamp.
constexpr float SQRT2 = 1.41421354f;
constexpr float SQRT5 = 2.236068f;

using MaxMin = ChannelMeasure::MaxMin;

// Black (max 0) is given saturation 0 instead of dividing by zero.
float hsbSaturation(MaxMin m) { return m.max == 0.0f ? 0.0f : (m.max - m.min) / m.max; }

// A colour's point in the hue-lightness plane; cosine and sine in double.
Vector2<float> huePoint(Color<float> const& c) {
    MaxMin const m = ChannelMeasure::maxMin(c);
    float const h = Lumora::Colorsys::rgbToHsb(c).red;
    float const lightness = (m.max + m.min) * 0.5f;
    double const radians = static_cast<double>(h) * DEG_TO_RAD;
    return {lightness * static_cast<float>(std::cos(radians)),
            lightness * static_cast<float>(std::sin(radians))};
}

struct HsbPoint {
    float x, y, z;
};

// A colour's point in the HSB cone; cosine and sine in single precision.
HsbPoint hsbPoint(Color<float> const& c) {
    MaxMin const m = ChannelMeasure::maxMin(c);
    float const h = Lumora::Colorsys::rgbToHsb(c).red;
    float const s = hsbSaturation(m);
    float const radians = h * static_cast<float>(DEG_TO_RAD);
    return {s * std::cos(radians), s * std::sin(radians), m.max};
}

}  // namespace

ChannelMeasure::ChannelMeasure(std::int32_t channel, Color<float> const& referenceColor,
                               Lumora::ColorExpressionData::Expression const& expression)
    : channel_(channel),
      reference_(referenceColor),
      referenceHue_{},
      referenceHsb_{},
      expression_(expression) {
    // Without a parsed expression the channel reads as "Luminance".
    if (channel_ == CHANNEL_CUSTOM && !expression.node) channel_ = CHANNEL_LUMINANCE;
    if (channel_ == CHANNEL_HUE) referenceHue_ = huePoint(referenceColor);
    if (channel_ == CHANNEL_DISTANCE_HSB) {
        HsbPoint const ref = hsbPoint(referenceColor);
        referenceHsb_[0] = ref.x;
        referenceHsb_[1] = ref.y;
        referenceHsb_[2] = ref.z;
    }
}

float ChannelMeasure::hue(Color<float> const& c) const {
    Vector2<float> const pt = huePoint(c);
    float const dx = pt.x - referenceHue_.x;
    float const dy = pt.y - referenceHue_.y;
    float const dist = std::sqrt(dx * dx + dy * dy);
    // An identical colour scores its full alpha. A distance of about 0.707 scores 1 - 0.5 = 0.5
    // times its alpha.
    return c.alpha * clamp01(1.0f - dist / SQRT2);
}

float ChannelMeasure::hsbDistance(Color<float> const& c) const {
    HsbPoint const pt = hsbPoint(c);
    float const dx = pt.x - referenceHsb_[0];
    float const dy = pt.y - referenceHsb_[1];
    float const dz = pt.z - referenceHsb_[2];
    float const dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Here a distance of SQRT5 or more scores 0.
    return c.alpha * clamp01(1.0f - dist / SQRT5);
}

ChannelFunction generateChannelFunction(std::int32_t channel, Color<float> const& referenceColor,
                                        Lumora::ColorExpressionData::Expression const& expression) {
    // The measure is captured by value in the lambda, so the returned function holds its own copy
    // of the reference points.
    return [measure = ChannelMeasure(channel, referenceColor, expression)](Color<float> const& c) {
        return measure(c);
    };
}

EdgeWrapFunction genereateEdgeWrapFunction(Vector2<double> const& d, int width, int height) {
    // The edge mapping takes the last column and row index: width 1920 gives 1919.0.
    return [edge = EdgeWrap(d, width - 1.0, height - 1.0)](Vector2<double> const& p) { return edge(p); };
}

}  // namespace Stretcher
