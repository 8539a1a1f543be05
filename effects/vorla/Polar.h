// The smear's radial shape: the layer unwrapped into a polar world whose rows
// are angles and whose columns are radii, so that every ray from the centre
// becomes a row the smear filter works along, and the smeared polar world
// wrapped back into the layer's frame with the host's area sampling, which
// averages the rows that converge near the centre.
#pragma once

#include "RadialSampler.h"
#include "Vorla.h"

#include "AEGP_SuiteHandler.h"
#include "AE_EffectSuites.h"
#include "lumora/filter/depth_filter.h"
#include "lumora/filter/filter.h"
#include "lumora/vector/vector.h"
#include "lumora/world/bpc.h"

#include <vector>

namespace Filter {

// The polar geometry of a layer around a centre, made by
// createPolarParameters, read by both filters. Radii run over the layer's
// pixel-centre rectangle; angles are atan2(dy, dx) with y down.
struct PolarParameters {
    Lumora::Vector2<double> center;  // in pixels of the layer world
    double minRadius = 0;            // to the rectangle's nearest point (0 with the centre in it)
    double maxRadius = 0;            // to its farthest corner
    double startAngle = 0;           // of the first polar row
    double endAngle = 0;             // of the end of the last row: start <= end <= start + 2 pi
    bool inward = false;             // rays run from outside in ("Radial Direction" "Inward")
};

// The geometry for a layer of `rect`'s size (corners relative to 0, not to
// rect's left and top) around `center`: a centre on the rectangle (its
// corners and edges included) gets the full turn from 0; a centre outside
// gets the angles from the corner or edge it sees first to the one it sees
// last, an end below the start moved up by a turn, so the range never
// crosses itself.
PolarParameters createPolarParameters(Lumora::Rect<int> const& rect, Lumora::Vector2<double> const& center,
                                      bool inward);

// The polar world's size for `p` over a layer of `rect`'s size.
struct PolarSize {
    int width = 0;   // columns: one per pixel of radius, (int)(maxRadius - minRadius + 0.5)
    int height = 0;  // rows: one per pixel of arc at maxRadius, (int)((end - start) * maxRadius + 0.5)
    // Columns per pixel of radius: 1 unless the width was capped.
    double columnsPerPixel = 1.0;
};

// The largest side a polar world gets, the largest world side the host
// application makes. Past it a column or row spans more than a pixel.
inline constexpr int MAX_POLAR_SIDE = 30000;

// The size of the polar world, never taken from an unbounded value: the
// radius span is at most the rectangle's diagonal d and the arc at most
// 2 pi d (bounds the geometry itself keeps, which rounding at far-away
// centres may not), each side at most MAX_POLAR_SIDE; non-finite geometry
// gives 0 x 0.
PolarSize polarWorldSize(PolarParameters const& p, Lumora::Rect<int> const& rect);

// The rows of the radial path's sector: row y of a polar world of `rows` rows
// over `p`'s angles smears columns [start, end) with weight 1 within half the
// central angle of the direction ("Direction" 90 degrees is +x), falling off
// linearly over the soft part at the sector's rim, 0 beyond it. Direction in
// degrees, central angle and softness in percent, `fmod` the host's.
RowInfoFunction sectorRows(PolarParameters const& p, int rows, std::int32_t start, std::int32_t end,
                           double directionDegrees, double centralAnglePercent, double softnessPercent,
                           double (*fmod)(double, double));

// Unwraps the source (the layer) into the destination (the polar world):
// row y is the ray at angle y * (end - start) / height + start, column x the
// radius x * span / width + origin (origin maxRadius and span
// minRadius - maxRadius when inward, else minRadius and
// maxRadius - minRadius). Points off the layer are moved back onto it along
// their ray. Answers 0 or the first host sampling error, after which the band
// takes no further samples; never polls the host's abort callback.
class Polar : public Lumora::Filter::DepthFilter<Polar, Lumora::Filter::Filter<PolarParameters>> {
public:
    Polar(PF_InData* in_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc, PF_LayerDef* src, PF_LayerDef* dst,
          PolarParameters* params);

    using Lumora::Filter::Filter<PolarParameters>::filter;
    template <class Pixel>
    PF_Err filter(Lumora::Rect<int> const& band, bool first);

    Lumora::Vector2<double> center;
    double radiusOrigin;
    double radiusSpan;
    double angleOrigin;
    double angleSpan;
    std::vector<double> radius;  // per polar column x: x * radiusSpan / width + radiusOrigin
    RadialSampler sampler;
};

// Wraps the source (the polar world) back into the destination (a world of
// the layer's size): each pixel reads the polar world at its radius and angle
// with the host's area sampling, 0.1 pixel wide along the radius and, near
// the centre where one pixel covers many rows, as many rows as it covers
// (kept from reaching past the first or last row). Answers 0 or the first
// host sampling error, after which the band takes no further samples; never
// polls the host's abort callback.
class PolarBack : public Lumora::Filter::DepthFilter<PolarBack, Lumora::Filter::Filter<PolarParameters>> {
public:
    PolarBack(PF_InData* in_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc, PF_LayerDef* src,
              PF_LayerDef* dst, PolarParameters* params);

    using Lumora::Filter::Filter<PolarParameters>::filter;
    template <class Pixel>
    PF_Err filter(Lumora::Rect<int> const& band, bool first);

    // The vertical (row) radius, in 16.16, of the area sampled at polar row
    // v for a pixel at radius r.
    PF_Fixed rowRadius(double r, double v) const;

    Lumora::Vector2<double> center;
    double radiusOrigin;
    double radiusSpan;
    double maxRadius;
    double startAngle;
    double endAngle;
    double angleSpan;
    std::vector<double> dx;         // per destination column x: x - center.x
    std::vector<double> dxSquared;  // (x - center.x)^2

private:
    decltype(PF_Sampling8Suite1::area_sample) area8_;
    decltype(PF_Sampling16Suite1::area_sample16) area16_;
    decltype(PF_SamplingFloatSuite1::area_sample_float) areaFloat_;
};

}  // namespace Filter
