#include "LinearSampler.h"

#include "lumora/sampling/fixed.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace Stretcher {

using Lumora::Color;
using Lumora::toSampleFixed;

LinearSampler::LinearSampler(PF_InData* in_data, AEGP_SuiteHandler& suites)
    : in_data_(in_data),
      sample8_(suites.Sampling8Suite1()->subpixel_sample),
      sample16_(suites.Sampling16Suite1()->subpixel_sample16),
      sampleFloat_(suites.SamplingFloatSuite1()->subpixel_sample_float) {
    std::memset(&params_, 0, sizeof(params_));
    if (sample8_ == nullptr || sample16_ == nullptr || sampleFloat_ == nullptr) {
        throw static_cast<int>(AEGP_SuiteHandler::MissingSuiteError);
    }
}

LinearSampler::LinearSampler(PF_InData* in_data, AEGP_SuiteHandler& suites, PF_LayerDef* layer,
                             Lumora::Wrap wrap, Lumora::Vector2<double> const& direction)
    : LinearSampler(in_data, suites) {
    init(layer, wrap, direction);
}

void LinearSampler::init(PF_LayerDef* layer, Lumora::Wrap wrap, Lumora::Vector2<double> const& direction) {
    params_.src = layer;
    wrap_ = wrap;
    width_ = layer->width;
    width2_ = 2.0 * layer->width;
    widthMinusOne_ = layer->width - 1.0;
    height_ = layer->height;
    height2_ = 2.0 * layer->height;
    heightMinusOne_ = layer->height - 1.0;
    if (wrap == Lumora::WRAP_EDGE) {
        edge_ = genereateEdgeWrapFunction(direction, layer->width, layer->height);
    }
}

namespace {

PF_Err call(decltype(PF_Sampling8Suite1::subpixel_sample) f, PF_InData* in_data, double x, double y,
            PF_SampPB const* params, PF_Pixel* out) {
    return f(in_data->effect_ref, toSampleFixed(x), toSampleFixed(y), params, out);
}
PF_Err call(decltype(PF_Sampling16Suite1::subpixel_sample16) f, PF_InData* in_data, double x, double y,
            PF_SampPB const* params, PF_Pixel16* out) {
    return f(in_data->effect_ref, toSampleFixed(x), toSampleFixed(y), params, out);
}
PF_Err call(decltype(PF_SamplingFloatSuite1::subpixel_sample_float) f, PF_InData* in_data, double x, double y,
            PF_SampPB const* params, PF_PixelFloat* out) {
    return f(in_data->effect_ref, toSampleFixed(x), toSampleFixed(y), params, out);
}

template <class Pixel>
Pixel mix(Pixel const& a, Pixel const& b, float t) {
    return Lumora::toPixel<Pixel>(Lumora::lerp(Lumora::toFloat(a), Lumora::toFloat(b), t));
}

}  // namespace

template <class Pixel>
PF_Err LinearSampler::sampleAt(double x, double y, Pixel* out) const {
    if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
        return call(sample8_, in_data_, x, y, &params_, out);
    } else if constexpr (std::is_same_v<Pixel, PF_Pixel16>) {
        return call(sample16_, in_data_, x, y, &params_, out);
    } else {
        return call(sampleFloat_, in_data_, x, y, &params_, out);
    }
}

template <class Pixel>
PF_Err LinearSampler::sampleWrapped(double x, double y, Pixel* out) const {
    switch (wrap_) {
        case Lumora::WRAP_NONE: return sampleAt(x, y, out);
        case Lumora::WRAP_EDGE: {
            Lumora::Vector2<double> const p = edge_({x, y});
            return sampleAt(p.x, p.y, out);
        }
        case Lumora::WRAP_REPEAT: {
            auto const fmod = in_data_->utils->ansi.fmod;
            double fx = fmod(x, width_);
            if (fx < 0) fx += width_;
            double fy = fmod(y, height_);
            if (fy < 0) fy += height_;
            if (fx > widthMinusOne_) {
                double const yy = fy > heightMinusOne_ ? heightMinusOne_ : fy;
                Pixel a{};
                Pixel b{};
                PF_Err err = sampleAt(widthMinusOne_, yy, &a);
                if (err != PF_Err_NONE) {
                    *out = a;
                    return err;
                }
                err = sampleAt(0.0, yy, &b);
                *out = err == PF_Err_NONE ? mix(a, b, static_cast<float>(fx - widthMinusOne_)) : a;
                return err;
            }
            if (fy > heightMinusOne_) {
                Pixel a{};
                Pixel b{};
                PF_Err err = sampleAt(fx, heightMinusOne_, &a);
                if (err != PF_Err_NONE) {
                    *out = a;
                    return err;
                }
                err = sampleAt(fx, 0.0, &b);
                *out = err == PF_Err_NONE ? mix(a, b, static_cast<float>(fy - heightMinusOne_)) : a;
                return err;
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

PF_Err LinearSampler::sample(double x, double y, PF_Pixel* out) const { return sampleWrapped(x, y, out); }
PF_Err LinearSampler::sample(double x, double y, PF_Pixel16* out) const { return sampleWrapped(x, y, out); }
PF_Err LinearSampler::sample(double x, double y, PF_PixelFloat* out) const {
    return sampleWrapped(x, y, out);
}

}  // namespace Stretcher
