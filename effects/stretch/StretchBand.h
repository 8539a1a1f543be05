// What every stretcher, linear or radial, does around its own geometry and
// types: the row loop of one band, sampling within a row after a host error,
// how a finished pixel is written over the source, and the abort poll.
#pragma once

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "lumora/color/color.h"
#include "lumora/vector/vector.h"
#include "lumora/world/pixels.h"

#include <algorithm>

namespace Stretcher {

// Sampling within one row: once a host call fails, no further call is made in
// the row and later pixels reuse the pixel last sampled (transparent black
// when the row's first call failed).
template <class Pixel>
class RowSampler {
public:
    // The sampler's colour at `at`; `ray` is what the sampler takes besides
    // the point (the radial sampler: the ray's direction).
    template <class Sampler, class... Ray>
    [[gnu::always_inline]] Lumora::Color<float> operator()(Sampler const& s,
                                                           Lumora::Vector2<double> const& at,
                                                           Ray const&... ray) {
        if (err == PF_Err_NONE) err = s.sample(at.x, at.y, ray..., &last);
        return Lumora::toFloat(last);
    }
    PF_Err err = PF_Err_NONE;

private:
    Pixel last{};
};

// g*C + (1-g)*D on every channel, no premultiplication.
inline Lumora::Color<float> blendChannels(float g, Lumora::Color<float> const& c,
                                          Lumora::Color<float> const& d) {
    return Lumora::lerp(d, c, g);
}

// A finished colour C with coverage k written over the source pixel I: with
// a separate composite C with its alpha times k; else C itself when k is
// exactly 1, otherwise k*C + (1-k)*I mixed premultiplied and divided back by
// the mixed alpha. Alpha is clamped to 0..1 on the way out.
template <class Pixel>
[[gnu::always_inline]] inline Pixel writeStretched(Lumora::Color<float> c, float k, bool separateComposite,
                                                   Pixel const& source) {
    if (separateComposite) {
        c.alpha *= k;
        return Lumora::toPixel<Pixel>(c);
    }
    if (k == 1.0f) return Lumora::toPixel<Pixel>(c);
    Lumora::Color<float> const ip = Lumora::premultiplied(Lumora::toFloat(source));
    Lumora::Color<float> const cp = Lumora::premultiplied(c);
    float const h = 1.0f - k;
    Lumora::Color<float> res{k * cp.alpha + h * ip.alpha, k * cp.red + h * ip.red,
                             k * cp.green + h * ip.green, k * cp.blue + h * ip.blue};
    if (res.alpha > 0.0f) {
        res.red /= res.alpha;
        res.green /= res.alpha;
        res.blue /= res.alpha;
    }
    return Lumora::toPixel<Pixel>(res);
}

// The columns [first, last) of a row where a stretcher's region may lie;
// every pixel outside them is outside the region.
struct ColumnSpan {
    int first;
    int last;
};

// Every column of the band may hold a region pixel.
struct WholeRows {
    ColumnSpan operator()(int, int left, int right) const { return {left, right}; }
};

// Rows [band.top, band.bottom) and columns [band.left, band.right) of
// `output` from `input` (the same size). `span(y, left, right)` narrows a row
// to the columns where the region may lie (within [left, right]);
// `rule(x, y, sample, source, colour, coverage)` answers false for a pixel
// outside the stretch. Outside pixels are copied from the source unless the
// composite is separate (then they stay as the cleared output holds them).
// After a row with a sampling error the band ends with it; after every other
// row band 0 asks the host's abort callback and ends with a non-zero answer.
template <class Pixel, class Span, class Rule>
PF_Err runStretchBand(PF_InData* in_data, PF_LayerDef const* input, PF_LayerDef* output,
                      Lumora::Rect<int> const& band, bool first, bool separateComposite, Span&& span,
                      Rule&& rule) {
    for (int y = band.top; y < band.bottom; ++y) {
        RowSampler<Pixel> sample;
        Pixel const* in = Lumora::rowOf<Pixel>(input, y);
        Pixel* out = Lumora::rowOf<Pixel>(output, y);
        ColumnSpan const columns = span(y, band.left, band.right);
        if (!separateComposite) {
            std::copy(in + band.left, in + columns.first, out + band.left);
            std::copy(in + columns.last, in + band.right, out + columns.last);
        }
        for (int x = columns.first; x < columns.last; ++x) {
            Lumora::Color<float> c;
            float k = 1.0f;
            if (!rule(x, y, sample, in[x], c, k)) {
                if (!separateComposite) out[x] = in[x];
                continue;
            }
            out[x] = writeStretched(c, k, separateComposite, in[x]);
        }
        if (sample.err != PF_Err_NONE) return sample.err;
        if (first) {
            if (PF_Err const err = in_data->inter.abort(in_data->effect_ref)) return err;
        }
    }
    return PF_Err_NONE;
}

}  // namespace Stretcher
