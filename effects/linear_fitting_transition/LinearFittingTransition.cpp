// The linear fitting transition filter: the blocks' progress, phase, start
// and direction, the block loop, and the two walks that find and paint the
// runs of one block.
#include "LinearFittingTransition.h"
#include "ChannelMatch.h"
#include "LumoraParams.h"

#include "lumora/easing/easing.h"
#include "lumora/random/xorshift.h"
#include "lumora/utility/math.h"
#include "lumora/color/column_sample.h"
#include "lumora/world/pixels.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FittingTransition {

using Lumora::Color;
using Lumora::truncated;

namespace {

// What a walk needs of one block: its rows in the four worlds (the reference
// is From in the block's first half, To in its second) with their strides in
// pixels, its phase (the tolerance of the colour tests), longest run and
// start column.
template <class Pixel>
struct BlockContext {
    bool forward;
    float phase;
    int rows;
    int length;
    int start;
    Pixel const* from;
    std::ptrdiff_t fromStride;
    Pixel const* to;
    std::ptrdiff_t toStride;
    Pixel const* reference;
    std::ptrdiff_t referenceStride;
    Pixel* output;
    std::ptrdiff_t outputStride;
};

template <class Pixel>
std::ptrdiff_t strideOf(PF_LayerDef const* world) {
    return world->rowbytes / static_cast<std::ptrdiff_t>(sizeof(Pixel));
}

// x mod w in 0..w - 1.
int wrap(std::int64_t x, int w) {
    std::int64_t const m = x % w;
    return static_cast<int>(m < 0 ? m + w : m);
}

bool knownChannel(int channel) { return channel >= CHANNEL_RGB && channel <= CHANNEL_SATURATION; }

enum class Walk { RIGHTWARD, LEFTWARD };

// One walk over a block with the run test `Test` (ChannelMatch.h), resolved
// once per render. Positions along the walk are k = 0..width - 1; the column
// of a position is stepped along with it instead of wrapped per pixel.
template <class Pixel, Walk WALK, class Test>
class BlockKernel {
public:
    BlockKernel(LinearFittingTransition const& f, BlockContext<Pixel> const& ctx) : f_(f), ctx_(ctx) {}

    void run() const {
        int const w = f_.width;
        int k = 0;
        int c = column(0);
        while (k < w) {
            Color<float> const q = sample(ctx_.reference, ctx_.referenceStride, c);
            Test const test(q);
            int j = 1;
            // The column of position k + j.
            int next = step(c);
            // The length limit is checked only after a column has joined: a
            // limit of 0 or 1 still lets two columns make a run.
            while (k + j < w) {
                if (!test(sample(ctx_.reference, ctx_.referenceStride, next), ctx_.phase)) break;
                ++j;
                next = step(next);
                if (j >= ctx_.length) break;
            }
            if (j == 1) {
                copyColumn(c);
            } else {
                paint(k, c, j, q);
            }
            k += j;
            c = next;
        }
    }

private:
    int column(int k) const {
        if constexpr (WALK == Walk::RIGHTWARD) {
            return wrap(static_cast<std::int64_t>(ctx_.start) + k, f_.width);
        } else {
            return wrap(static_cast<std::int64_t>(ctx_.start) - 1 - k, f_.width);
        }
    }

    // The column one position further along the walk.
    int step(int c) const {
        if constexpr (WALK == Walk::RIGHTWARD) {
            return c == f_.width - 1 ? 0 : c + 1;
        } else {
            return c == 0 ? f_.width - 1 : c - 1;
        }
    }

    // The colour of column c of a world's block by the sampling rule.
    Color<float> sample(Pixel const* rows, std::ptrdiff_t stride, int c) const {
        return Lumora::sampleColumn(rows, stride, c, ctx_.rows, f_.sampling);
    }

    void copyColumn(int c) const {
        for (int r = 0; r < ctx_.rows; ++r) {
            ctx_.output[r * ctx_.outputStride + c] = ctx_.reference[r * ctx_.referenceStride + c];
        }
    }

    // Positions k..k + j - 1 of the walk, from column `first` on, in one
    // colour: the run's first colour blended toward the mix of From at one
    // end and To at the other, the more the longer the run is against the
    // transition length.
    void paint(int k, int first, int j, Color<float> const& q) const {
        int const last = column(k + j - 1);
        Color<float> const F = sample(ctx_.from, ctx_.fromStride, ctx_.forward ? first : last);
        Color<float> const T = sample(ctx_.to, ctx_.toStride, ctx_.forward ? last : first);
        Color<float> const ends = Lumora::lerp(F, T, f_.midColor);
        float t = 1.0f;
        if (f_.transitionPixels > 0.0f)
            t = std::clamp(static_cast<float>(j) / f_.transitionPixels, 0.0f, 1.0f);
        Pixel const p = Lumora::toPixel<Pixel>(Lumora::lerp(q, ends, t));
        // The run covers the columns between `first` and `last` in the walk's
        // direction, possibly around the edge: row by row, the stretch from
        // the lower column up to the edge and from the other edge on.
        int const low = WALK == Walk::RIGHTWARD ? first : last;
        int const high = WALK == Walk::RIGHTWARD ? last : first;
        for (int r = 0; r < ctx_.rows; ++r) {
            Pixel* const row = ctx_.output + r * ctx_.outputStride;
            if (low <= high) {
                std::fill(row + low, row + high + 1, p);
            } else {
                std::fill(row + low, row + f_.width, p);
                std::fill(row, row + high + 1, p);
            }
        }
    }

    LinearFittingTransition const& f_;
    BlockContext<Pixel> const& ctx_;
};

// A block at phase 0 (not started, or done) is its reference: no column can
// join a run at tolerance 0.
template <class Pixel>
void copyBlock(int width, BlockContext<Pixel> const& ctx) {
    for (int r = 0; r < ctx.rows; ++r) {
        std::memcpy(ctx.output + r * ctx.outputStride, ctx.reference + r * ctx.referenceStride,
                    static_cast<std::size_t>(width) * sizeof(Pixel));
    }
}

bool holds(PF_LayerDef const* world, int width, int height) {
    return world != nullptr && world->data != nullptr && world->width >= width && world->height >= height;
}

}  // namespace

LinearFittingTransition::LinearFittingTransition(PF_InData* in_data_, AEGP_SuiteHandler& suites_,
                                                 Lumora::Bpc bpc_, PF_LayerDef* from, PF_LayerDef* output_,
                                                 LinearFittingTransitionParameters* parameters_)
    : FilterWithParameters(in_data_, &suites_, bpc_, from, output_, parameters_) {
    LinearFittingTransitionParameters const& p = *parameters_;
    bool const pixels = from != nullptr && from->data != nullptr;
    width = pixels ? std::max(0, static_cast<int>(from->width)) : 0;
    height = pixels ? std::max(0, static_cast<int>(from->height)) : 0;
    blockHeight = std::max(p.blockHeight, 1);
    sampling = p.sampling;
    midColor = static_cast<float>(p.midColor);
    transitionPixels = static_cast<float>(width * p.transitionLength);
    channelFactory = createChannelFunction(p);

    blockCount = height / blockHeight + (height % blockHeight > 0 ? 1 : 0);
    if (blockCount == 0) return;
    std::function<double(double)> const progress = createProgressFunction(blockCount);
    blocks.assign(static_cast<std::size_t>(blockCount), BlockState{});

    PF_ANSICallbacks const& ansi = in_data->utils->ansi;
    Lumora::XorShift128 orderGen(p.orderSeed);
    Lumora::XorShift128 startGen(p.startSeed);
    Lumora::XorShift128 directionGen(p.directionSeed);
    for (int i = 0; i < blockCount; ++i) {
        BlockState& block = blocks[static_cast<std::size_t>(i)];
        double const r1 = orderGen.uniform();
        double const r2 = orderGen.uniform();
        double x = i + (r1 < 0.5 ? 1 : -1) * p.orderNoise * r2;
        x = x < 0 ? 0 : std::min<double>(blockCount - 1, x);
        double const D = progress(x);
        block.forward = D < 0.5;
        block.phase = block.forward ? 2 * D : 2 - 2 * D;
        block.length = p.limitMaximumLength ? truncated(width * block.phase + 0.5) : width;

        double const r = startGen.uniform();
        double a = ansi.fmod((2 * r - 1) * p.startNoise + p.start, 1.0);
        if (a < 0) a += 1;
        block.start = width > 0 ? std::clamp(truncated(width * a + 0.5), 0, width - 1) : 0;

        switch (p.directionMode) {
            case DIRECTION_MODE_INVERSE: block.reverse = true; break;
            case DIRECTION_MODE_ALTERNATE: block.reverse = i % 2 != 0; break;
            case DIRECTION_MODE_ALTERNATE_2: block.reverse = i % 2 == 0; break;
            case DIRECTION_MODE_RANDOM: block.reverse = directionGen.uniform() > 0.5; break;
            default: block.reverse = false; break;
        }
    }
}

LinearFittingTransition::~LinearFittingTransition() = default;

std::function<double(double)> LinearFittingTransition::createProgressFunction(int count) const {
    LinearFittingTransitionParameters const& p = *parameters;
    return Lumora::makeProgressFunction<double>(p.completion, p.delay, p.order, p.orderSeed, p.easingType,
                                                p.easingMode, count);
}

int LinearFittingTransition::filter(int i, int n) {
    if (n <= 0 || i < 0 || i >= n) return PF_Err_BAD_CALLBACK_PARAM;
    if (blockCount == 0 || width == 0) return PF_Err_NONE;
    // The walks address To and the output with From's size.
    if (!holds(parameters->to, width, height) || !holds(output, width, height))
        return PF_Err_BAD_CALLBACK_PARAM;
    bool const first = i == 0;
    return Match::withChannel(parameters->channel, [&](auto test) {
        using Test = typename decltype(test)::type;
        return Lumora::withPixelType(bpc, static_cast<int>(PF_Err_NONE), [&](auto pixel) {
            return filterBlocks<typename decltype(pixel)::type, Test>(i, n, first);
        });
    });
}

template <class Pixel, class Test>
int LinearFittingTransition::filterBlocks(int i, int n, bool first) {
    PF_LayerDef const* to = parameters->to;
    bool const copies = knownChannel(parameters->channel);
    for (std::int64_t b = i;; b += n) {
        std::int64_t const top = b * blockHeight;
        int const rows = static_cast<int>(std::min<std::int64_t>(blockHeight, height - top));
        if (rows <= 0) break;
        BlockState const& rec = blocks[static_cast<std::size_t>(std::min<std::int64_t>(b, blockCount - 1))];
        int const y = static_cast<int>(top);
        PF_LayerDef const* reference = rec.forward ? input : to;
        BlockContext<Pixel> const ctx{rec.forward,
                                      static_cast<float>(rec.phase),
                                      rows,
                                      rec.length,
                                      rec.start,
                                      Lumora::rowOf<Pixel>(input, y),
                                      strideOf<Pixel>(input),
                                      Lumora::rowOf<Pixel>(to, y),
                                      strideOf<Pixel>(to),
                                      Lumora::rowOf<Pixel>(reference, y),
                                      strideOf<Pixel>(reference),
                                      Lumora::rowOf<Pixel>(output, y),
                                      strideOf<Pixel>(output)};
        if (copies && !(ctx.phase > 0.0f)) {
            copyBlock(width, ctx);
        } else if (rec.forward ? rec.reverse : !rec.reverse) {
            // The second half walks the other way from the first.
            BlockKernel<Pixel, Walk::LEFTWARD, Test>(*this, ctx).run();
        } else {
            BlockKernel<Pixel, Walk::RIGHTWARD, Test>(*this, ctx).run();
        }
        if (first) {
            if (PF_Err const err = in_data->inter.abort(in_data->effect_ref)) return err;
        }
    }
    return PF_Err_NONE;
}

}  // namespace FittingTransition
