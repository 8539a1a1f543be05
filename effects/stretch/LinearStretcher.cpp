/*
 * Renders the linear stretch. Each output pixel is placed in a frame measured from the centre: q
 * is its distance along the stretch direction past a start line tilted by the edge angle, and a is
 * its distance across. One of five type rules turns that frame into a colour sampled from the
 * input. The constructor derives the directions, the mirror direction and the length ratios once.
 * frameAt decides per pixel whether the pixel lies in the region, and regionSpan bounds the
 * columns of a row where that can hold, so that runBand skips the rest. runBand applies the type's
 * rule and then the start, end and side fades.
 */
#include "LinearStretcher.h"

#include "LumoraParams.h"
#include "StretchBand.h"

#include "lumora/utility/math.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Stretcher {

using Lumora::Color;
using Lumora::PI;
using Lumora::Rect;
using Lumora::Vector2;

namespace {

// An infinite length or width is taken as this finite extent, so q < L and a < H hold for any real
// pixel while the sums built from them stay finite.
constexpr double HUGE_EXTENT = 1e10;

}  // namespace

// The first sampler follows the stretch direction. The second gets its direction only after the
// mirror direction is known below, which is why it starts uninitialised.
LinearStretcher::LinearStretcher(PF_InData* in_data_, AEGP_SuiteHandler& suites_, Lumora::Bpc bpc_,
                                 PF_LayerDef* input_, PF_LayerDef* output_,
                                 LinearStretcherParameters* parameters_)
    : Lumora::Filter::Filter<LinearStretcherParameters>(in_data_, &suites_, bpc_, input_, output_,
                                                        parameters_),
      sampler(in_data_, suites_, input_, parameters_->wrap,
              {std::sin(parameters_->direction), -std::cos(parameters_->direction)}),
      mirrorSampler(in_data_, suites_),
      thresholdFunction(*parameters_),
      colorModeFunction(*parameters_) {
    LinearStretcherParameters const& p = *parameters_;
    fixedEnd = p.fixedEnd;
    center = p.center;
    length = p.infiniteLength ? HUGE_EXTENT : p.length;
    lengthMinusOne = length - 1.0;
    halfWidth = p.infiniteWidth ? HUGE_EXTENT : p.width * 0.5;
    halfWidthMinusOne = halfWidth - 1.0;
    // Scales how much of a positive start-line offset Fixed End adds to the length. For example,
    // length 50 and section 200 give 0.25; a ratio above 1 is capped at 1 and a negative one
    // becomes 0.
    double const ratio = length / p.transitionSection;
    fixedEndRatio = ratio < 0 ? 0.0 : std::min(1.0, ratio);
    displacement = p.displacement;
    cutOffDisplacement = p.cutOffDisplacement;
    linearDirection = p.linearDirection;
    // Under "Both" and "Mirror" the region continues behind the start line, so frameAt re-measures
    // pixels with q < 0.
    bothSides =
        (p.linearDirection == LINEAR_DIRECTION_BOTH || p.linearDirection == LINEAR_DIRECTION_MIRROR) ? 1 : 0;
    applyToDisplacement = p.applyToDisplacement;
    separateComposite = p.separateComposite;

    double const D = p.direction;
    // Angle D = 0 gives direction (0, -1), up the frame, and across (1, 0). The two vectors are
    // always perpendicular, so moving along the direction leaves p unchanged.
    direction = {std::sin(D), -std::cos(D)};
    backDirection = -direction;
    across = {std::cos(D), std::sin(D)};

    // A relative edge angle of PI/2 gives e = 0 and slope 0, a start line square to the direction.
    // A relative edge angle of 3PI/4 gives slope 1, so q gains one pixel per pixel across.
    double const e = p.edgeAngle - (p.absoluteEdgeAngle ? D : 0.0) - PI / 2.0;
    edgeSlope = std::tan(e);

    double dPrime = D;
    // "Inverse" stretches the other way, turning direction, across and the angle used for the
    // mirror normal around together.
    if (p.linearDirection == LINEAR_DIRECTION_INVERSE) {
        std::swap(direction, backDirection);
        across = -across;
        dPrime = D + PI;
    }
    // n lies along the start line, turned to face the stretch; the mirror direction is the stretch
    // direction reflected about n. With e = 0 and D = 0, n = (1, 0) and n . d = 0, so the mirror
    // direction is (0, 1), straight back.
    Vector2<double> n{std::cos(e + dPrime), std::sin(e + dPrime)};
    if (n.dot(direction) < 0) n = -n;
    mirrorDirection = n * (2.0 * n.dot(direction)) - direction;
    mirrorAcross = {-mirrorDirection.y, mirrorDirection.x};

    // The mirror sampler's "Edge" rule follows the mirrored direction, matching the direction in
    // which far-side pixels under "Mirror" are sampled.
    mirrorSampler.init(input_, p.wrap, mirrorDirection);

    // endsAtLength tells regionSpan whether pixels at q >= L can be outside. Elastic never ends
    // there, Scroll always does, and the other types end there only without displacement.
    switch (p.type) {
        case TYPE_ELASTIC: endsAtLength = false; break;
        case TYPE_SCROLL: endsAtLength = true; break;
        default: endsAtLength = !p.displacement; break;  // "Normal" (any other value), "Mirror", "Transition"
    }
}

// Fills f for pixel (x, y) and answers whether it is in the region: q at least 0 and a below the
// half width. The type rules decide further cut-offs themselves.
bool LinearStretcher::frameAt(int x, int y, Frame& f) const {
    double const dx = x - center.x;
    double const dy = y - center.y;
    double p = dx * across.x + dy * across.y;
    double const o = edgeSlope * p;
    // q is the plain distance along the direction, plus the edge-angle offset o, which tilts the
    // line q = 0.
    double q = dx * direction.x + dy * direction.y + o;

    f.P = {static_cast<double>(x), static_cast<double>(y)};
    f.d = direction;
    f.m = mirrorDirection;
    f.farSideMirror = false;
    f.pixelSampler = &sampler;
    double oPrime = o;

    // Pixels behind the start line are only re-measured under the two-sided modes; under the
    // others they keep q < 0 and fall outside.
    if (bothSides == 1 && q < 0) {
        if (linearDirection == LINEAR_DIRECTION_BOTH) {
            f.d = backDirection;
            // Under "Both" the far side is measured backwards: q becomes minus the original q, so
            // it is positive, and the mirror vector turns with it.
            q = -(dx * direction.x + dy * direction.y) - o;
            oPrime = -o;
            f.m = -mirrorDirection;
        } else if (linearDirection == LINEAR_DIRECTION_MIRROR) {
            // Under "Mirror" the far side is measured along the mirrored direction, with its own
            // across axis and offset. q may still be negative here, and such a pixel stays
            // outside.
            p = dx * mirrorAcross.x + dy * mirrorAcross.y;
            double const o2 = edgeSlope * p;
            q = dx * mirrorDirection.x + dy * mirrorDirection.y - o2;
            oPrime = -o2;
            f.d = mirrorDirection;
            f.farSideMirror = true;
            f.pixelSampler = &mirrorSampler;
            f.m = direction;
        }
    }
    f.q = q;
    f.a = std::fabs(p);
    f.lengthEff = length;
    f.lengthEffMinusOne = lengthMinusOne;
    if (fixedEnd) {
        // A positive offset is scaled by fixedEndRatio, and a negative one is added whole. With
        // length 100 and ratio 0.5, an offset of 20 gives 110, and an offset of -20 gives 80.
        f.lengthEff = length + oPrime * (oPrime > 0 ? fixedEndRatio : 1.0);
        f.lengthEffMinusOne = f.lengthEff - 1.0;
    }
    return q >= 0 && f.a < halfWidth;
}

namespace {

// A linear function of the column, known by its values g0 and g1 at columns
// x0 < x1 as the per-pixel frame computes them. Each value may be off the
// exact line by rounding; `tolerance` bounds that error (with room to spare).
struct Linear {
    double x0, x1, g0, g1;
};

// Narrows the column interval [lo, hi] to where g may be at least 0 at some
// pixel: where its line is at least -tolerance.
void keepWhereNotBelowZero(Linear const& g, double tolerance, double& lo, double& hi) {
    double const floor = -tolerance;
    // With a single column the line has no slope, so the test is just the value there; a value
    // below the floor, or NaN, empties the interval.
    if (g.x1 == g.x0) {
        if (!(g.g0 >= floor)) hi = lo - 1.0;
        return;
    }
    double const slope = (g.g1 - g.g0) / (g.x1 - g.x0);
    if (slope == 0.0) {
        if (!(g.g0 >= floor)) hi = lo - 1.0;
        return;
    }
    // This is the column where the line reaches -tolerance. A rising line keeps the columns from
    // there up, and a falling line keeps the columns up to there.
    double const crossing = g.x0 + (floor - g.g0) / slope;
    if (slope > 0.0) {
        lo = std::max(lo, crossing);
    } else {
        hi = std::min(hi, crossing);
    }
}

// Relative rounding room of the per-pixel distances: far above the few units
// in the last place that a handful of products and sums can lose, far below a
// pixel.
constexpr double ROUNDING_ROOM = 1e-9;
// Columns added on each side of a span, beyond the rounding room.
constexpr int SPAN_MARGIN = 2;

}  // namespace

// Answers the columns [first, last) of row y that can hold region pixels, or an empty span at
// left. Pixels inside the span still pass frameAt, so the span only has to hold every region
// pixel, never exclude one.
LinearStretcher::Span LinearStretcher::regionSpan(int y, int left, int right) const {
    Span const whole{left, right};
    // An empty or inverted row range gives an empty span.
    if (right <= left) return {left, left};
    double const x0 = left;
    double const x1 = right - 1;
    double const dy = y - center.y;
    double const dx0 = x0 - center.x;
    double const dx1 = x1 - center.x;

    // Where the type ends its region at the length, and the length is the same
    // for every pixel (no Fixed End), q stays below it.
    bool const farEnd = endsAtLength && !fixedEnd;

    // The interval of one side of the start line: the distance q along `along`
    // at least 0 (when `needAhead`) and below L (when `farEnd`; below L in size
    // when the side is "Both", whose far side measures -q), and the distance
    // across, p along `side`, below H in size. q = (dx, dy) . along + sign *
    // slope * p.
    auto const side = [&](Vector2<double> const& along, Vector2<double> const& sideways, double sign,
                          bool needAhead, double& lo, double& hi) {
        auto const p = [&](double dx) { return dx * sideways.x + dy * sideways.y; };
        auto const q = [&](double dx) { return dx * along.x + dy * along.y + sign * (edgeSlope * p(dx)); };
        // The size of the terms behind q and p (with the rounding of dx and dy
        // themselves), which their rounding errors scale with.
        double const slant = std::fabs(edgeSlope) + 1.0;
        auto const size = [&](double x, double dx) {
            double const X = std::fabs(dx) + std::fabs(x) + std::fabs(center.x);
            double const Y = std::fabs(dy) + std::fabs(static_cast<double>(y)) + std::fabs(center.y);
            return X * (std::fabs(along.x) + slant * std::fabs(sideways.x)) +
                   Y * (std::fabs(along.y) + slant * std::fabs(sideways.y));
        };
        // The room grows with the size of the terms and of H and L, so large coordinates or
        // infinite extents do not make rounding drop an edge pixel.
        double const tolerance = ROUNDING_ROOM * (std::max(size(x0, dx0), size(x1, dx1)) +
                                                  std::fabs(halfWidth) + std::fabs(length) + 1.0);
        lo = x0;
        hi = x1;
        double const p0 = p(dx0), p1 = p(dx1);
        // These two calls keep -H <= p <= H, the width test of frameAt, up to the tolerance.
        keepWhereNotBelowZero({x0, x1, halfWidth - p0, halfWidth - p1}, tolerance, lo, hi);
        keepWhereNotBelowZero({x0, x1, halfWidth + p0, halfWidth + p1}, tolerance, lo, hi);
        double const q0 = q(dx0), q1 = q(dx1);
        if (needAhead) keepWhereNotBelowZero({x0, x1, q0, q1}, tolerance, lo, hi);
        if (farEnd) {
            keepWhereNotBelowZero({x0, x1, length - q0, length - q1}, tolerance, lo, hi);
            // The far side of "Both" measures -q, so it also needs q above -L.
            if (!needAhead) keepWhereNotBelowZero({x0, x1, length + q0, length + q1}, tolerance, lo, hi);
        }
    };

    double lo = 0, hi = 0;
    if (bothSides == 0) {
        side(direction, across, 1.0, true, lo, hi);
    } else if (linearDirection == LINEAR_DIRECTION_BOTH) {
        // Behind the start line the distance is turned round, so only the
        // width bounds the region.
        side(direction, across, 1.0, false, lo, hi);
    } else {
        // "Mirror": ahead of the start line as usual; behind it along the
        // mirrored direction. The span holds both.
        double lo2 = 0, hi2 = 0;
        side(direction, across, 1.0, true, lo, hi);
        side(mirrorDirection, mirrorAcross, -1.0, true, lo2, hi2);
        // The union is taken as the hull of both intervals. An empty or NaN first interval yields
        // the second alone, and an empty second interval leaves the first.
        if (!(lo <= hi)) {
            lo = lo2;
            hi = hi2;
        } else if (lo2 <= hi2) {
            lo = std::min(lo, lo2);
            hi = std::max(hi, hi2);
        }
    }
    // Anything not finite on the way: the whole row, pixel by pixel.
    if (!std::isfinite(lo) || !std::isfinite(hi)) return whole;
    if (lo > hi) return {left, left};
    // The floor of each end is widened by the margin and clamped to the row. For example, lo =
    // 10.3 and hi = 20.7 in a row 0..99 give first 8 and last 23, columns 8 to 22.
    double const first = std::max(std::floor(lo) - SPAN_MARGIN, x0);
    double const last = std::min(std::floor(hi) + 1 + SPAN_MARGIN, x1 + 1);
    if (first >= last) return {left, left};
    return {static_cast<int>(first), static_cast<int>(last)};
}

namespace {

// These are the bits of Result.fades: which edges of the region ramp coverage down over their last
// pixel.
enum Fade : unsigned { FADE_START = 1, FADE_END = 2, FADE_SIDE = 4 };
constexpr unsigned FADE_ALL = FADE_START | FADE_END | FADE_SIDE;
constexpr unsigned FADE_START_SIDE = FADE_START | FADE_SIDE;

// What a type made of an inside pixel.
struct Result {
    Color<float> color;
    unsigned fades;
};

// The row loop shared by every type. `rule(frame, sample, inputPixel, result)`
// answers false for a pixel the type counts as outside.
template <class Pixel, class Rule>
PF_Err runBand(LinearStretcher const& s, Rect<int> const& band, bool first, Rule rule) {
    // Outside a row's region span every pixel is outside the region.
    auto const span = [&s](int y, int left, int right) {
        // With span skipping off, every column of the row is tried pixel by pixel.
        if (!s.skipOutsideSpans) return ColumnSpan{left, right};
        LinearStretcher::Span const region = s.regionSpan(y, left, right);
        return ColumnSpan{region.first, region.last};
    };
    return runStretchBand<Pixel>(
        s.in_data, s.input, s.output, band, first, s.separateComposite, span,
        [&s, &rule](int x, int y, RowSampler<Pixel>& sample, Pixel const& in, Color<float>& c, float& cover) {
            LinearStretcher::Frame f;
            Result r{};
            // Outside the frame's region, or rejected by the type's rule, the pixel is left as
            // outside.
            if (!s.frameAt(x, y, f) || !rule(f, sample, in, r)) return false;
            // The start ramp applies only to one-sided stretches, since two-sided ones continue
            // behind the line. For example, q = 0.25 sets cover to 0.25.
            if ((r.fades & FADE_START) && s.bothSides == 0 && f.q < 1.0) {
                cover = std::min(static_cast<float>(f.q), 1.0f);
            }
            // The end ramp uses the pixel's own length. For example, L' = 100 and q = 99.6 limit
            // cover to 0.4.
            if ((r.fades & FADE_END) && f.q > f.lengthEffMinusOne) {
                cover = std::min(static_cast<float>(f.lengthEff - f.q), cover);
            }
            // The side ramp works like the end ramp: a pixel half a pixel inside the half width
            // keeps at most 0.5 cover.
            if ((r.fades & FADE_SIDE) && f.a > s.halfWidthMinusOne) {
                cover = std::min(static_cast<float>(s.halfWidth - f.a), cover);
            }
            c = r.color;
            return true;
        });
}

}  // namespace

// ---- "Normal" ------------------------------------------------------------------

template <class Pixel>
PF_Err LinearNormalStretcher::filter(Rect<int> const& band, bool first) {
    return runBand<Pixel>(*this, band, first,
                          [this](Frame const& f, RowSampler<Pixel>& sample, Pixel const&, Result& r) {
                              double const L = f.lengthEff;
                              if (!displacement) {
                                  if (f.q >= L) return false;
                                  // P - d q is the pixel's point on the start line, since p and
                                  // the offset do not change along d. Every pixel before L repeats
                                  // the start line, shaded by the colour mode at q / L.
                                  Color<float> c = sample(*f.pixelSampler, f.P - f.d * f.q);
                                  c.alpha *= thresholdFunction(c);
                                  colorModeFunction(static_cast<float>(f.q / L), c);
                                  r = {c, FADE_ALL};
                                  return true;
                              }
                              // With displacement the stretch keeps its length. Past the last
                              // whole pixel before L, the stretched colour is mixed with weight L
                              // - q against the content moved by L.
                              if (f.q < L) {
                                  Color<float> c = sample(*f.pixelSampler, f.P - f.d * f.q);
                                  float const w = thresholdFunction(c);
                                  c.alpha *= w;
                                  colorModeFunction(static_cast<float>(f.q / L), c);
                                  if (f.q > f.lengthEffMinusOne) {
                                      Color<float> d = sample(*f.pixelSampler, f.P - f.d * L);
                                      if (cutOffDisplacement) d.alpha *= w;
                                      if (applyToDisplacement) colorModeFunction(1.0f, d);
                                      c = blendChannels(static_cast<float>(L - f.q), c, d);
                                  }
                                  r = {c, FADE_START_SIDE};
                                  return true;
                              }
                              // Beyond L the input shows through, moved by L along the direction;
                              // Cut Off takes its alpha weight from the start-line sample.
                              Color<float> c = sample(*f.pixelSampler, f.P - f.d * L);
                              if (cutOffDisplacement) {
                                  Color<float> const start = sample(*f.pixelSampler, f.P - f.d * f.q);
                                  c.alpha *= thresholdFunction(start);
                              }
                              if (applyToDisplacement) colorModeFunction(1.0f, c);
                              r = {c, FADE_START_SIDE};
                              return true;
                          });
}

// ---- "Mirror" ------------------------------------------------------------------

template <class Pixel>
PF_Err LinearMirrorStretcher::filter(Rect<int> const& band, bool first) {
    return runBand<Pixel>(*this, band, first,
                          [this](Frame const& f, RowSampler<Pixel>& sample, Pixel const&, Result& r) {
                              // The mirrored content comes through sampler B, displaced content
                              // through A; behind the start line under "Mirror" they trade.
                              LinearSampler const& main = f.farSideMirror ? sampler : mirrorSampler;
                              LinearSampler const& displaced = f.farSideMirror ? mirrorSampler : sampler;
                              double const L = f.lengthEff;
                              // From the start-line point the pixel steps q along the mirror
                              // vector instead of back along d.
                              Vector2<double> const mirrored = f.P - f.d * f.q + f.m * f.q;
                              if (!displacement || f.q < L) {
                                  if (!displacement && f.q >= L) return false;
                                  Color<float> c = sample(main, mirrored);
                                  c.alpha *= thresholdFunction(c);
                                  colorModeFunction(static_cast<float>(f.q / L), c);
                                  if (!displacement) {
                                      r = {c, FADE_ALL};
                                      return true;
                                  }
                                  if (f.q > f.lengthEffMinusOne) {
                                      Color<float> d = sample(displaced, f.P - f.d * L);
                                      if (applyToDisplacement) colorModeFunction(1.0f, d);
                                      c = blendChannels(static_cast<float>(L - f.q), c, d);
                                  }
                                  r = {c, FADE_START_SIDE};
                                  return true;
                              }
                              Color<float> c = sample(displaced, f.P - f.d * L);
                              if (applyToDisplacement) colorModeFunction(1.0f, c);
                              r = {c, FADE_START_SIDE};
                              return true;
                          });
}

// ---- "Transition" --------------------------------------------------------------

template <class Pixel>
PF_Err LinearTransitionStretcher::filter(Rect<int> const& band, bool first) {
    double const limit = parameters->transitionLimit;
    return runBand<Pixel>(
        *this, band, first,
        [this, limit](Frame const& f, RowSampler<Pixel>& sample, Pixel const& here, Result& r) {
            double const L = f.lengthEff;
            float const t = static_cast<float>(f.q / L);
            auto start = [&] {
                Color<float> s = sample(*f.pixelSampler, f.P - f.d * f.q);
                s.alpha *= thresholdFunction(s);
                return s;
            };
            if (!displacement) {
                if (f.q >= L) return false;
                Color<float> const s = start();
                // P + d (L - q) is the pixel's point at distance L. The colour runs from the start
                // line to that point by t = q / L.
                Color<float> e = sample(*f.pixelSampler, f.P + f.d * (L - f.q));
                e.alpha *= thresholdFunction(e);
                Color<float> c = Lumora::lerp(s, e, t);
                colorModeFunction(t, c);
                r = {c, FADE_ALL};
                return true;
            }
            // When the length is below the limit, the displaced area keeps the pixel's own input
            // colour.
            if (length < limit) {
                if (f.q < L) {
                    Color<float> const s = start();
                    Color<float> e = sample(*f.pixelSampler, f.P + f.d * (L - f.q));
                    e.alpha *= thresholdFunction(e);
                    Color<float> c = Lumora::lerp(s, e, t);
                    colorModeFunction(t, c);
                    r = {c, FADE_START_SIDE};
                    return true;
                }
                Color<float> c = Lumora::toFloat(here);
                if (applyToDisplacement) colorModeFunction(1.0f, c);
                r = {c, FADE_START_SIDE};
                return true;
            }
            if (f.q < L) {
                Color<float> const s = start();
                // Otherwise the end colour is read at distance limit, and beyond L the input shows
                // through moved by L - limit.
                Color<float> e = sample(*f.pixelSampler, f.P + f.d * (limit - f.q));
                e.alpha *= thresholdFunction(e);
                Color<float> c = Lumora::lerp(s, e, t);
                colorModeFunction(t, c);
                if (f.q > f.lengthEffMinusOne) {
                    Color<float> d = sample(*f.pixelSampler, f.P - f.d * (L - limit));
                    if (applyToDisplacement) colorModeFunction(1.0f, d);
                    c = blendChannels(static_cast<float>(L - f.q), c, d);
                }
                r = {c, FADE_START_SIDE};
                return true;
            }
            Color<float> c = sample(*f.pixelSampler, f.P - f.d * (L - limit));
            if (applyToDisplacement) colorModeFunction(1.0f, c);
            r = {c, FADE_START_SIDE};
            return true;
        });
}

// ---- "Elastic" -----------------------------------------------------------------

template <class Pixel>
PF_Err LinearElasticStretcher::filter(Rect<int> const& band, bool first) {
    unsigned const fades = separateComposite ? FADE_START_SIDE : FADE_SIDE;
    return runBand<Pixel>(*this, band, first,
                          [this, fades](Frame const& f, RowSampler<Pixel>& sample, Pixel const&, Result& r) {
                              // The pixel at distance q shows the layer at q^2 / (L' + q); with no
                              // length at the start line itself that is the start line.
                              double const denominator = f.lengthEff + f.q;
                              // The sample lands at distance q^2 / (L' + q). For L' = 100, q = 100
                              // reads the layer at 50, and q = 0 reads the start line. When the
                              // denominator is zero, s = -q, which is again the start line.
                              double const s = denominator != 0.0 ? f.q * f.q / denominator - f.q : -f.q;
                              Color<float> c = sample(*f.pixelSampler, f.P + f.d * s);
                              c.alpha *= thresholdFunction(c);
                              colorModeFunction(0.0f, c);
                              r = {c, fades};
                              return true;
                          });
}

// ---- "Scroll" ------------------------------------------------------------------

template <class Pixel>
PF_Err LinearScrollStretcher::filter(Rect<int> const& band, bool first) {
    double const scroll = parameters->scroll;
    return runBand<Pixel>(*this, band, first,
                          [this, scroll](Frame const& f, RowSampler<Pixel>& sample, Pixel const&, Result& r) {
                              if (f.q >= f.lengthEff) return false;
                              // Every inside pixel reads the input moved back by the fixed scroll
                              // amount. Only its colour mode and fades depend on q.
                              Color<float> c = sample(*f.pixelSampler, f.P - f.d * scroll);
                              c.alpha *= thresholdFunction(c);
                              colorModeFunction(static_cast<float>(f.q / f.lengthEff), c);
                              r = {c, FADE_ALL};
                              return true;
                          });
}

// Returns a new stretcher of the parameters' type, which the caller then owns. Any unlisted type
// value gets the "Normal" stretcher.
LinearStretcher* generateLinearStretcher(PF_InData* in_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc,
                                         PF_LayerDef* input, PF_LayerDef* output,
                                         LinearStretcherParameters* parameters) {
    switch (parameters->type) {
        case TYPE_MIRROR: return new LinearMirrorStretcher(in_data, suites, bpc, input, output, parameters);
        case TYPE_TRANSITION:
            return new LinearTransitionStretcher(in_data, suites, bpc, input, output, parameters);
        case TYPE_ELASTIC: return new LinearElasticStretcher(in_data, suites, bpc, input, output, parameters);
        case TYPE_SCROLL: return new LinearScrollStretcher(in_data, suites, bpc, input, output, parameters);
        default: return new LinearNormalStretcher(in_data, suites, bpc, input, output, parameters);
    }
}

}  // namespace Stretcher
