/*
 * Builds the radial stretcher's geometry from its parameter block and runs the per-pixel rules of
 * its five types. The constructor turns the block into radii, sector angles and flags once.
 * runBand hands each type's rule to runStretchBand, together with a column span per row and a
 * per-pixel step that gets the pixel's ray, calls the rule and sets the pixel's weight to sector
 * weight times fade. The rules read the source along the pixel's ray through the sampler, scale
 * alpha by the threshold and apply the colour mode at the position along the stretch.
 * generateRadialStretcher picks the type from the block.
 */
#include "RadialStretcher.h"

#include "LumoraParams.h"

#include "lumora/utility/math.h"

#include <algorithm>
#include <cmath>

namespace Stretcher {

using Lumora::Color;
using Lumora::Rect;
using Lumora::Vector2;

namespace {

// Length of an "Infinite Length" stretch.
constexpr double HUGE_EXTENT = 1e10;
// A central angle above this is the whole circle, below the other none.
constexpr double FULL_CIRCLE = 0.9999;
constexpr double NO_SECTOR = 1e-9;

}  // namespace

RadialStretcher::RadialStretcher(PF_InData* in_data_, AEGP_SuiteHandler& suites_, Lumora::Bpc bpc_,
                                 PF_LayerDef* input_, PF_LayerDef* output_,
                                 RadialStretcherParameters* parameters_)
    : Lumora::Filter::Filter<RadialStretcherParameters>(in_data_, &suites_, bpc_, input_, output_,
                                                        parameters_),
      sampler(in_data_, suites_, input_, parameters_->wrap),
      thresholdFunction(*parameters_),
      colorModeFunction(*parameters_) {
    splitByColumns = 0;
    RadialStretcherParameters const& p = *parameters_;
    center = p.center;
    startRadius = p.startRadius;
    // Kept so rayAt can test the first pixel beyond the start circle (r < r0 + 1) without adding
    // per pixel.
    startRadiusPlusOne = startRadius + 1.0;
    // Central Angle arrives as a fraction of the circle, and the sector spans halfAngle on each
    // side of the axis: 0.25 gives π/4 on each side, a quarter of the circle in all.
    halfAngle = Lumora::PI * p.centralAngle;
    fullCircle = p.centralAngle > FULL_CIRCLE;
    noSector = p.centralAngle < NO_SECTOR;
    // The sector's axis is Direction less π/2, measured in the same atan2 angle that rayAt takes
    // of each pixel.
    axisAngle = p.direction - Lumora::HALF_PI;
    length = p.infiniteLength ? HUGE_EXTENT : p.length;
    // With start radius 100 and length 50, endRadius is 150 and endRadiusMinusOne is 149, where
    // the fade-out pixel begins. "Infinite Length" keeps endRadius finite at about 1e10.
    endRadius = startRadius + length;
    endRadiusMinusOne = endRadius - 1.0;
    displacement = p.displacement;
    cutOffDisplacement = p.cutOffDisplacement;
    applyToDisplacement = p.applyToDisplacement;
    separateComposite = p.separateComposite;
}

namespace {

// Columns added on each side of an end-circle span: far more than the
// rounding of the per-pixel distance can move a pixel across the circle.
constexpr double SPAN_MARGIN = 2.0;

}  // namespace

// Worked case: centre x 100, endRadius 50, dy 30 gives halfChord sqrt(2500 - 900) + 2 = 42, so
// columns 58 to 143, each clamped into [left, right]. A non-finite value gives the whole row, and
// a row at or beyond the reach gives the empty span {left, left}.
ColumnSpan RadialStretcher::endCircleSpan(int y, int left, int right) const {
    double const dy = y - center.y;
    double const reach = endRadius + SPAN_MARGIN;
    if (!std::isfinite(reach) || !std::isfinite(center.x) || !std::isfinite(dy)) return {left, right};
    if (std::fabs(dy) >= reach) return {left, left};
    // The max with 0 covers rows with endRadius <= |dy| < endRadius + 2, where the square root
    // would otherwise get a negative argument.
    double const halfChord = std::sqrt(std::max(endRadius * endRadius - dy * dy, 0.0)) + SPAN_MARGIN;
    double const first = std::clamp(std::floor(center.x - halfChord), double(left), double(right));
    // Clamping from `first` keeps the span from inverting when the chord lies entirely left of the
    // band.
    double const last = std::clamp(std::floor(center.x + halfChord) + 1.0, first, double(right));
    return {static_cast<int>(first), static_cast<int>(last)};
}

namespace {

// The row loop of every radial type. `rule(ray, sample, source, colour)`
// makes the stretched colour and answers the fade it takes (f_in or f_out),
// or a negative value for a pixel outside the type's region;
// `endsAtEndCircle` says that no pixel beyond the end circle is in it.
template <class Pixel, class Rule>
PF_Err runBand(RadialStretcher const& s, Rect<int> const& band, bool first, bool endsAtEndCircle, Rule rule) {
    return runStretchBand<Pixel>(
        s.in_data, s.input, s.output, band, first, s.separateComposite,
        [&s, endsAtEndCircle](int y, int left, int right) {
            return endsAtEndCircle ? s.endCircleSpan(y, left, right) : ColumnSpan{left, right};
        },
        [&s, &rule](int x, int y, RowSampler<Pixel>& sample, Pixel const& in, Color<float>& c, float& k) {
            RadialStretcher::Ray ray;
            // Pixels inside the start circle or outside the sector are left out before the rule
            // runs.
            if (!s.rayAt(x, y, ray)) return false;
            float const fade = rule(ray, sample, in, c);
            if (fade < 0.0f) return false;
            // The written colour is weighted by the sector's soft rim times the type's fade.
            k = ray.ws * fade;
            return true;
        });
}

constexpr float OUTSIDE = -1.0f;

// t along the stretch: 0 on the start circle, 1 at the end circle.
float along(RadialStretcher const& s, RadialStretcher::Ray const& ray) {
    // With start radius 100 and length 50, a pixel at r = 125 gets t = 0.5. With "Infinite
    // Length", t stays near 0 everywhere.
    return static_cast<float>((ray.r - s.startRadius) / s.length);
}

}  // namespace

// ---- "Normal" ------------------------------------------------------------------

template <class Pixel>
PF_Err RadialNormalStretcher::filter(Rect<int> const& band, bool first) {
    // Without displacement, the region stops at the end circle, so rows are cut to the end-circle
    // span. Each ring pixel shows its ray's start-circle pixel: with the centre at (0,0), r0 = 100
    // and the pixel at (130,0), the sample is taken at (100,0).
    return runBand<Pixel>(*this, band, first, !displacement,
                          [this](Ray const& ray, RowSampler<Pixel>& sample, Pixel const&, Color<float>& c) {
                              Vector2<double> const startPoint = ray.P - ray.u * (ray.r - startRadius);
                              if (!displacement) {
                                  if (!(ray.r < endRadius)) return OUTSIDE;
                                  c = sample(sampler, startPoint, ray.u);
                                  c.alpha *= thresholdFunction(c);
                                  colorModeFunction(along(*this, ray), c);
                                  return ray.fadeOut;
                              }
                              if (ray.r < endRadius) {
                                  c = sample(sampler, startPoint, ray.u);
                                  float const m = thresholdFunction(c);
                                  c.alpha *= m;
                                  colorModeFunction(along(*this, ray), c);
                                  // The last pixel before the end circle mixes the ring colour
                                  // with the displaced content by endRadius - r, which falls from
                                  // 1 to 0 across that pixel.
                                  if (ray.r > endRadiusMinusOne) {
                                      Color<float> d = sample(sampler, ray.P - ray.u * length, ray.u);
                                      // The displaced colour takes the same threshold factor as
                                      // the ring colour it meets.
                                      if (cutOffDisplacement) d.alpha *= m;
                                      if (applyToDisplacement) colorModeFunction(1.0f, d);
                                      c = blendChannels(static_cast<float>(endRadius - ray.r), c, d);
                                  }
                                  return ray.fadeIn;
                              }
                              // The content pushed outward by the length along its ray; where
                              // the ray's start-circle pixel fails the threshold it is cut away.
                              c = sample(sampler, ray.P - ray.u * length, ray.u);
                              if (cutOffDisplacement) {
                                  Color<float> const start = sample(sampler, startPoint, ray.u);
                                  c.alpha *= thresholdFunction(start);
                              }
                              if (applyToDisplacement) colorModeFunction(1.0f, c);
                              return ray.fadeIn;
                          });
}

// ---- "Mirror" ------------------------------------------------------------------

template <class Pixel>
PF_Err RadialMirrorStretcher::filter(Rect<int> const& band, bool first) {
    // Like Normal, the region ends at the end circle only when displacement is off.
    return runBand<Pixel>(*this, band, first, !displacement,
                          [this](Ray const& ray, RowSampler<Pixel>& sample, Pixel const&, Color<float>& c) {
                              // The point at radius r0 - (r - r0) on the same line; past the
                              // centre it lies on the opposite side.
                              Vector2<double> const mirrored = ray.P - ray.u * (2.0 * (ray.r - startRadius));
                              if (!displacement || ray.r < endRadius) {
                                  // This test can only fail when displacement is off, because with
                                  // displacement on the branch is entered only for r < endRadius.
                                  if (!(ray.r < endRadius)) return OUTSIDE;
                                  c = sample(sampler, mirrored, ray.u);
                                  c.alpha *= thresholdFunction(c);
                                  colorModeFunction(along(*this, ray), c);
                                  if (!displacement) return ray.fadeOut;
                                  if (ray.r > endRadiusMinusOne) {
                                      Color<float> d = sample(sampler, ray.P - ray.u * length, ray.u);
                                      if (applyToDisplacement) colorModeFunction(1.0f, d);
                                      c = blendChannels(static_cast<float>(endRadius - ray.r), c, d);
                                  }
                                  return ray.fadeIn;
                              }
                              c = sample(sampler, ray.P - ray.u * length, ray.u);
                              if (applyToDisplacement) colorModeFunction(1.0f, c);
                              return ray.fadeIn;
                          });
}

// ---- "Transition" --------------------------------------------------------------

template <class Pixel>
PF_Err RadialTransitionStretcher::filter(Rect<int> const& band, bool first) {
    // Transition Limit is read from the block here, once per band, which is why the block must
    // outlive the stretcher.
    double const limit = parameters->transitionLimit;
    return runBand<Pixel>(
        *this, band, first, !displacement,
        [this, limit](Ray const& ray, RowSampler<Pixel>& sample, Pixel const& here, Color<float>& c) {
            // Without displacement, pixels on or beyond the end circle are outside; with it, every
            // pixel past the start circle gets a colour.
            if (!(ray.r < endRadius) && !displacement) return OUTSIDE;
            // The gradient from the start circle to radius `to` on the ray
            // (inside the ring only, where the length is not 0).
            auto gradient = [&](double to) {
                float const t = along(*this, ray);
                Color<float> s = sample(sampler, ray.P - ray.u * (ray.r - startRadius), ray.u);
                s.alpha *= thresholdFunction(s);
                Color<float> e = sample(sampler, ray.P + ray.u * (to - ray.r), ray.u);
                e.alpha *= thresholdFunction(e);
                // At t = 0 the gradient is the start-circle colour, and at t = 1 the colour
                // sampled at radius `to`.
                Color<float> g = Lumora::lerp(s, e, t);
                colorModeFunction(t, g);
                return g;
            };
            if (!displacement) {
                c = gradient(endRadius);
                return ray.fadeOut;
            }
            // With L = 80 and T = 30, the ring shows the gradient up to radius r0 + 30, and each
            // pixel beyond the end circle samples 50 pixels inward along its ray.
            if (length >= limit) {
                // The ring runs to the colour at radius r0 + T, and the content
                // beyond it moves outward by L - T.
                double const shift = length - limit;
                if (ray.r < endRadius) {
                    c = gradient(startRadius + limit);
                    if (ray.r > endRadiusMinusOne) {
                        Color<float> d = sample(sampler, ray.P - ray.u * shift, ray.u);
                        if (applyToDisplacement) colorModeFunction(1.0f, d);
                        c = blendChannels(static_cast<float>(endRadius - ray.r), c, d);
                    }
                    return ray.fadeIn;
                }
                c = sample(sampler, ray.P - ray.u * shift, ray.u);
                if (applyToDisplacement) colorModeFunction(1.0f, c);
                return ray.fadeIn;
            }
            // Nothing moves: the source stays in place beyond the ring.
            if (ray.r < endRadius) {
                c = gradient(endRadius);
                return ray.fadeIn;
            }
            // `here` is the input pixel at the same position, so nothing moves beyond the ring.
            c = Lumora::toFloat(here);
            if (applyToDisplacement) colorModeFunction(1.0f, c);
            return ray.fadeIn;
        });
}

// ---- "Elastic" -----------------------------------------------------------------

template <class Pixel>
PF_Err RadialElasticStretcher::filter(Rect<int> const& band, bool first) {
    // The region never ends at the end circle, so rows are never cut. With L = 100, the pixel at w
    // = 100 shows radius r0 + 50: s = 50 - 100 samples 50 pixels inward. As w grows, the inward
    // shift tends to L.
    return runBand<Pixel>(*this, band, first, false,
                          [this](Ray const& ray, RowSampler<Pixel>& sample, Pixel const&, Color<float>& c) {
                              // The pixel w beyond the start circle shows radius r0 + w^2 / (L + w);
                              // with no length the start circle shows itself.
                              double const w = ray.r - startRadius;
                              double const denominator = length + w;
                              // The denominator is 0 only when length + w is 0, for example L = 0
                              // on the start circle itself; s = 0 then keeps the pixel in place.
                              double const s = denominator != 0.0 ? w * w / denominator - w : 0.0;
                              c = sample(sampler, ray.P + ray.u * s, ray.u);
                              c.alpha *= thresholdFunction(c);
                              // The colour mode is always applied at t = 0 here, whatever the
                              // pixel's radius.
                              colorModeFunction(0.0f, c);
                              return ray.fadeIn;
                          });
}

// ---- "Scroll" ------------------------------------------------------------------

template <class Pixel>
PF_Err RadialScrollStretcher::filter(Rect<int> const& band, bool first) {
    // Each ring pixel samples `scroll` pixels inward along its ray; a negative Scroll reads
    // outward.
    double const scroll = parameters->scroll;
    return runBand<Pixel>(
        *this, band, first, true,
        [this, scroll](Ray const& ray, RowSampler<Pixel>& sample, Pixel const&, Color<float>& c) {
            if (!(ray.r < endRadius)) return OUTSIDE;
            c = sample(sampler, ray.P - ray.u * scroll, ray.u);
            c.alpha *= thresholdFunction(c);
            colorModeFunction(along(*this, ray), c);
            return ray.fadeOut;
        });
}

RadialStretcher* generateRadialStretcher(PF_InData* in_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc,
                                         PF_LayerDef* input, PF_LayerDef* output,
                                         RadialStretcherParameters* parameters) {
    // Any unknown type value falls through to "Normal".
    switch (parameters->type) {
        case TYPE_MIRROR: return new RadialMirrorStretcher(in_data, suites, bpc, input, output, parameters);
        case TYPE_TRANSITION:
            return new RadialTransitionStretcher(in_data, suites, bpc, input, output, parameters);
        case TYPE_ELASTIC: return new RadialElasticStretcher(in_data, suites, bpc, input, output, parameters);
        case TYPE_SCROLL: return new RadialScrollStretcher(in_data, suites, bpc, input, output, parameters);
        default: return new RadialNormalStretcher(in_data, suites, bpc, input, output, parameters);
    }
}

}  // namespace Stretcher
