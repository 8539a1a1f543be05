// What the linear and the radial sampler share: the host's three sub-pixel
// sampling functions, the sampling block over the stretch's input layer, and
// the "None", "Repeat" and "Mirror" wrap rules. The "Edge" rule is the
// samplers' own (a fixed direction for the linear stretch, the ray of each
// sample for the radial one) and is handed in per sample.
#pragma once

#include "Stretcher.h"

#include "AE_EffectSuites.h"
#include "lumora/color/color.h"
#include "lumora/sampling/fixed.h"

#include <algorithm>
#include <type_traits>

namespace Stretcher {

class LayerSampler {
public:
    // Fetches the sampling suites (8-bit, 16-bit, float, each version 1); a
    // missing one throws the suite handler's int error. Not usable for
    // sampling until init has run.
    LayerSampler(PF_InData* in_data, AEGP_SuiteHandler& suites);

    // The layer sampled (it must outlive the sampler) and its wrap rule;
    // width and height are read here and never again.
    void init(PF_LayerDef* layer, Lumora::Wrap wrap);

    Lumora::Wrap wrap() const { return wrap_; }
    double lastColumn() const { return widthMinusOne_; }
    double lastRow() const { return heightMinusOne_; }

    // The layer's colour at (x, y) under the wrap rule into `out`; the error
    // of the last host call made. `edge(x, y)` moves a point in place under
    // "Edge". An unknown wrap samples nothing, leaves `out` and answers 0.
    template <class Pixel, class Edge>
    [[gnu::always_inline]] PF_Err sample(double x, double y, Pixel* out, Edge const& edge) const;

private:
    template <class Pixel>
    [[gnu::always_inline]] PF_Err sampleAt(double x, double y, Pixel* out) const {
        PF_Fixed const fx = Lumora::toSampleFixed(x);
        PF_Fixed const fy = Lumora::toSampleFixed(y);
        if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
            return sample8_(in_data_->effect_ref, fx, fy, &params_, out);
        } else if constexpr (std::is_same_v<Pixel, PF_Pixel16>) {
            return sample16_(in_data_->effect_ref, fx, fy, &params_, out);
        } else {
            return sampleFloat_(in_data_->effect_ref, fx, fy, &params_, out);
        }
    }

    // A sample on each side of a seam, mixed by t in float; the first sample
    // alone when the second call is not made or fails.
    template <class Pixel>
    PF_Err seam(double ax, double ay, double bx, double by, float t, Pixel* out) const {
        Pixel a{};
        Pixel b{};
        PF_Err err = sampleAt(ax, ay, &a);
        if (err == PF_Err_NONE) err = sampleAt(bx, by, &b);
        *out = err == PF_Err_NONE
                   ? Lumora::toPixel<Pixel>(Lumora::lerp(Lumora::toFloat(a), Lumora::toFloat(b), t))
                   : a;
        return err;
    }

    PF_InData* in_data_;
    PF_SampPB params_;
    Lumora::Wrap wrap_ = Lumora::WRAP_NONE;
    double width_ = 0, width2_ = 0, widthMinusOne_ = 0;
    double height_ = 0, height2_ = 0, heightMinusOne_ = 0;
    decltype(PF_Sampling8Suite1::subpixel_sample) sample8_;
    decltype(PF_Sampling16Suite1::subpixel_sample16) sample16_;
    decltype(PF_SamplingFloatSuite1::subpixel_sample_float) sampleFloat_;
};

template <class Pixel, class Edge>
inline PF_Err LayerSampler::sample(double x, double y, Pixel* out, Edge const& edge) const {
    switch (wrap_) {
        case Lumora::WRAP_NONE: return sampleAt(x, y, out);
        case Lumora::WRAP_EDGE: edge(x, y); return sampleAt(x, y, out);
        case Lumora::WRAP_REPEAT: {
            auto const fmod = in_data_->utils->ansi.fmod;
            double fx = fmod(x, width_);
            if (fx < 0) fx += width_;
            double fy = fmod(y, height_);
            if (fy < 0) fy += height_;
            // Between the last column (row) and the first: a soft seam. In a
            // corner only the horizontal seam is blended, on the last row.
            if (fx > widthMinusOne_) {
                double const yy = fy > heightMinusOne_ ? heightMinusOne_ : fy;
                return seam(widthMinusOne_, yy, 0.0, yy, static_cast<float>(fx - widthMinusOne_), out);
            }
            if (fy > heightMinusOne_) {
                return seam(fx, heightMinusOne_, fx, 0.0, static_cast<float>(fy - heightMinusOne_), out);
            }
            return sampleAt(fx, fy, out);
        }
        case Lumora::WRAP_MIRROR: {
            auto const fmod = in_data_->utils->ansi.fmod;
            double fx = fmod(x, width2_);
            if (fx < 0) fx += width2_;
            if (fx > width_) fx = width2_ - fx;
            if (fx < 0) fx += width_;
            double fy = fmod(y, height2_);
            if (fy < 0) fy += height2_;
            if (fy > height_) fy = height2_ - fy;
            if (fy < 0) fy += height_;
            return sampleAt(std::min(widthMinusOne_, fx), std::min(heightMinusOne_, fy), out);
        }
        default: return PF_Err_NONE;
    }
}

}  // namespace Stretcher
