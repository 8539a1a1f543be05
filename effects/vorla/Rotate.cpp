#include "vorla/Rotate.h"

#include "lumora/sampling/fixed.h"
#include "lumora/utility/iterate_generic.h"
#include "lumora/utility/math.h"
#include "lumora/world/pixels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace Filter {

namespace {

// Row-major 3 x 3 product in single precision, A first.
void product(float const* a, float const* b, float* out) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
        }
    }
}

// The nearest value in [0, max]; NaN goes to 0 like anything below.
inline double clampTo(double v, double max) {
    if (!(v > 0.0)) return 0.0;
    return v > max ? max : v;
}

// Largest bound whose 16.16 form fits: up to it a clamped coordinate needs
// neither the sign nor the range test of the general conversion.
constexpr double LARGEST_PLAIN_BOUND = 32767.0;

// Whether a bound lets coordinates take the plain step below.
inline bool plainBound(double max) { return max >= 0.0 && max <= LARGEST_PLAIN_BOUND; }

// A source point (x, y) as one pair of lanes, and its 16.16 position.
using PointPair = double __attribute__((vector_size(16)));
using FixedPair = PF_Fixed __attribute__((vector_size(8)));

// The 16.16 position of a point in a source whose bounds are both plain:
// clampTo as two selections (with max >= 0 a value at or below 0 still gives
// 0), then Lumora::toSampleFixed of a positive (or +0) value in range, which
// adds a half and needs no range test. Both coordinates go through the same
// operations side by side.
struct PlainPoint {
    PointPair max;
    FixedPair operator()(PointPair p) const {
        PointPair const zero{0.0, 0.0};
        PointPair const low = p > zero ? p : zero;
        PointPair const clamped = low > max ? max : low;
        return __builtin_convertvector(clamped * 65536.0 + 0.5, FixedPair);
    }
};

// The same for any bounds, a coordinate at a time.
struct GeneralPoint {
    double xmax, ymax;
    FixedPair operator()(PointPair p) const {
        return FixedPair{Lumora::toSampleFixed(clampTo(p[0], xmax)),
                         Lumora::toSampleFixed(clampTo(p[1], ymax))};
    }
};

// The band is taken in tiles of TILE_ROWS x TILE_COLUMNS, each tile row by
// row. Away from right angles an output row runs across many source rows, so
// along a whole output row nearly every pixel reads a new cache line (and
// soon a new page); a tile keeps what it reads of the source in the nearest
// cache. Every pixel still takes one sample, at the same position.
constexpr int TILE_ROWS = 32;
constexpr int TILE_COLUMNS = 128;

// Samples every pixel of `band` through `sample` at the point `point` makes
// of the column's offset plus the row's start; 0 or the first sampling error,
// after which no further sample is taken.
template <class Pixel, class Point, class Sample>
PF_Err sampleTiles(Lumora::Rect<int> const& band, float const* matrix, Lumora::Vector2<double> const* offsets,
                   Point point, Sample sample, PF_ProgPtr ref, PF_SampPB const* pb, PF_LayerDef* output) {
    PointPair rowStarts[TILE_ROWS];
    for (int top = band.top; top < band.bottom; top += TILE_ROWS) {
        int const rows = std::min(TILE_ROWS, band.bottom - top);
        for (int i = 0; i < rows; ++i) {
            float const fy = static_cast<float>(top + i);
            rowStarts[i] = PointPair{static_cast<double>(matrix[6] + fy * matrix[3]),
                                     static_cast<double>(matrix[7] + fy * matrix[4])};
        }
        for (int tileLeft = band.left; tileLeft < band.right; tileLeft += TILE_COLUMNS) {
            int const tileRight = std::min(tileLeft + TILE_COLUMNS, band.right);
            for (int i = 0; i < rows; ++i) {
                PointPair const rowStart = rowStarts[i];
                Pixel* const row = Lumora::rowOf<Pixel>(output, top + i);
                for (int x = tileLeft; x < tileRight; ++x) {
                    Lumora::Vector2<double> const& o = offsets[static_cast<std::size_t>(x)];
                    FixedPair const s = point(PointPair{o.x, o.y} + rowStart);
                    if (PF_Err const err = sample(ref, s[0], s[1], pb, row + x)) return err;
                }
            }
        }
    }
    return PF_Err_NONE;
}

}  // namespace

Rotate::Rotate(PF_InData* in_data_, AEGP_SuiteHandler& suites_, Lumora::Bpc bpc_, PF_LayerDef* src,
               PF_LayerDef* dst, RotateParameters* params)
    : Lumora::Filter::Filter<RotateParameters>(in_data_, &suites_, bpc_, src, dst, params),
      sample8_(suites_.Sampling8Suite1()->subpixel_sample),
      sample16_(suites_.Sampling16Suite1()->subpixel_sample16),
      sampleFloat_(suites_.SamplingFloatSuite1()->subpixel_sample_float) {
    if (sample8_ == nullptr || sample16_ == nullptr || sampleFloat_ == nullptr) {
        throw static_cast<int>(AEGP_SuiteHandler::MissingSuiteError);
    }
    float const sw = static_cast<float>(src->width);
    float const sh = static_cast<float>(src->height);
    float const dw = static_cast<float>(dst->width);
    float const dh = static_cast<float>(dst->height);
    float const a = static_cast<float>(params->angle);
    float const c = std::cos(a);
    float const s = std::sin(a);

    float const toCentre[9] = {1, 0, 0, 0, 1, 0, -(dw - 1.0f) / 2.0f, -(dh - 1.0f) / 2.0f, 1};
    float const turn[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    float const fromCentre[9] = {1, 0, 0, 0, 1, 0, (sw - 1.0f) / 2.0f, (sh - 1.0f) / 2.0f, 1};
    float turned[9];
    product(toCentre, turn, turned);
    product(turned, fromCentre, matrix);

    std::size_t const columns = dst->width > 0 ? static_cast<std::size_t>(dst->width) : 0;
    columnOffsets.resize(columns);
    for (std::size_t x = 0; x < columns; ++x) {
        float const fx = static_cast<float>(x);
        columnOffsets[x] = {static_cast<double>(fx * matrix[0]), static_cast<double>(fx * matrix[1])};
    }
}

Rotate::~Rotate() = default;

template <class Pixel, class Sample>
PF_Err Rotate::run(Lumora::Rect<int> const& band, Sample sample) const {
    PF_SampPB pb;
    std::memset(&pb, 0, sizeof(pb));
    pb.src = input;
    double const xmax = static_cast<double>(static_cast<float>(input->width) - 1.0f);
    double const ymax = static_cast<double>(static_cast<float>(input->height) - 1.0f);
    PF_ProgPtr const ref = in_data->effect_ref;
    Lumora::Vector2<double> const* const offsets = columnOffsets.data();
    if (plainBound(xmax) && plainBound(ymax)) {
        return sampleTiles<Pixel>(band, matrix, offsets, PlainPoint{PointPair{xmax, ymax}}, sample, ref, &pb,
                                  output);
    }
    return sampleTiles<Pixel>(band, matrix, offsets, GeneralPoint{xmax, ymax}, sample, ref, &pb, output);
}

PF_Err Rotate::filter8(Lumora::Rect<int> const& band, bool) { return run<PF_Pixel>(band, sample8_); }
PF_Err Rotate::filter16(Lumora::Rect<int> const& band, bool) { return run<PF_Pixel16>(band, sample16_); }
PF_Err Rotate::filter32(Lumora::Rect<int> const& band, bool) {
    return run<PF_PixelFloat>(band, sampleFloat_);
}

double directionRadians(PF_InData* in_data, double degrees) {
    double d = in_data->utils->ansi.fmod(degrees * Lumora::DEG_TO_RAD, Lumora::TWO_PI);
    if (d < 0) d += Lumora::TWO_PI;
    return d;
}

bool alongRows(double radians) {
    constexpr double LOW = 1.5706963267948966;
    constexpr double HIGH = 1.5708963267948965;
    return radians > LOW && radians < HIGH;
}

TurnedSize turnedSize(PF_InData* in_data, double w, double h, double angle) {
    PF_ANSICallbacks const& ansi = in_data->utils->ansi;
    double const c = ansi.fabs(ansi.cos(angle));
    double const n = ansi.fabs(ansi.sin(angle));
    return {Lumora::truncated(w * c + h * n + 0.5), Lumora::truncated(w * n + h * c + 0.5)};
}

Lumora::Matrix3 backTransform(double iw, double ih, double rw, double rh, double angle) {
    using Lumora::Matrix3;
    return Matrix3::identity() * Matrix3::translation(-iw / 2, -ih / 2) * Matrix3::rotation(-angle) *
           Matrix3::translation(rw / 2.0, rh / 2.0);
}

PF_Err rotateWorld(PF_InData* in_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc, PF_LayerDef* src,
                   PF_LayerDef* dst, double angle) {
    RotateParameters rotation{angle};
    Rotate rotate(in_data, suites, bpc, src, dst, &rotation);
    return Lumora::iterate(in_data, suites, rotate);
}

namespace {

A_u_char opacity8(double o) { return static_cast<A_u_char>(std::clamp(255.0 * o + 0.5, 0.0, 255.0)); }
A_u_short opacity16(double o) { return static_cast<A_u_short>(std::clamp(32768.0 * o + 0.5, 0.0, 32768.0)); }

}  // namespace

PF_Err transformBack(PF_InData* in_data, AEGP_SuiteHandler& suites, PF_LayerDef* turned,
                     Lumora::Matrix3 const& back, PF_TransferMode xfer, double opacity, PF_LayerDef* output) {
    PF_CompositeMode mode{};
    mode.xfer = xfer;
    mode.rand_seed = 0;
    mode.opacity = opacity8(opacity);
    mode.rgb_only = 0;
    mode.opacitySu = opacity16(opacity);
    PF_FloatMatrix const matrix = back.toFloatMatrix();
    PF_Rect const dest{0, 0, output->width, output->height};
    return suites.WorldTransformSuite1()->transform_world(in_data->effect_ref, in_data->quality,
                                                          PF_MF_Alpha_STRAIGHT, PF_Field_FRAME, turned, &mode,
                                                          nullptr, &matrix, 1, false, &dest, output);
}

}  // namespace Filter
