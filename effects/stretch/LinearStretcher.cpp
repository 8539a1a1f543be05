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

constexpr double HUGE_EXTENT = 1e10;

}  // namespace

LinearStretcher::LinearStretcher(PF_InData* in_data_, AEGP_SuiteHandler& suites_, Lumora::Bpc bpc_,
                                 PF_LayerDef* input_, PF_LayerDef* output_,
                                 LinearStretcherParameters* parameters_)
    : Lumora::Filter::Filter<LinearStretcherParameters>(in_data_, &suites_, bpc_, input_, output_,
                                                        parameters_),
      sampler(in_data_, suites_, input_, parameters_->wrap,
              {std::sin(parameters_->direction), -std::cos(parameters_->direction)}),
      mirrorSampler(in_data_, suites_),
      thresholdFunction(generateThresholdFunction(*parameters_)),
      colorModeFunction(generateColorModeFunction(*parameters_)) {
    LinearStretcherParameters const& p = *parameters_;
    fixedEnd = p.fixedEnd;
    center = p.center;
    length = p.infiniteLength ? HUGE_EXTENT : p.length;
    lengthMinusOne = length - 1.0;
    halfWidth = p.infiniteWidth ? HUGE_EXTENT : p.width * 0.5;
    halfWidthMinusOne = halfWidth - 1.0;
    double const ratio = length / p.transitionSection;
    fixedEndRatio = ratio < 0 ? 0.0 : std::min(1.0, ratio);
    displacement = p.displacement;
    cutOffDisplacement = p.cutOffDisplacement;
    linearDirection = p.linearDirection;
    bothSides =
        (p.linearDirection == LINEAR_DIRECTION_BOTH || p.linearDirection == LINEAR_DIRECTION_MIRROR) ? 1 : 0;
    applyToDisplacement = p.applyToDisplacement;
    separateComposite = p.separateComposite;

    double const D = p.direction;
    direction = {std::sin(D), -std::cos(D)};
    backDirection = -direction;
    across = {std::cos(D), std::sin(D)};

    double const e = p.edgeAngle - (p.absoluteEdgeAngle ? D : 0.0) - PI / 2.0;
    edgeSlope = std::tan(e);

    double dPrime = D;
    if (p.linearDirection == LINEAR_DIRECTION_INVERSE) {
        std::swap(direction, backDirection);
        across = -across;
        dPrime = D + PI;
    }
    Vector2<double> n{std::cos(e + dPrime), std::sin(e + dPrime)};
    if (n.dot(direction) < 0) n = -n;
    mirrorDirection = n * (2.0 * n.dot(direction)) - direction;
    mirrorAcross = {-mirrorDirection.y, mirrorDirection.x};

    mirrorSampler.init(input_, p.wrap, mirrorDirection);
}

bool LinearStretcher::frameAt(int x, int y, Frame& f) const {
    double const dx = x - center.x;
    double const dy = y - center.y;
    double p = dx * across.x + dy * across.y;
    double const o = edgeSlope * p;
    double q = dx * direction.x + dy * direction.y + o;

    f.P = {static_cast<double>(x), static_cast<double>(y)};
    f.d = direction;
    f.m = mirrorDirection;
    f.farSideMirror = false;
    f.pixelSampler = &sampler;
    double oPrime = o;

    if (bothSides == 1 && q < 0) {
        if (linearDirection == LINEAR_DIRECTION_BOTH) {
            f.d = backDirection;
            q = -(dx * direction.x + dy * direction.y) - o;
            oPrime = -o;
            f.m = -mirrorDirection;
        } else if (linearDirection == LINEAR_DIRECTION_MIRROR) {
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
        f.lengthEff = length + oPrime * (oPrime > 0 ? fixedEndRatio : 1.0);
        f.lengthEffMinusOne = f.lengthEff - 1.0;
    }
    return q >= 0 && f.a < halfWidth;
}

namespace {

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
    return runStretchBand<Pixel>(
        s.in_data, s.input, s.output, band, first, s.separateComposite, WholeRows{},
        [&s, &rule](int x, int y, RowSampler<Pixel>& sample, Pixel const& in, Color<float>& c, float& cover) {
            LinearStretcher::Frame f;
            Result r{};
            if (!s.frameAt(x, y, f) || !rule(f, sample, in, r)) return false;
            if ((r.fades & FADE_START) && s.bothSides == 0 && f.q < 1.0) {
                cover = std::min(static_cast<float>(f.q), 1.0f);
            }
            if ((r.fades & FADE_END) && f.q > f.lengthEffMinusOne) {
                cover = std::min(static_cast<float>(f.lengthEff - f.q), cover);
            }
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
                                  Color<float> c = sample(*f.pixelSampler, f.P - f.d * f.q);
                                  c.alpha *= thresholdFunction(c);
                                  colorModeFunction(static_cast<float>(f.q / L), c);
                                  r = {c, FADE_ALL};
                                  return true;
                              }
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
                Color<float> e = sample(*f.pixelSampler, f.P + f.d * (L - f.q));
                e.alpha *= thresholdFunction(e);
                Color<float> c = Lumora::lerp(s, e, t);
                colorModeFunction(t, c);
                r = {c, FADE_ALL};
                return true;
            }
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
                              Color<float> c = sample(*f.pixelSampler, f.P - f.d * scroll);
                              c.alpha *= thresholdFunction(c);
                              colorModeFunction(static_cast<float>(f.q / f.lengthEff), c);
                              r = {c, FADE_ALL};
                              return true;
                          });
}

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
