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

constexpr float SQRT2 = 1.41421354f;
constexpr float SQRT3 = 1.7320508f;
constexpr float SQRT5 = 2.236068f;

struct MaxMin {
    float max;
    float min;
};

MaxMin maxMin(Color<float> const& c) {
    return {std::max(c.red, std::max(c.green, c.blue)), std::min(c.red, std::min(c.green, c.blue))};
}

float hsbSaturation(MaxMin m) { return m.max == 0.0f ? 0.0f : (m.max - m.min) / m.max; }

// A colour's point in the hue-lightness plane; cosine and sine in double.
Vector2<float> huePoint(Color<float> const& c) {
    MaxMin const m = maxMin(c);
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
    MaxMin const m = maxMin(c);
    float const h = Lumora::Colorsys::rgbToHsb(c).red;
    float const s = hsbSaturation(m);
    float const radians = h * static_cast<float>(DEG_TO_RAD);
    return {s * std::cos(radians), s * std::sin(radians), m.max};
}

}  // namespace

ChannelFunction generateChannelFunction(std::int32_t channel, Color<float> const& referenceColor,
                                        Lumora::ColorExpressionData::Expression const& expression) {
    switch (channel) {
        case CHANNEL_LUMINANCE:
            return [](Color<float> const& c) {
                return (0.299f * c.red + 0.587f * c.green + 0.114f * c.blue) * c.alpha;
            };
        case CHANNEL_RED: return [](Color<float> const& c) { return c.red * c.alpha; };
        case CHANNEL_GREEN: return [](Color<float> const& c) { return c.green * c.alpha; };
        case CHANNEL_BLUE: return [](Color<float> const& c) { return c.blue * c.alpha; };
        case CHANNEL_ALPHA: return [](Color<float> const& c) { return c.alpha; };
        case CHANNEL_HUE: {
            Vector2<float> const ref = huePoint(referenceColor);
            return [ref](Color<float> const& c) {
                Vector2<float> const pt = huePoint(c);
                float const dx = pt.x - ref.x;
                float const dy = pt.y - ref.y;
                float const dist = std::sqrt(dx * dx + dy * dy);
                return c.alpha * clamp01(1.0f - dist / SQRT2);
            };
        }
        case CHANNEL_SATURATION:
            return [](Color<float> const& c) { return c.alpha * hsbSaturation(maxMin(c)); };
        case CHANNEL_LIGHTNESS:
            return [](Color<float> const& c) {
                MaxMin const m = maxMin(c);
                return c.alpha * (m.max + m.min) * 0.5f;
            };
        case CHANNEL_BRIGHTNESS: return [](Color<float> const& c) { return c.alpha * maxMin(c).max; };
        case CHANNEL_DISTANCE_RGB: {
            Color<float> const ref = referenceColor;
            return [ref](Color<float> const& c) {
                float const dr = c.red - ref.red;
                float const dg = c.green - ref.green;
                float const db = c.blue - ref.blue;
                float const dist = std::sqrt(dr * dr + dg * dg + db * db);
                return c.alpha * clamp01(1.0f - dist / SQRT3);
            };
        }
        case CHANNEL_DISTANCE_HSB: {
            HsbPoint const ref = hsbPoint(referenceColor);
            return [ref](Color<float> const& c) {
                HsbPoint const pt = hsbPoint(c);
                float const dx = pt.x - ref.x;
                float const dy = pt.y - ref.y;
                float const dz = pt.z - ref.z;
                float const dist = std::sqrt(dx * dx + dy * dy + dz * dz);
                return c.alpha * clamp01(1.0f - dist / SQRT5);
            };
        }
        case CHANNEL_CUSTOM:
            if (expression.node) {
                Lumora::ColorExpressionData::Expression const expr = expression;
                return [expr](Color<float> const& c) { return clamp01(expr.evaluate(c)); };
            }
            // Without a parsed expression the channel reads as "Luminance".
            return generateChannelFunction(CHANNEL_LUMINANCE, referenceColor, expression);
        default: return [](Color<float> const&) { return 1.0f; };
    }
}

EdgeWrapFunction genereateEdgeWrapFunction(Vector2<double> const& d, int width, int height) {
    return [edge = EdgeWrap(d, width - 1.0, height - 1.0)](Vector2<double> const& p) { return edge(p); };
}

}  // namespace Stretcher
