// Radial stretchers: every pixel lies on the ray from the centre through it;
// within a sector around the direction, the pixels beyond a start circle are
// replaced, over a length, by colours taken from the same ray. The geometry is
// worked out once from the parameter block; each pixel's ray, sector weight
// and fades are shared by the five types.
#pragma once

#include "RadialSampler.h"
#include "StretchBand.h"
#include "Stretcher.h"

#include "lumora/filter/depth_filter.h"
#include "lumora/filter/filter.h"
#include "lumora/utility/math.h"

#include <algorithm>
#include <cmath>

namespace Stretcher {

class RadialStretcher : public Lumora::Filter::Filter<RadialStretcherParameters> {
public:
    RadialStretcher(PF_InData* in_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc, PF_LayerDef* input,
                    PF_LayerDef* output, RadialStretcherParameters* parameters);
    ~RadialStretcher() override = default;

    // The values of one output pixel that every type reads.
    struct Ray {
        Lumora::Vector2<double> P;  // the pixel
        double r;                   // its distance from the centre
        Lumora::Vector2<double> u;  // the ray's unit vector, away from the centre; zero at the centre
        float ws;                   // sector weight
        float fadeIn;               // f_in: over the first pixel beyond the start circle
        float fadeOut;              // f_out: f_in, and over the last pixel before the end circle
    };
    // The ray of pixel (x, y); false when the pixel lies inside the start
    // circle or outside the sector (a pixel whose distance is not a number
    // counts as inside the start circle).
    [[gnu::always_inline]] inline bool rayAt(int x, int y, Ray& ray) const;

    // The columns of row y within [left, right) that may lie inside the end
    // circle (radius r0 + L): every other pixel of the row is outside a
    // region that ends there.
    ColumnSpan endCircleSpan(int y, int left, int right) const;

    // The arc of one pixel at the centre itself, where 1 / r has no value.
    static constexpr double ARC_AT_CENTRE = 1e-6;

    Lumora::Vector2<double> center;
    double startRadius;
    double startRadiusPlusOne;
    double halfAngle;
    bool fullCircle;
    bool noSector;
    double axisAngle;
    double length;
    double endRadius;
    double endRadiusMinusOne;
    bool displacement;
    bool cutOffDisplacement;
    bool applyToDisplacement;
    bool separateComposite;
    RadialSampler sampler;
    ThresholdRule thresholdFunction;
    ColorModeRule colorModeFunction;
};

inline bool RadialStretcher::rayAt(int x, int y, Ray& ray) const {
    double const dx = x - center.x;
    double const dy = y - center.y;
    double const r = std::sqrt(dx * dx + dy * dy);
    if (!(r >= startRadius) || noSector) return false;

    float ws = 1.0f;
    if (!fullCircle) {
        // The rim of the sector is softened over one pixel of arc.
        double const q = r == 0.0 ? ARC_AT_CENTRE : 1.0 / r;
        double a = std::fmod(std::atan2(dy, dx) - axisAngle, Lumora::TWO_PI);
        if (a < 0) a += Lumora::TWO_PI;
        if (a > Lumora::PI) a = Lumora::TWO_PI - a;
        if (a >= halfAngle) return false;
        if (!(a < halfAngle - q)) ws = static_cast<float>((halfAngle - a) / q);
    }

    ray.P = {static_cast<double>(x), static_cast<double>(y)};
    ray.r = r;
    // The pixel at the centre has no ray: every sample of it is taken at the
    // centre, and "Edge" counts its zero direction as vertical.
    ray.u = r == 0.0 ? Lumora::Vector2<double>{} : Lumora::Vector2<double>{dx / r, dy / r};
    ray.ws = ws;
    ray.fadeIn = r < startRadiusPlusOne ? std::min(static_cast<float>(r - startRadius), 1.0f) : 1.0f;
    ray.fadeOut =
        r > endRadiusMinusOne ? std::min(static_cast<float>(endRadius - r), ray.fadeIn) : ray.fadeIn;
    return true;
}

// One stretch type: its pixel template at the three depths.
#define LUMORA_RADIAL_TYPE(Class)                                                    \
    class Class final : public Lumora::Filter::DepthFilter<Class, RadialStretcher> { \
    public:                                                                          \
        using Lumora::Filter::DepthFilter<Class, RadialStretcher>::DepthFilter;      \
        using RadialStretcher::filter;                                               \
        template <class Pixel>                                                       \
        PF_Err filter(Lumora::Rect<int> const& band, bool first);                    \
    };

LUMORA_RADIAL_TYPE(RadialNormalStretcher)      // "Normal"
LUMORA_RADIAL_TYPE(RadialMirrorStretcher)      // "Mirror"
LUMORA_RADIAL_TYPE(RadialTransitionStretcher)  // "Transition"
LUMORA_RADIAL_TYPE(RadialElasticStretcher)     // "Elastic"
LUMORA_RADIAL_TYPE(RadialScrollStretcher)      // "Scroll"

#undef LUMORA_RADIAL_TYPE

// A new stretcher of the block's Type, owned by the caller: 2 "Mirror",
// 3 "Transition", 4 "Elastic", 5 "Scroll", anything else "Normal". The block
// must outlive the stretcher (Transition Limit and Scroll are read from it
// during the iteration).
RadialStretcher* generateRadialStretcher(PF_InData* in_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc,
                                         PF_LayerDef* input, PF_LayerDef* output,
                                         RadialStretcherParameters* parameters);

}  // namespace Stretcher
