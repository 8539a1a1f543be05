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

// What every kernel call of a band reads: the filter's geometry and wraps,
// the host samplers and the sampling blocks of From and To.
struct KernelScope {
    PF_InData* in_data;
    Lumora::SubpixelSamplers const& samplers;
    BandGeometry const& geometry;
    WrapFunction const& fromWrap;
    WrapFunction const& toWrap;
    PF_SampPB fromSampling;
    PF_SampPB toSampling;
};

// One output pixel p against one block: p relative to the band's centre and
// to the block's sampling lines, and the From and To pixels at p.
struct PixelContext {
    KernelScope const* scope;
    double x;
    double y;
    Point fromBandCenter;  // p - bandCenter
    Point fromFromPoint;   // p - the block's fromPoint
    Point fromToPoint;     // p - the block's toPoint
    Color<float> from;
    Color<float> to;
};

template <class Pixel>
PF_Err sample(KernelScope const& s, PF_SampPB const& world, WrapFunction const& wrap, Point const& q,
              Color<float>& out) {
    Point const w = wrap(q);
    Pixel pixel{};
    PF_Err const err = s.samplers.sample<Pixel>(s.in_data, w.x, w.y, &world, &pixel);
    if (err == PF_Err_NONE) out = Lumora::toFloat(pixel);
    return err;
}

// Toward the From pixel where p lies within half a pixel of the band's edge:
// J x colour + (1 - J) x From, both premultiplied and divided back by the
// mixed alpha when it is above 0, so that a colour under alpha 0 never shows.
// Of two equal alphas (two opaque pixels among them) that is the straight mix,
// which is taken as it is; a J of 1 leaves the colour as it is.
void fadeAtBandEdge(PixelContext const& c, double a, Color<float>& colour) {
    double const hw = c.scope->geometry.halfWidth;
    if (!(a > hw - HALF_PIXEL)) return;
    float const J = static_cast<float>(hw + HALF_PIXEL - a);
    if (J == 1.0f) return;
    if (c.from.alpha == colour.alpha) {
        colour = Lumora::lerp(c.from, colour, J);
        return;
    }
    Color<float> mixed = Lumora::lerp(Lumora::premultiplied(c.from), Lumora::premultiplied(colour), J);
    if (mixed.alpha > 0.0f) {
        mixed.red /= mixed.alpha;
        mixed.green /= mixed.alpha;
        mixed.blue /= mixed.alpha;
    }
    colour = mixed;
}

// e / L, or 0 along an axis without length.
float alongAxis(double e, double L) { return L < NO_LENGTH ? 0.0f : static_cast<float>(e / L); }

template <class Pixel>
PF_Err stretchFirstHalf(PixelContext const& c, Point const& d, Color<float>& out) {
    KernelScope const& s = *c.scope;
    BandGeometry const& g = s.geometry;
    Point const p{c.x, c.y};
    double const a = std::fabs(c.fromBandCenter.dot(g.across));
    double const e = (-c.fromFromPoint).dot(d);
    if (a >= g.halfWidth + HALF_PIXEL || e < 0) {
        out = c.from;
        return PF_Err_NONE;
    }
    double const f = c.fromToPoint.dot(d);
    Color<float> F;
    Color<float> T;
    PF_Err err = sample<Pixel>(s, s.fromSampling, s.fromWrap, p + d * e, F);
    if (err == PF_Err_NONE) err = sample<Pixel>(s, s.toSampling, s.toWrap, p - d * f, T);
    if (err != PF_Err_NONE) return err;
    out = Lumora::lerp(F, T, alongAxis(e, g.axisLength));
    fadeAtBandEdge(c, a, out);
    return PF_Err_NONE;
}

template <class Pixel>
PF_Err stretchSecondHalf(PixelContext const& c, Point const& d, Color<float>& out) {
    KernelScope const& s = *c.scope;
    BandGeometry const& g = s.geometry;
    Point const p{c.x, c.y};
    double const a = std::fabs(c.fromBandCenter.dot(g.across));
    if (a >= g.halfWidth + HALF_PIXEL) {
        out = c.from;
        return PF_Err_NONE;
    }
    double const f = c.fromToPoint.dot(d);
    if (f < 0) {
        // Behind the reveal line: To.
        out = c.to;
        fadeAtBandEdge(c, a, out);
        return PF_Err_NONE;
    }
    double const e = (-c.fromFromPoint).dot(d);
    Color<float> F;
    Color<float> T;
    PF_Err err = sample<Pixel>(s, s.toSampling, s.toWrap, p - d * f, T);
    if (err == PF_Err_NONE) err = sample<Pixel>(s, s.fromSampling, s.fromWrap, p + d * e, F);
    if (err != PF_Err_NONE) return err;
    out = Lumora::lerp(T, F, alongAxis(f, g.axisLength));
    fadeAtBandEdge(c, a, out);
    return PF_Err_NONE;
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
double repeatWrap(double x, double w) {
    if (x >= 0 && x < w) return std::min(x, w - 1);
    double r = std::fmod(x, w);
    if (r < 0) r += w;
    return std::min(r, w - 1);
}

double mirrorWrap(double x, double w) {
    if (x >= 0 && x < w) return std::min(x, w - 1);
    double r = std::fmod(x, 2 * w);
    if (r < 0) r += 2 * w;
    if (r > w) r = 2 * w - r;
    return std::min(r, w - 1);
}

WrapFunction createWrapFunction(int wrap, int width, int height) {
    double const w = width;
    double const h = height;
    switch (wrap) {
        case Lumora::WRAP_EDGE:
            return [w, h](Point const& p) {
                return Point{std::clamp(p.x, 0.0, w - 1), std::clamp(p.y, 0.0, h - 1)};
            };
        case Lumora::WRAP_REPEAT:
            return [w, h](Point const& p) { return Point{repeatWrap(p.x, w), repeatWrap(p.y, h)}; };
        case Lumora::WRAP_MIRROR:
            return [w, h](Point const& p) { return Point{mirrorWrap(p.x, w), mirrorWrap(p.y, h)}; };
        default: return [](Point const& p) { return p; };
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

template <class Pixel>
int StretchTransition::filter(Lumora::Rect<int> const& band, bool first) {
    if (band.right <= band.left || band.bottom <= band.top) return PF_Err_NONE;
    // From and To are read at the output's pixels.
    if (!covers(input, output) || !covers(parameters->to, output)) return PF_Err_BAD_CALLBACK_PARAM;
    KernelScope scope{in_data, samplers_, geometry, fromWrap, toWrap, {}, {}};
    scope.fromSampling.src = input;
    scope.toSampling.src = parameters->to;
    double const bh = parameters->blockHeight;
    double const hw = geometry.halfWidth;
    Point const& center = geometry.bandCenter;
    Point const& across = geometry.across;
    int const n = blockCount;

    // Block b's colour at p.
    auto colourOf = [&](int b, PixelContext& c, Point const& p, Color<float>& out) {
        TransitionBlock const& block = blocks[static_cast<std::size_t>(b)];
        c.fromFromPoint = p - block.fromPoint;
        c.fromToPoint = p - block.toPoint;
        Point const d = block.inverse ? geometry.oppositeDirection : geometry.direction;
        return block.firstHalf ? stretchFirstHalf<Pixel>(c, d, out) : stretchSecondHalf<Pixel>(c, d, out);
    };

    PF_Err failed = PF_Err_NONE;
    for (int y = band.top; y < band.bottom; ++y) {
        Pixel const* fromRow = Lumora::rowOf<Pixel>(input, y);
        Pixel const* toRow = Lumora::rowOf<Pixel>(parameters->to, y);
        Pixel* outRow = Lumora::rowOf<Pixel>(output, y);
        for (int x = band.left; x < band.right; ++x) {
            if (failed != PF_Err_NONE) {
                outRow[x] = Lumora::toPixel<Pixel>(TRANSPARENT_BLACK);
                continue;
            }
            PixelContext c{&scope,
                           double(x),
                           double(y),
                           {},
                           {},
                           {},
                           Lumora::toFloat(fromRow[x]),
                           Lumora::toFloat(toRow[x])};
            if (n == 0) {
                // A band without width: From everywhere.
                outRow[x] = Lumora::toPixel<Pixel>(c.from);
                continue;
            }
            Point const p{c.x, c.y};
            c.fromBandCenter = p - center;
            double const M = (c.x - center.x) * across.x + (c.y - center.y) * across.y + hw;
            int const j = std::clamp(truncated(M / bh), 0, n - 1);
            double const u = M - j * bh;
            double const U = u < 0 ? 0 : std::min(bh, u);

            Color<float> colour;
            PF_Err err = colourOf(j, c, p, colour);
            if (err == PF_Err_NONE && U < HALF_PIXEL && j > 0) {
                Color<float> previous;
                err = colourOf(j - 1, c, p, previous);
                colour = Lumora::lerp(colour, previous, static_cast<float>(HALF_PIXEL - U));
            } else if (err == PF_Err_NONE && U >= HALF_PIXEL && U > bh - HALF_PIXEL && j < n - 1) {
                Color<float> next;
                err = colourOf(j + 1, c, p, next);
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
