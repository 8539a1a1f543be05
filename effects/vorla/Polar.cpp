#include "Polar.h"

#include "lumora/utility/math.h"
#include "lumora/world/pixels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace Filter {

using Lumora::Rect;
using Lumora::TWO_PI;
using Lumora::Vector2;

PolarParameters createPolarParameters(Rect<int> const& rect, Vector2<double> const& center, bool inward) {
    double const W = std::max(0, rect.right - rect.left);
    double const H = std::max(0, rect.bottom - rect.top);
    double const X = W - 1.0;
    double const Y = H - 1.0;
    Vector2<double> const TL{0, 0}, TR{X, 0}, BR{X, Y}, BL{0, Y};
    double const cx = center.x;
    double const cy = center.y;
    auto const d = [&](Vector2<double> const& P) {
        double const dx = P.x - cx;
        double const dy = P.y - cy;
        return std::sqrt(dx * dx + dy * dy);
    };
    auto const angle = [&](Vector2<double> const& P) { return std::atan2(P.y - cy, P.x - cx); };

    PolarParameters p;
    p.center = center;
    p.inward = inward;
    // One of the eight regions around the rectangle: radii from its nearest
    // point to its farthest corner, angles from the corner (or edge end) seen
    // first to the one seen last.
    auto const outside = [&](double minRadius, double maxRadius, Vector2<double> const& from,
                             Vector2<double> const& to) {
        p.minRadius = minRadius;
        p.maxRadius = maxRadius;
        p.startAngle = angle(from);
        p.endAngle = angle(to);
        if (p.endAngle < p.startAngle) p.endAngle += TWO_PI;
    };
    if (cy < 0) {
        if (cx < 0) outside(d(TL), d(BR), TR, BL);
        else if (cx > X) outside(d(TR), d(BL), BR, TL);
        else outside(-cy, std::max(d(BR), d(BL)), TR, TL);
    } else if (cy > Y) {
        if (cx < 0) outside(d(BL), d(TR), TL, BR);
        else if (cx > X) outside(d(BR), d(TL), BL, TR);
        else outside(cy - Y, std::max(d(TL), d(TR)), BL, BR);
    } else if (cx < 0) {
        outside(-cx, std::max(d(TR), d(BR)), TL, BL);
    } else if (cx > X) {
        outside(cx - X, std::max(d(TL), d(BL)), BR, TR);
    } else {
        // On the rectangle, its edges and corners included: the full turn.
        p.minRadius = 0;
        p.maxRadius = std::max({0.0, d(TL), d(TR), d(BR), d(BL)});
        p.startAngle = 0;
        p.endAngle = TWO_PI;
    }
    return p;
}

namespace {

// (int)(v + 0.5) of a v of at least 0, at most MAX_POLAR_SIDE.
int side(double v) { return static_cast<int>(std::min(v, double(MAX_POLAR_SIDE)) + 0.5); }

}  // namespace

PolarSize polarWorldSize(PolarParameters const& p, Rect<int> const& rect) {
    int const W = rect.right - rect.left;
    int const H = rect.bottom - rect.top;
    double const radii = p.maxRadius - p.minRadius;
    double const arc = (p.endAngle - p.startAngle) * p.maxRadius;
    if (W < 1 || H < 1 || !std::isfinite(radii) || !std::isfinite(arc)) return {};
    double const X = W - 1.0;
    double const Y = H - 1.0;
    double const diagonal = std::sqrt(X * X + Y * Y);
    // NaN and negative spans give nothing (the comparisons fail).
    double const boundedRadii = radii > 0 ? std::min(radii, diagonal) : 0.0;
    double const boundedArc = arc > 0 ? std::min(arc, TWO_PI * diagonal) : 0.0;
    PolarSize size{side(boundedRadii), side(boundedArc)};
    // Past MAX_POLAR_SIDE columns a column spans more than a pixel of radius.
    if (boundedRadii > MAX_POLAR_SIDE) size.columnsPerPixel = MAX_POLAR_SIDE / boundedRadii;
    return size;
}

RowInfoFunction sectorRows(PolarParameters const& p, int rows, std::int32_t start, std::int32_t end,
                           double directionDegrees, double centralAnglePercent, double softnessPercent,
                           double (*fmod)(double, double)) {
    constexpr double PERCENT = 0.01;
    // The sector's axis as an angle atan2(dy, dx), y down, in [0, 2 pi).
    double d = fmod(directionDegrees * Lumora::DEG_TO_RAD - Lumora::HALF_PI, TWO_PI);
    if (d < 0) d += TWO_PI;
    double const half = centralAnglePercent * PERCENT * 0.5 * TWO_PI;
    double const soft = static_cast<double>(static_cast<float>(softnessPercent * -PERCENT) + 1.0f) * half;
    double const startAngle = p.startAngle;
    double const span = p.endAngle - p.startAngle;
    return [start, end, d, half, soft, startAngle, span, rows, fmod](int y) {
        double theta = fmod(y * span / rows + startAngle, TWO_PI);
        if (theta < 0) theta += TWO_PI;
        // The angle between the row's ray and the axis, 0..pi.
        double g = std::fabs(d - theta);
        if (g > Lumora::PI) g = TWO_PI - g;
        double weight = g <= half ? 1.0 : 0.0;
        if (g <= half && g > soft) weight = 1.0 - (g - soft) / (half - soft);
        return RowInfo{start, end, static_cast<float>(weight)};
    };
}

Polar::Polar(PF_InData* in_data_, AEGP_SuiteHandler& suites_, Lumora::Bpc bpc_, PF_LayerDef* src,
             PF_LayerDef* dst, PolarParameters* params)
    : DepthFilter(in_data_, &suites_, bpc_, src, dst, params), sampler(in_data_, suites_, src) {
    splitByColumns = 0;
    center = params->center;
    radiusOrigin = params->inward ? params->maxRadius : params->minRadius;
    radiusSpan =
        params->inward ? params->minRadius - params->maxRadius : params->maxRadius - params->minRadius;
    angleOrigin = params->startAngle;
    angleSpan = params->endAngle - params->startAngle;
    // The radius of every column, the same along every ray.
    double const columns = dst->width;
    std::size_t const n = dst->width > 0 ? static_cast<std::size_t>(dst->width) : 0;
    radius.resize(n);
    for (std::size_t x = 0; x < n; ++x) radius[x] = static_cast<int>(x) * radiusSpan / columns + radiusOrigin;
}

namespace {

// The run [first, last) of columns in [left, right) where `holds` is true, for
// a test that changes at most once along the row (true up to a column and
// false after it, or the other way round).
template <class Test>
std::pair<int, int> runWhere(int left, int right, Test const& holds) {
    if (left >= right) return {left, left};
    bool const atLeft = holds(left);
    if (atLeft == holds(right - 1)) return atLeft ? std::pair{left, right} : std::pair{left, left};
    // holds(a) == atLeft, holds(b) != atLeft: the change lies in (a, b].
    int a = left;
    int b = right - 1;
    while (b - a > 1) {
        int const m = a + (b - a) / 2;
        (holds(m) == atLeft ? a : b) = m;
    }
    return atLeft ? std::pair{left, b} : std::pair{b, right};
}

}  // namespace

template <class Pixel>
PF_Err Polar::filter(Rect<int> const& band, bool) {
    // The band in groups of rows, each group in strips of columns and each
    // strip row by row: neighbouring rays read neighbouring layer pixels over
    // a short stretch of radius, which stay in the cache from one ray to the
    // next. Each row's direction is worked out once, before its group.
    constexpr int GROUP_ROWS = 32;
    constexpr int STRIP_COLUMNS = 64;
    struct Ray {
        Vector2<double> u;
        int first;  // the columns [first, last) whose point lies on the layer
        int last;
    };
    double const rows = output->height;
    PF_ANSICallbacks const& ansi = in_data->utils->ansi;
    bool const fits = sampler.onWorldFits();
    auto const point = [this](Vector2<double> const& u, int x) {
        double const r = radius[static_cast<std::size_t>(x)];
        return Vector2<double>{center.x + r * u.x, center.y + r * u.y};
    };
    for (int top = band.top; top < band.bottom; top += GROUP_ROWS) {
        int const bottom = std::min(band.bottom, top + GROUP_ROWS);
        Ray rays[GROUP_ROWS];
        for (int y = top; y < bottom; ++y) {
            double const theta = y * angleSpan / rows + angleOrigin;
            Vector2<double> const u{ansi.cos(theta), ansi.sin(theta)};
            // Along the row the radius moves one way, and with it each
            // coordinate, so each of the four bounds holds on one run of
            // columns, and the point is on the layer on the runs' common part.
            int first = band.left;
            int last = fits ? band.right : band.left;
            auto const narrow = [&](auto const& bound) {
                auto const [from, to] = runWhere(first, last, [&](int x) { return bound(point(u, x)); });
                first = from;
                last = std::max(from, to);
            };
            narrow([](Vector2<double> const& p) { return p.x >= 0; });
            narrow([&](Vector2<double> const& p) { return p.x <= sampler.lastColumn(); });
            narrow([](Vector2<double> const& p) { return p.y >= 0; });
            narrow([&](Vector2<double> const& p) { return p.y <= sampler.lastRow(); });
            rays[y - top] = {u, first, last};
        }
        for (int left = band.left; left < band.right; left += STRIP_COLUMNS) {
            int const right = std::min(band.right, left + STRIP_COLUMNS);
            for (int y = top; y < bottom; ++y) {
                Ray const& ray = rays[y - top];
                Stretcher::EdgeWrap const edge = sampler.edge(ray.u);
                Pixel* const row = Lumora::rowOf<Pixel>(output, y);
                for (int x = left; x < right; ++x) {
                    Vector2<double> const p = point(ray.u, x);
                    PF_Err const err = x >= ray.first && x < ray.last
                                           ? sampler.sampleOnWorld(p.x, p.y, row + x)
                                           : sampler.sampleAlong(p.x, p.y, edge, row + x);
                    if (err) return err;
                }
            }
        }
    }
    return PF_Err_NONE;
}

template PF_Err Polar::filter<PF_Pixel>(Rect<int> const&, bool);
template PF_Err Polar::filter<PF_Pixel16>(Rect<int> const&, bool);
template PF_Err Polar::filter<PF_PixelFloat>(Rect<int> const&, bool);

}  // namespace Filter
