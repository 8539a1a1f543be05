// Reads the stretch effect's input layer at a fractional position through the
// host's sub-pixel sampling, with the layer's wrap rule outside it.
#pragma once

#include "Stretcher.h"

#include "AE_EffectSuites.h"

#include <cstdint>

namespace Stretcher {

class LinearSampler {
public:
    LinearSampler(PF_InData* in_data, AEGP_SuiteHandler& suites);
    LinearSampler(PF_InData* in_data, AEGP_SuiteHandler& suites, PF_LayerDef* layer, Lumora::Wrap wrap,
                  Lumora::Vector2<double> const& direction);

    void init(PF_LayerDef* layer, Lumora::Wrap wrap, Lumora::Vector2<double> const& direction);

    PF_Err sample(double x, double y, PF_Pixel* out) const;
    PF_Err sample(double x, double y, PF_Pixel16* out) const;
    PF_Err sample(double x, double y, PF_PixelFloat* out) const;

private:
    template <class Pixel>
    PF_Err sampleAt(double x, double y, Pixel* out) const;
    template <class Pixel>
    PF_Err sampleWrapped(double x, double y, Pixel* out) const;

    PF_InData* in_data_;
    PF_SampPB params_;
    Lumora::Wrap wrap_ = Lumora::WRAP_NONE;
    double width_ = 0, width2_ = 0, widthMinusOne_ = 0;
    double height_ = 0, height2_ = 0, heightMinusOne_ = 0;
    EdgeWrapFunction edge_;
    decltype(PF_Sampling8Suite1::subpixel_sample) sample8_;
    decltype(PF_Sampling16Suite1::subpixel_sample16) sample16_;
    decltype(PF_SamplingFloatSuite1::subpixel_sample_float) sampleFloat_;
};

}  // namespace Stretcher
