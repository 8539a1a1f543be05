#include "Polar.h"

#include "lumora/sampling/fixed.h"
#include "lumora/utility/math.h"
#include "lumora/world/pixels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace Filter {

using Lumora::Rect;
using Lumora::TWO_PI;

namespace {

// Sampled area along the radius: 0.1 pixel (6554 in 16.16) each way.
constexpr PF_Fixed RADIUS_ALONG_RAY = 6554;
// The row radius stays within [0.1, 100] rows.
constexpr double MIN_ROW_RADIUS = 0.1;
constexpr double MAX_ROW_RADIUS = 100.0;
constexpr double FIXED_ONE = 65536.0;
// Columns of a destination strip (see filter).
constexpr int STRIP_COLUMNS = 64;

// v clamped to [0, last]; NaN gives 0.
double clampTo(double v, double last) {
    if (!(v > 0.0)) return 0.0;
    return v > last ? last : v;
}

// fmod(a, TWO_PI) of an atan2 angle moved up by a turn, a in [pi, 3 pi] (NaN
// passes through): a turn less from TWO_PI on, a difference of two doubles
// within a factor of two of each other and so exact, as fmod's result is.
double withinTurn(double a) { return a >= TWO_PI ? a - TWO_PI : a; }

}  // namespace

PolarBack::PolarBack(PF_InData* in_data_, AEGP_SuiteHandler& suites_, Lumora::Bpc bpc_, PF_LayerDef* src,
                     PF_LayerDef* dst, PolarParameters* params)
    : DepthFilter(in_data_, &suites_, bpc_, src, dst, params),
      area8_(suites_.Sampling8Suite1()->area_sample),
      area16_(suites_.Sampling16Suite1()->area_sample16),
      areaFloat_(suites_.SamplingFloatSuite1()->area_sample_float) {
    if (area8_ == nullptr || area16_ == nullptr || areaFloat_ == nullptr) {
        throw static_cast<int>(AEGP_SuiteHandler::MissingSuiteError);
    }
    splitByColumns = 0;
    center = params->center;
    radiusOrigin = params->inward ? params->maxRadius : params->minRadius;
    radiusSpan =
        params->inward ? params->minRadius - params->maxRadius : params->maxRadius - params->minRadius;
    maxRadius = params->maxRadius;
    startAngle = params->startAngle;
    endAngle = params->endAngle;
    angleSpan = endAngle - startAngle;
    std::size_t const columns = dst->width > 0 ? static_cast<std::size_t>(dst->width) : 0;
    dx.resize(columns);
    dxSquared.resize(columns);
    for (std::size_t x = 0; x < columns; ++x) {
        dx[x] = static_cast<double>(x) - center.x;
        dxSquared[x] = dx[x] * dx[x];
    }
}

PF_Fixed PolarBack::rowRadius(double r, double v) const {
    // One pixel at radius r spans about maxRadius / r rows.
    double q = r == 0.0 ? MAX_ROW_RADIUS : std::min((maxRadius / r - 1.0) * 0.5, MAX_ROW_RADIUS);
    // Never past the first or the last row.
    double const lastRow = input->height - 1.0;
    q = std::min({q, v, lastRow - v});
    if (!(q > MIN_ROW_RADIUS)) q = MIN_ROW_RADIUS;
    return static_cast<PF_Fixed>(q * FIXED_ONE + 0.5);
}

template <class Pixel>
PF_Err PolarBack::filter(Rect<int> const& band, bool) {
    PF_SampPB params;
    std::memset(&params, 0, sizeof(params));
    params.src = input;
    params.x_radius = RADIUS_ALONG_RAY;
    double const columns = input->width;
    double const rows = input->height;
    double const lastColumn = columns - 1.0;
    double const lastRow = rows - 1.0;
    PF_ProgPtr const ref = in_data->effect_ref;
    // The band in strips of columns, each strip row by row: the pixels of a
    // few neighbouring rows of a strip read nearby polar rows, which stay in
    // the cache from one row to the next.
    for (int left = band.left; left < band.right; left += STRIP_COLUMNS) {
        int const right = std::min(band.right, left + STRIP_COLUMNS);
        for (int y = band.top; y < band.bottom; ++y) {
            double const dy = y - center.y;
            double const dySquared = dy * dy;
            Pixel* const row = Lumora::rowOf<Pixel>(output, y);
            for (int x = left; x < right; ++x) {
                std::size_t const i = static_cast<std::size_t>(x);
                double const r = std::sqrt(dxSquared[i] + dySquared);
                double theta = withinTurn(std::atan2(dy, dx[i]) + TWO_PI);
                if (theta < startAngle) theta += TWO_PI;
                else if (theta > endAngle) theta -= TWO_PI;
                double const u = clampTo((r - radiusOrigin) * columns / radiusSpan, lastColumn);
                double const v = clampTo((theta - startAngle) * rows / angleSpan, lastRow);
                params.y_radius = rowRadius(r, v);
                PF_Fixed const fu = Lumora::toSampleFixed(u);
                PF_Fixed const fv = Lumora::toSampleFixed(v);
                PF_Err err;
                if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
                    err = area8_(ref, fu, fv, &params, row + x);
                } else if constexpr (std::is_same_v<Pixel, PF_Pixel16>) {
                    err = area16_(ref, fu, fv, &params, row + x);
                } else {
                    err = areaFloat_(ref, fu, fv, &params, row + x);
                }
                if (err != PF_Err_NONE) return err;
            }
        }
    }
    return PF_Err_NONE;
}

template PF_Err PolarBack::filter<PF_Pixel>(Rect<int> const&, bool);
template PF_Err PolarBack::filter<PF_Pixel16>(Rect<int> const&, bool);
template PF_Err PolarBack::filter<PF_PixelFloat>(Rect<int> const&, bool);

}  // namespace Filter
