// The linear fitting filter: the strip layout, the band loop, and the row
// kernel that finds, merges and paints the runs of one strip.
#include "LinearFitting.h"
#include "ChannelMatch.h"
#include "LumoraParams.h"

#include "lumora/colorsys/colorsys.h"
#include "lumora/utility/math.h"
#include "lumora/color/column_sample.h"
#include "lumora/world/pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

namespace Fitting {

using Lumora::truncated;

using Lumora::Color;

namespace {

// Seeds of the strips' start and direction hashes.
constexpr double HASH_STEP = 12.9898;
constexpr double HASH_SCALE = 78.233;
constexpr double HASH_GAIN = 43758.5453;
constexpr int START_SEED_OFFSET = 100;
// Below this alpha a map pixel counts as transparent.
constexpr double TRANSPARENT = 1e-6;
// Below this fraction "Span" shifts no boundary.
constexpr double NO_FRACTION = 1e-6;

double fract(double x) { return x - std::floor(x); }

// The exact ceiling of a / b for b > 0.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return a > 0 ? (a + b - 1) / b : -((-a) / b); }

// x mod w in 0..w - 1.
int wrap(std::int64_t x, int w) {
    std::int64_t const m = x % w;
    return static_cast<int>(m < 0 ? m + w : m);
}

bool transparent(Color<float> const& c) { return static_cast<double>(c.alpha) < TRANSPARENT; }

// What the kernel needs of one strip: its rows in the three worlds, their
// strides in pixels, its height and start column and the edge pixel.
template <class Pixel>
struct RowContext {
    Pixel const* input;
    std::ptrdiff_t inputStride;
    Pixel const* map;
    std::ptrdiff_t mapStride;
    Pixel* output;
    std::ptrdiff_t outputStride;
    int height;
    int startColumn;
    Pixel edge;
};

template <class Pixel>
std::ptrdiff_t strideOf(PF_LayerDef const* world) {
    return world->rowbytes / static_cast<std::ptrdiff_t>(sizeof(Pixel));
}

// The runs of one strip, kept by each filter call from strip to strip so
// that a strip allocates nothing once the first ones have grown them.
struct Runs {
    std::vector<FittingSegment> found;
    std::vector<FittingSegment> merged;
};

// One strip with the colour test `Test` (ChannelMatch.h), resolved once per
// render and made with `tolerance`.
template <class Pixel, bool REVERSE, class Test>
class RowKernel {
public:
    RowKernel(LinearFitting const& f, RowContext<Pixel> const& ctx, float tolerance, Runs& runs)
        : f_(f), ctx_(ctx), w_(f.width), tolerance_(tolerance), runs_(runs.found), merged_(runs.merged) {}

    void run() {
        runs_.clear();
        merged_.clear();
        findRuns();
        merge();
        shiftBoundaries();
        for (FittingSegment const& s : merged_) paint(s);
    }

private:
    int column(std::int64_t p) const {
        return REVERSE ? wrap(p - ctx_.startColumn, w_) : wrap(ctx_.startColumn + p, w_);
    }

    // The column one position further along the walk: positions one apart
    // are columns one apart around the strip.
    int step(int c) const {
        if constexpr (REVERSE) {
            return c == 0 ? w_ - 1 : c - 1;
        } else {
            return c == w_ - 1 ? 0 : c + 1;
        }
    }

    // The colour of column c of a world's strip by the sampling rule.
    Color<float> sample(Pixel const* rows, std::ptrdiff_t stride, int c) const {
        return Lumora::sampleColumn(rows, stride, c, ctx_.height, f_.sampling);
    }
    Color<float> mapIn(int c) const { return sample(ctx_.map, ctx_.mapStride, c); }
    Color<float> inputIn(int c) const { return sample(ctx_.input, ctx_.inputStride, c); }

    // Columns of the run that starts at position p, in column c.
    int grow(std::int64_t p, int c, Test const& test) const {
        int n = 0;
        for (;;) {
            Color<float> const m = mapIn(c);
            if (n >= f_.minimumLength && !test(m)) break;
            if (transparent(m)) break;
            ++n;
            if (n >= f_.maximumLengthPixels) break;
            if (REVERSE ? p - n < 0 : p + n >= w_) break;
            c = step(c);
        }
        return n;
    }

    void findRuns() {
        if constexpr (!REVERSE) {
            std::int64_t p = 0;
            while (p < w_) {
                int const c = column(p);
                Color<float> const m = mapIn(c);
                if (transparent(m)) {
                    ++p;
                    continue;
                }
                Color<float> const q = inputIn(c);
                int const n = std::min<std::int64_t>(grow(p, c, Test(tolerance_, m)), w_ - p);
                runs_.push_back({static_cast<int>(p), n, q});
                p += static_cast<std::int64_t>(n) + f_.horizontalGap;
            }
        } else {
            std::int64_t p = w_ - 1;
            while (p >= 0) {
                int const c = column(p);
                Color<float> const m = mapIn(c);
                if (transparent(m)) {
                    --p;
                    continue;
                }
                Color<float> const q = inputIn(c);
                int n = grow(p, c, Test(tolerance_, m));
                if (p - n < -1) n = static_cast<int>(p + 1);
                runs_.push_back({static_cast<int>(p), n, q});
                p -= static_cast<std::int64_t>(n) + f_.horizontalGap;
            }
        }
    }

    // "Span", whole part: runs grouped by mergeCount in walk order.
    void merge() {
        std::int64_t const count = static_cast<std::int64_t>(runs_.size());
        if (f_.mergeCount <= 1) {
            std::swap(merged_, runs_);
            return;
        }
        for (std::int64_t g = 0; g < count; g += std::min(f_.mergeCount, count - g)) {
            FittingSegment const& first = runs_[static_cast<std::size_t>(g)];
            FittingSegment const& last =
                runs_[static_cast<std::size_t>(g + std::min(f_.mergeCount, count - g) - 1)];
            int const length =
                REVERSE ? first.start - last.start + last.length : last.start + last.length - first.start;
            merged_.push_back({first.start, length, first.color});
        }
    }

    // "Span", fractional part: the first run of each pair takes over that
    // fraction of the stretch up to the end of the second.
    void shiftBoundaries() {
        double const fraction = f_.spanFraction;
        if (!(fraction > NO_FRACTION) || merged_.size() < 2) return;
        for (std::size_t j = 0; j + 1 < merged_.size(); j += 2) {
            FittingSegment& a = merged_[j];
            FittingSegment& b = merged_[j + 1];
            if constexpr (!REVERSE) {
                double const e0 = static_cast<double>(a.start) + a.length;
                double const e1 = static_cast<double>(b.start) + b.length;
                int const boundary = truncated(e0 + (e1 - e0) * fraction);
                if (boundary > b.start) {
                    b.start = boundary;
                    b.length = static_cast<int>(e1) - boundary;
                }
                a.length = boundary - a.start;
            } else {
                double const e0 = static_cast<double>(a.start) - a.length;
                double const e1 = static_cast<double>(b.start) - b.length;
                int const boundary = truncated(e0 - (e0 - e1) * fraction);
                if (boundary < b.start) {
                    b.start = boundary;
                    b.length = boundary - static_cast<int>(e1);
                }
                a.length = a.start - boundary;
            }
        }
    }

    // The edge pixel of a run whose fill pixel is `fill`.
    Pixel edgeOf(FittingSegment const& s, Pixel const& fill) const {
        // An edge mode the popup cannot hold paints edges in the fill colour.
        Pixel edge = fill;
        if (f_.edgeMode == EDGE_MODE_COLOR) {
            edge = ctx_.edge;
            edge.alpha = fill.alpha;
        } else if (f_.edgeMode == EDGE_MODE_HLS) {
            Color<float> hls = Lumora::Colorsys::rgbToHls(s.color);
            hls.red += f_.edgeHue;
            hls.green *= f_.edgeLightness;
            hls.blue *= f_.edgeSaturation;
            edge = Lumora::toPixel<Pixel>(Lumora::Colorsys::hlsToRgb<float>(hls));
        }
        return edge;
    }

    void paint(FittingSegment const& s) const {
        if (s.length <= 0) return;
        int const h = ctx_.height;
        int const t = f_.edgeThickness;
        int const first = column(s.start);
        Pixel fill = Lumora::toPixel<Pixel>(s.color);
        // Without edges only the fill colour shows: the edge colour is
        // needed when there are edges or when it takes the fill's place.
        if (t > 0 || f_.swapColors) {
            Pixel edge = edgeOf(s, fill);
            if (f_.swapColors) std::swap(edge, fill);
            // Positions 0..head - 1 and tail..length - 1 of the run are its
            // ends, every position of the first and last t rows.
            int const head = std::min(t, s.length);
            int const tail = std::max(head, s.length - t);
            for (int i = 0; i < h; ++i) {
                Pixel* const out = ctx_.output + i * ctx_.outputStride;
                if (i < t || h - i <= t) {
                    fillPositions(out, first, 0, s.length, edge);
                } else {
                    fillPositions(out, first, 0, head, edge);
                    fillPositions(out, first, head, tail, fill);
                    fillPositions(out, first, tail, s.length, edge);
                }
            }
        } else {
            for (int i = 0; i < h; ++i)
                fillPositions(ctx_.output + i * ctx_.outputStride, first, 0, s.length, fill);
        }
    }

    // Writes `pixel` at positions a..b - 1 of a run that starts in column
    // `first`: positions one apart are columns one apart around the strip,
    // so the columns form one span, or two where they pass the strip's edge
    // (a run is at most the strip's width long).
    void fillPositions(Pixel* row, int first, int a, int b, Pixel const& pixel) const {
        if (a >= b) return;
        // The lowest and highest column of the span before wrapping.
        int low = REVERSE ? first - (b - 1) : first + a;
        int high = REVERSE ? first - a : first + (b - 1);
        if (high < 0) {
            low += w_;
            high += w_;
        } else if (low >= w_) {
            low -= w_;
            high -= w_;
        }
        if (low < 0) {
            std::fill(row + low + w_, row + w_, pixel);
            std::fill(row, row + high + 1, pixel);
        } else if (high >= w_) {
            std::fill(row + low, row + w_, pixel);
            std::fill(row, row + high - w_ + 1, pixel);
        } else {
            std::fill(row + low, row + high + 1, pixel);
        }
    }

    LinearFitting const& f_;
    RowContext<Pixel> const& ctx_;
    int const w_;
    float const tolerance_;
    std::vector<FittingSegment>& runs_;
    std::vector<FittingSegment>& merged_;
};

}  // namespace

LinearFitting::LinearFitting(PF_InData* in_data_, AEGP_SuiteHandler& suites_, Lumora::Bpc bpc_,
                             PF_LayerDef* input_, PF_LayerDef* output_, LinearFittingParameters* parameters_)
    : FilterWithParameters(in_data_, &suites_, bpc_, input_, output_, parameters_) {
    LinearFittingParameters const& p = *parameters_;
    width = input_ != nullptr ? input_->width : 0;
    height = input_ != nullptr ? input_->height : 0;
    sampling = p.sampling;
    blockHeight = std::max(p.blockHeight, 1);
    verticalGap = std::max(p.verticalGap, 0);
    pitch = blockHeight + verticalGap;
    horizontalGap = std::max(p.horizontalGap, 0);
    minimumLength = std::max(p.minimumLength, 1);
    maximumLengthPixels = truncated(width * p.maximumLength + 0.5);
    edgeThickness = std::max(p.edgeThickness, 0);
    edgeMode = p.edgeMode;
    edgeHue = p.edgeHue;
    edgeLightness = p.edgeLightness;
    edgeSaturation = p.edgeSaturation;
    swapColors = p.swapColors;
    channelFactory = createChannelFunction(p);

    PF_ANSICallbacks const& ansi = in_data_->utils->ansi;
    // "Span" below 1 (or NaN) counts as 1.
    double const span = p.span >= 1.0 ? p.span : 1.0;
    double const k = ansi.floor(span - 1.0);
    spanFraction = (span - 1.0) - k;
    // 2^k, held below 2^62: no strip has that many runs.
    mergeCount = k < 62 ? (std::int64_t{1} << truncated(k)) : (std::int64_t{1} << 62);

    // No strips on a world without pixels.
    if (width <= 0 || height <= 0 || input_->data == nullptr) return;
    std::int64_t const P = pitch;
    std::int64_t const e = truncated(static_cast<double>(P) * p.offset + 0.5);
    std::int64_t const first = ceilDiv(e, P);
    std::int64_t y = e - P * first;
    std::int64_t f = -first;
    double const startHash =
        (static_cast<double>(static_cast<std::int64_t>(p.startSeed) + START_SEED_OFFSET) + 0.5) * HASH_SCALE;
    double const directionHash = (static_cast<double>(p.directionSeed) + 0.5) * HASH_SCALE;
    for (; y < height; y += P, ++f) {
        std::int64_t const top = std::max<std::int64_t>(y, 0);
        // A strip that starts above the frame shows its rows from row 0;
        // none shows more rows than the frame has below its top.
        std::int64_t const visible =
            std::min<std::int64_t>(y < 0 ? blockHeight + y : blockHeight, height - top);
        if (visible <= 0) continue;
        double const t = (static_cast<double>(f) + 0.5) * HASH_STEP;
        double const r = fract(std::sin(startHash + t) * HASH_GAIN);
        double a = ansi.fmod((2.0 * r - 1.0) * p.startNoise + p.start, 1.0);
        if (a < 0) a += 1.0;
        int const startColumn = std::clamp(truncated(width * a + 0.5), 0, width - 1);
        bool reverse = false;
        switch (p.directionMode) {
            case DIRECTION_MODE_INVERSE: reverse = true; break;
            case DIRECTION_MODE_ALTERNATE: reverse = f % 2 != 0; break;
            case DIRECTION_MODE_ALTERNATE_2: reverse = f % 2 == 0; break;
            case DIRECTION_MODE_RANDOM: reverse = fract(std::sin(directionHash + t) * HASH_GAIN) > 0.5; break;
            default: break;
        }
        rows.push_back({static_cast<int>(top), static_cast<int>(visible), startColumn, reverse});
    }
}

LinearFitting::~LinearFitting() = default;

int LinearFitting::filter(int i, int n) {
    if (n <= 0 || i < 0 || i >= n) return PF_Err_BAD_CALLBACK_PARAM;
    return Match::withChannel(parameters->channel, parameters->tolerance, [&](auto test, float tolerance) {
        using Test = typename decltype(test)::type;
        return Lumora::withPixelType(bpc, static_cast<int>(PF_Err_NONE), [&](auto pixel) {
            return filterDepth<typename decltype(pixel)::type, Test>(i, n, tolerance);
        });
    });
}

template <class Pixel, class Test>
int LinearFitting::filterDepth(int i, int n, float tolerance) {
    if (width <= 0 || input == nullptr || output == nullptr) return PF_Err_NONE;
    PF_LayerDef const* map = parameters->map != nullptr ? parameters->map : input;
    Pixel const edge = Lumora::toPixel<Pixel>(parameters->edgeColor);
    bool const first = i == 0;
    Runs runs;
    for (std::size_t r = static_cast<std::size_t>(i); r < rows.size(); r += static_cast<std::size_t>(n)) {
        FittingRow const& row = rows[r];
        RowContext<Pixel> const ctx{Lumora::rowOf<Pixel>(input, row.top),
                                    strideOf<Pixel>(input),
                                    Lumora::rowOf<Pixel>(map, row.top),
                                    strideOf<Pixel>(map),
                                    Lumora::rowOf<Pixel>(output, row.top),
                                    strideOf<Pixel>(output),
                                    row.height,
                                    row.startColumn,
                                    edge};
        if (row.reverse) {
            RowKernel<Pixel, true, Test>(*this, ctx, tolerance, runs).run();
        } else {
            RowKernel<Pixel, false, Test>(*this, ctx, tolerance, runs).run();
        }
        if (first) {
            if (PF_Err const err = in_data->inter.abort(in_data->effect_ref)) return err;
        }
    }
    return PF_Err_NONE;
}

}  // namespace Fitting
