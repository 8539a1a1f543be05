// The stretch transition filter: the band's geometry, the wrap functions, the
// blocks, the per-pixel loop with its seams and the two half kernels.
#include "StretchTransition.h"
#include "LumoraParams.h"

#include "lumora/easing/easing.h"
#include "lumora/random/xorshift.h"
#include "lumora/utility/math.h"
#include "lumora/world/pixels.h"
#include "stretch/PixelFunctions.h"

#include <algorithm>
#include <cmath>
#include <climits>

namespace StretchTransitionEffect {

using Lumora::Color;
using Lumora::truncated;

namespace {

// Quarter turns the corner table switches at.
constexpr double QUARTER = 1.5707963267948966;
constexpr double HALF = 3.141592653589793;
constexpr double THREE_QUARTERS = 4.71238898038469;
// Below this axis length the stretch has no length to spread over.
constexpr double NO_LENGTH = 1e-6;
// Half a pixel: the width of the seams and of the band's edge fade.
constexpr double HALF_PIXEL = 0.5;

constexpr Color<float> TRANSPARENT_BLACK{0, 0, 0, 0};

// The wraps as plain function objects: a band's loop is made for the wrap of
// the render, so no sample goes through a function pointer of ours.
struct NoWrap {
    Point operator()(Point const& p) const { return p; }
};

struct ClampWrap {
    double w;
    double h;
    Point operator()(Point const& p) const {
        return {std::clamp(p.x, 0.0, w - 1), std::clamp(p.y, 0.0, h - 1)};
    }
};

struct RepeatWrap {
    double w;
    double h;
    Point operator()(Point const& p) const { return {repeatWrap(p.x, w), repeatWrap(p.y, h)}; }
};

struct MirrorWrap {
    double w;
    double h;
    Point operator()(Point const& p) const { return {mirrorWrap(p.x, w), mirrorWrap(p.y, h)}; }
};

// Wraps whose points lie inside their w x h (0..w - 1, 0..h - 1) or are NaN.
template <class Wrap>
constexpr bool KEEPS_INSIDE = false;
template <>
constexpr bool KEEPS_INSIDE<ClampWrap> = true;
template <>
constexpr bool KEEPS_INSIDE<RepeatWrap> = true;
template <>
constexpr bool KEEPS_INSIDE<MirrorWrap> = true;

// Whether every point of the wrap takes the 16.16 form without range tests.
template <class Wrap>
bool wrapsToPlain(Wrap const& wrap) {
    if constexpr (KEEPS_INSIDE<Wrap>) {
        return wrap.w - 1 <= Lumora::LARGEST_PLAIN_COORDINATE &&
               wrap.h - 1 <= Lumora::LARGEST_PLAIN_COORDINATE;
    } else {
        return false;
    }
}

// One source as the kernels read it: the host's sampler of the depth with the
// source's sampling block and wrap. The host's sample is a function of the
// 16.16 position alone, so a sample at the very position of the source's
// previous one takes that answer again: along 90 degrees every pixel of a row
// reads the same column of each source.
template <class Pixel, class Wrap>
class SourceSampler {
public:
    SourceSampler(PF_InData* in_data, Lumora::SubpixelSamplers const& samplers, PF_LayerDef* world,
                  Wrap const& wrap)
        : in_data_(in_data), samplers_(samplers), wrap_(wrap), plain_(wrapsToPlain(wrap)) {
        block_.src = world;
    }

    [[gnu::always_inline]] PF_Err sample(Point const& q, Color<float>& out) {
        Point const w = wrap_(q);
        PF_Fixed const x = plain_ ? Lumora::plainSampleFixed(w.x) : Lumora::toSampleFixed(w.x);
        PF_Fixed const y = plain_ ? Lumora::plainSampleFixed(w.y) : Lumora::toSampleFixed(w.y);
        if (!sampled_ || x != x_ || y != y_) {
            Pixel pixel{};
            PF_Err const err = samplers_.sampleFixed<Pixel>(in_data_, x, y, &block_, &pixel);
            if (err != PF_Err_NONE) return err;
            colour_ = Lumora::toFloat(pixel);
            x_ = x;
            y_ = y;
            sampled_ = true;
        }
        out = colour_;
        return PF_Err_NONE;
    }

private:
    PF_InData* in_data_;
    Lumora::SubpixelSamplers const& samplers_;
    Wrap wrap_;
    bool plain_;  // wrapsToPlain(wrap_)
    PF_SampPB block_{};
    bool sampled_ = false;
    PF_Fixed x_ = 0;
    PF_Fixed y_ = 0;
    Color<float> colour_{};
};

// What every kernel call of a band reads: the filter's geometry, the band's
// edges and the two sources.
template <class Pixel, class Wrap>
struct KernelScope {
    BandGeometry const& geometry;
    double fadeStart;  // hw - 1/2: the edge fade lies beyond it
    double outside;    // hw + 1/2: From from here on
    SourceSampler<Pixel, Wrap> from;
    SourceSampler<Pixel, Wrap> to;
};

// One output pixel p: its distance across from the band's centre line and the
// From and To pixels at p, turned into colours where a kernel shows them.
template <class Pixel>
struct PixelContext {
    Point p;
    double a;  // |(p - bandCenter) . across|
    Pixel const& fromPixel;
    Pixel const& toPixel;

    Color<float> from() const { return Lumora::toFloat(fromPixel); }
    Color<float> to() const { return Lumora::toFloat(toPixel); }
};

// Toward the From pixel where p lies within half a pixel of the band's edge:
// J x colour + (1 - J) x From, both premultiplied and divided back by the
// mixed alpha when it is above 0, so that a colour under alpha 0 never shows.
// Of two equal alphas (two opaque pixels among them) that is the straight mix,
// which is taken as it is; a J of 1 leaves the colour as it is.
template <class Pixel, class Wrap>
[[gnu::always_inline]] inline void fadeAtBandEdge(KernelScope<Pixel, Wrap> const& s,
                                                  PixelContext<Pixel> const& c, Color<float>& colour) {
    if (!(c.a > s.fadeStart)) return;
    float const J = static_cast<float>(s.outside - c.a);
    if (J == 1.0f) return;
    Color<float> const from = c.from();
    if (from.alpha == colour.alpha) {
        colour = Lumora::lerp(from, colour, J);
        return;
    }
    Color<float> mixed = Lumora::lerp(Lumora::premultiplied(from), Lumora::premultiplied(colour), J);
    if (mixed.alpha > 0.0f) {
        mixed.red /= mixed.alpha;
        mixed.green /= mixed.alpha;
        mixed.blue /= mixed.alpha;
    }
    colour = mixed;
}

// e / L, or 0 along an axis without length.
float alongAxis(double e, double L) { return L < NO_LENGTH ? 0.0f : static_cast<float>(e / L); }

// Block b's colour at p in the first half of its progress, d the block's
// direction.
template <class Pixel, class Wrap>
[[gnu::always_inline]] inline PF_Err stretchFirstHalf(KernelScope<Pixel, Wrap>& s,
                                                      PixelContext<Pixel> const& c, TransitionBlock const& b,
                                                      Point const& d, Color<float>& out) {
    double const e = (-(c.p - b.fromPoint)).dot(d);
    if (c.a >= s.outside || e < 0) {
        out = c.from();
        return PF_Err_NONE;
    }
    double const f = (c.p - b.toPoint).dot(d);
    Color<float> F;
    Color<float> T;
    PF_Err err = s.from.sample(c.p + d * e, F);
    if (err == PF_Err_NONE) err = s.to.sample(c.p - d * f, T);
    if (err != PF_Err_NONE) return err;
    out = Lumora::lerp(F, T, alongAxis(e, s.geometry.axisLength));
    fadeAtBandEdge(s, c, out);
    return PF_Err_NONE;
}

// The same in the second half.
template <class Pixel, class Wrap>
[[gnu::always_inline]] inline PF_Err stretchSecondHalf(KernelScope<Pixel, Wrap>& s,
                                                       PixelContext<Pixel> const& c, TransitionBlock const& b,
                                                       Point const& d, Color<float>& out) {
    if (c.a >= s.outside) {
        out = c.from();
        return PF_Err_NONE;
    }
    double const f = (c.p - b.toPoint).dot(d);
    if (f < 0) {
        // Behind the reveal line: To.
        out = c.to();
        fadeAtBandEdge(s, c, out);
        return PF_Err_NONE;
    }
    double const e = (-(c.p - b.fromPoint)).dot(d);
    Color<float> F;
    Color<float> T;
    PF_Err err = s.to.sample(c.p - d * f, T);
    if (err == PF_Err_NONE) err = s.from.sample(c.p + d * e, F);
    if (err != PF_Err_NONE) return err;
    out = Lumora::lerp(T, F, alongAxis(f, s.geometry.axisLength));
    fadeAtBandEdge(s, c, out);
    return PF_Err_NONE;
}

// Block b's colour at p, along the block's direction.
template <class Pixel, class Wrap>
[[gnu::always_inline]] inline PF_Err colourOfBlock(KernelScope<Pixel, Wrap>& s, PixelContext<Pixel> const& c,
                                                   TransitionBlock const& b, Color<float>& out) {
    Point const& d = b.inverse ? s.geometry.oppositeDirection : s.geometry.direction;
    return b.firstHalf ? stretchFirstHalf(s, c, b, d, out) : stretchSecondHalf(s, c, b, d, out);
}

bool covers(PF_LayerDef const* world, PF_LayerDef const* output) {
    return world != nullptr && world->data != nullptr && world->width >= output->width &&
           world->height >= output->height;
}

}  // namespace

// ---- geometry ----------------------------------------------------------------------

BandGeometry computeBandGeometry(PF_ANSICallbacks const& ansi, double direction, int width, int height,
                                 double center, double bandWidth) {
    BandGeometry g;
    double theta = ansi.fmod(direction, Lumora::TWO_PI);
    if (theta < 0) theta += Lumora::TWO_PI;
    double const s = ansi.sin(theta);
    double const c = ansi.cos(theta);
    g.direction = {s, -c};
    g.oppositeDirection = {-s, c};
    g.across = {c, s};

    double const W1 = width - 1.0;
    double const H1 = height - 1.0;
    if (theta < QUARTER) {
        g.axisStart = {0, H1};
        g.axisEnd = {W1, 0};
        g.acrossStart = {0, 0};
        g.acrossEnd = {W1, H1};
    } else if (theta < HALF) {
        g.axisStart = {0, 0};
        g.axisEnd = {W1, H1};
        g.acrossStart = {W1, 0};
        g.acrossEnd = {0, H1};
    } else if (theta < THREE_QUARTERS) {
        g.axisStart = {W1, 0};
        g.axisEnd = {0, H1};
        g.acrossStart = {W1, H1};
        g.acrossEnd = {0, 0};
    } else {
        g.axisStart = {W1, H1};
        g.axisEnd = {0, 0};
        g.acrossStart = {0, H1};
        g.acrossEnd = {W1, 0};
    }
    g.axisLength = ansi.fabs((g.axisEnd - g.axisStart).dot(g.direction));
    double const m = ansi.fabs((g.acrossEnd - g.acrossStart).dot(g.across)) * 0.5;
    g.bandCenter = g.acrossStart + (g.acrossEnd - g.acrossStart) * center;
    // Both forms give m + 0.5 at a width of 1, where the edge fade lies just
    // outside a frame centred in the band.
    g.halfWidth = bandWidth <= 1 ? (m + 1) * bandWidth - HALF_PIXEL : (bandWidth - 1) * m + (m + HALF_PIXEL);
    return g;
}

int blockCountOf(double halfWidth, double blockHeight) {
    if (!(halfWidth > 0) || !(blockHeight > 0)) return 0;
    double const span = 2 * halfWidth;
    int const whole = truncated(span / blockHeight);
    int const extra = std::fmod(span, blockHeight) > HALF_PIXEL ? 1 : 0;
    return whole < INT_MAX ? whole + extra : whole;
}

// ---- wrap ----------------------------------------------------------------------------

// Both wraps return a point inside the source as it is (what the remainder
// gives there) without computing the remainder.
namespace {

// fmod(x, period) for a period above 0: exact, so within a period below 0 it
// is x itself and within a period above the first it is x - period (exact
// there too), and fmod is only called beyond.
double remainderOf(double x, double period) {
    if (x > -period && x < period) return x;
    if (x >= period && x < 2 * period) return x - period;
    return std::fmod(x, period);
}

}  // namespace

double repeatWrap(double x, double w) {
    if (x >= 0 && x < w) return std::min(x, w - 1);
    double r = remainderOf(x, w);
    if (r < 0) r += w;
    return std::min(r, w - 1);
}

double mirrorWrap(double x, double w) {
    if (x >= 0 && x < w) return std::min(x, w - 1);
    double r = remainderOf(x, 2 * w);
    if (r < 0) r += 2 * w;
    if (r > w) r = 2 * w - r;
    return std::min(r, w - 1);
}

WrapFunction createWrapFunction(int wrap, int width, int height) {
    double const w = width;
    double const h = height;
    switch (wrap) {
        case Lumora::WRAP_EDGE: return ClampWrap{w, h};
        case Lumora::WRAP_REPEAT: return RepeatWrap{w, h};
        case Lumora::WRAP_MIRROR: return MirrorWrap{w, h};
        default: return NoWrap{};
    }
}

// ---- the filter -------------------------------------------------------------------------

StretchTransition::StretchTransition(PF_InData* in_data_, AEGP_SuiteHandler& suites_, Lumora::Bpc bpc_,
                                     PF_LayerDef* from, PF_LayerDef* output_,
                                     StretchTransitionParameters* parameters_)
    : Filter(in_data_, &suites_, bpc_, from, output_, parameters_), samplers_(suites_) {
    StretchTransitionParameters const& p = *parameters_;
    int const W = from != nullptr ? from->width : 0;
    int const H = from != nullptr ? from->height : 0;
    geometry = computeBandGeometry(in_data->utils->ansi, p.direction, W, H, p.center, p.width);
    if (p.wrap == Lumora::WRAP_EDGE) {
        fromWrap = Stretcher::genereateEdgeWrapFunction(geometry.oppositeDirection, W, H);
        toWrap = Stretcher::genereateEdgeWrapFunction(geometry.direction, W, H);
    } else {
        fromWrap = createWrapFunction(p.wrap, W, H);
        toWrap = createWrapFunction(p.wrap, W, H);
    }

    blockCount = blockCountOf(geometry.halfWidth, p.blockHeight);
    if (blockCount == 0) return;
    std::function<double(int)> const progress = createProgressFunction();
    blocks.assign(static_cast<std::size_t>(blockCount), TransitionBlock{});
    Lumora::XorShift128 orderGen(p.orderSeed);
    Lumora::XorShift128 directionGen(p.directionSeed);
    Point const& start = geometry.axisStart;
    Point const& end = geometry.axisEnd;
    for (int i = 0; i < blockCount; ++i) {
        TransitionBlock& b = blocks[static_cast<std::size_t>(i)];
        switch (p.directionMode) {
            case DIRECTION_MODE_INVERSE: b.inverse = true; break;
            case DIRECTION_MODE_ALTERNATE: b.inverse = i % 2 != 0; break;
            case DIRECTION_MODE_ALTERNATE_2: b.inverse = i % 2 == 0; break;
            case DIRECTION_MODE_RANDOM: b.inverse = directionGen.uniform() > 0.5; break;
            default: b.inverse = false; break;
        }
        double const r1 = orderGen.uniform();
        double const r2 = orderGen.uniform();
        double x = i + (r1 < 0.5 ? 1 : -1) * p.orderNoise * r2;
        x = x < 0 ? 0 : std::min<double>(blockCount - 1, x);
        double const Q = progress(truncated(x));
        b.firstHalf = Q < 0.5;
        if (b.firstHalf) {
            b.halfProgress = 2 * Q;
            b.fromPoint =
                b.inverse ? end + (start - end) * b.halfProgress : start + (end - start) * b.halfProgress;
            b.toPoint = b.inverse ? end : start;
        } else {
            b.halfProgress = 2 * (Q - 0.5);
            b.fromPoint = b.inverse ? start : end;
            b.toPoint =
                b.inverse ? end + (start - end) * b.halfProgress : start + (end - start) * b.halfProgress;
        }
    }
}

StretchTransition::~StretchTransition() = default;

std::function<double(int)> StretchTransition::createProgressFunction() const {
    StretchTransitionParameters const& p = *parameters;
    return Lumora::makeProgressFunction<int>(p.completion, p.delay, p.order, p.orderSeed, p.easingType,
                                             p.easingMode, blockCount);
}

int StretchTransition::filter8(Lumora::Rect<int> const& band, bool first) {
    return filter<PF_Pixel>(band, first);
}
int StretchTransition::filter16(Lumora::Rect<int> const& band, bool first) {
    return filter<PF_Pixel16>(band, first);
}
int StretchTransition::filter32(Lumora::Rect<int> const& band, bool first) {
    return filter<PF_PixelFloat>(band, first);
}

// The band's loop is made for the render's wrap: From and To are wrapped
// alike, but for the edge wrap, which moves each back along its own direction.
template <class Pixel>
int StretchTransition::filter(Lumora::Rect<int> const& band, bool first) {
    if (band.right <= band.left || band.bottom <= band.top) return PF_Err_NONE;
    // From and To are read at the output's pixels.
    if (!covers(input, output) || !covers(parameters->to, output)) return PF_Err_BAD_CALLBACK_PARAM;
    double const w = input->width;
    double const h = input->height;
    switch (parameters->wrap) {
        case Lumora::WRAP_EDGE:
            return filter<Pixel>(band, first, Stretcher::EdgeWrap(geometry.oppositeDirection, w - 1, h - 1),
                                 Stretcher::EdgeWrap(geometry.direction, w - 1, h - 1));
        case Lumora::WRAP_REPEAT: return filter<Pixel>(band, first, RepeatWrap{w, h}, RepeatWrap{w, h});
        case Lumora::WRAP_MIRROR: return filter<Pixel>(band, first, MirrorWrap{w, h}, MirrorWrap{w, h});
        default: return filter<Pixel>(band, first, NoWrap{}, NoWrap{});
    }
}

template <class Pixel, class Wrap>
int StretchTransition::filter(Lumora::Rect<int> const& band, bool first, Wrap const& fromWrapping,
                              Wrap const& toWrapping) {
    double const bh = parameters->blockHeight;
    double const hw = geometry.halfWidth;
    Point const& center = geometry.bandCenter;
    Point const& across = geometry.across;
    int const n = blockCount;
    KernelScope<Pixel, Wrap> scope{geometry,
                                   hw - HALF_PIXEL,
                                   hw + HALF_PIXEL,
                                   {in_data, samplers_, input, fromWrapping},
                                   {in_data, samplers_, parameters->to, toWrapping}};

    PF_Err failed = PF_Err_NONE;
    for (int y = band.top; y < band.bottom; ++y) {
        Pixel const* fromRow = Lumora::rowOf<Pixel>(input, y);
        Pixel const* toRow = Lumora::rowOf<Pixel>(parameters->to, y);
        Pixel* outRow = Lumora::rowOf<Pixel>(output, y);
        double const py = y;
        double const rowAcross = (py - center.y) * across.y;
        for (int x = band.left; x < band.right; ++x) {
            if (failed != PF_Err_NONE) {
                outRow[x] = Lumora::toPixel<Pixel>(TRANSPARENT_BLACK);
                continue;
            }
            if (n == 0) {
                // A band without width: From everywhere.
                outRow[x] = Lumora::toPixel<Pixel>(Lumora::toFloat(fromRow[x]));
                continue;
            }
            double const px = x;
            // p's position across the band from its centre line.
            double const across0 = (px - center.x) * across.x + rowAcross;
            PixelContext<Pixel> const c{{px, py}, std::fabs(across0), fromRow[x], toRow[x]};
            double const M = across0 + hw;
            int const j = std::clamp(truncated(M / bh), 0, n - 1);
            double const u = M - j * bh;
            double const U = u < 0 ? 0 : std::min(bh, u);

            Color<float> colour;
            PF_Err err = colourOfBlock(scope, c, blocks[static_cast<std::size_t>(j)], colour);
            if (err == PF_Err_NONE && U < HALF_PIXEL && j > 0) {
                Color<float> previous;
                err = colourOfBlock(scope, c, blocks[static_cast<std::size_t>(j - 1)], previous);
                colour = Lumora::lerp(colour, previous, static_cast<float>(HALF_PIXEL - U));
            } else if (err == PF_Err_NONE && U >= HALF_PIXEL && U > bh - HALF_PIXEL && j < n - 1) {
                Color<float> next;
                err = colourOfBlock(scope, c, blocks[static_cast<std::size_t>(j + 1)], next);
                colour = Lumora::lerp(next, colour, static_cast<float>((bh - U) + HALF_PIXEL));
            }
            if (err != PF_Err_NONE) {
                failed = err;
                colour = TRANSPARENT_BLACK;
            }
            outRow[x] = Lumora::toPixel<Pixel>(colour);
        }
        if (failed != PF_Err_NONE) return failed;
        if (first) {
            if (PF_Err const err = in_data->inter.abort(in_data->effect_ref)) return err;
        }
    }
    return PF_Err_NONE;
}

}  // namespace StretchTransitionEffect
