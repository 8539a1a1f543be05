// The host's sub-pixel samplers of the three depths ("PF Sampling8 Suite",
// "PF Sampling16 Suite", "PF SamplingFloat Suite", version 1), fetched once
// before a filter runs and called with positions in pixels.
#pragma once

#include "AEGP_SuiteHandler.h"
#include "AE_EffectSuites.h"
#include "lumora/sampling/fixed.h"

#include <type_traits>

namespace Lumora {

class SubpixelSamplers {
public:
    // A missing suite throws the suite handler's int error.
    explicit SubpixelSamplers(AEGP_SuiteHandler& suites)
        : sample8_(suites.Sampling8Suite1()->subpixel_sample),
          sample16_(suites.Sampling16Suite1()->subpixel_sample16),
          sampleFloat_(suites.SamplingFloatSuite1()->subpixel_sample_float) {
        if (sample8_ == nullptr || sample16_ == nullptr || sampleFloat_ == nullptr) {
            throw static_cast<int>(AEGP_SuiteHandler::MissingSuiteError);
        }
    }

    // The world of `params` at (x, y), in the pixel type of the depth.
    template <class Pixel>
    PF_Err sample(PF_InData* in_data, double x, double y, PF_SampPB const* params, Pixel* out) const {
        return sampleFixed(in_data, toSampleFixed(x), toSampleFixed(y), params, out);
    }

    // The same at a position already in the host's 16.16 form.
    template <class Pixel>
    PF_Err sampleFixed(PF_InData* in_data, PF_Fixed fx, PF_Fixed fy, PF_SampPB const* params,
                       Pixel* out) const {
        if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
            return sample8_(in_data->effect_ref, fx, fy, params, out);
        } else if constexpr (std::is_same_v<Pixel, PF_Pixel16>) {
            return sample16_(in_data->effect_ref, fx, fy, params, out);
        } else {
            static_assert(std::is_same_v<Pixel, PF_PixelFloat>);
            return sampleFloat_(in_data->effect_ref, fx, fy, params, out);
        }
    }

private:
    decltype(PF_Sampling8Suite1::subpixel_sample) sample8_;
    decltype(PF_Sampling16Suite1::subpixel_sample16) sample16_;
    decltype(PF_SamplingFloatSuite1::subpixel_sample_float) sampleFloat_;
};

}  // namespace Lumora
