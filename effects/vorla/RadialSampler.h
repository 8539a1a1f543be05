// Reads a world at a fractional position for the smear's polar unwrap: a
// point off the world is first moved along its ray back onto the world's
// border (the stretch effect's "Edge" mapping), then sampled through the
// host's sub-pixel sampling.
#pragma once

#include "AEGP_SuiteHandler.h"
#include "AE_EffectSuites.h"
#include "lumora/sampling/fixed.h"
#include "lumora/vector/vector.h"
#include "stretch/PixelFunctions.h"

#include <type_traits>

namespace Filter {

class RadialSampler {
public:
    // Over `world` (which must outlive the sampler); fetches the host's three
    // sampling suites (a missing one throws the suite handler's int error).
    RadialSampler(PF_InData* in_data, AEGP_SuiteHandler& suites, PF_LayerDef* world);

    // Moves (x, y) in place onto the world along `direction` when it lies off
    // it; a point whose ray misses the world may stay off it.
    void wrap(double& x, double& y, Lumora::Vector2<double> const& direction) const {
        wrapAlong(x, y, edge(direction));
    }

    // The world's colour at (x, y), wrapped along `direction`, into `out`;
    // answers the host's error.
    template <class Pixel>
    PF_Err sample(double x, double y, Lumora::Vector2<double> const& direction, Pixel* out) const {
        return sampleAlong(x, y, edge(direction), out);
    }

    // The same with the mapping of one direction made beforehand, for callers
    // that take many samples along one ray.
    Stretcher::EdgeWrap edge(Lumora::Vector2<double> const& direction) const {
        return Stretcher::EdgeWrap(direction, lastColumn_, lastRow_);
    }
    template <class Pixel>
    PF_Err sampleAlong(double x, double y, Stretcher::EdgeWrap const& edge, Pixel* out) const {
        wrapAlong(x, y, edge);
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

private:
    void wrapAlong(double& x, double& y, Stretcher::EdgeWrap const& edge) const {
        if (x >= 0 && x <= lastColumn_ && y >= 0 && y <= lastRow_) return;
        Lumora::Vector2<double> const p = edge({x, y});
        x = p.x;
        y = p.y;
    }

    PF_InData* in_data_;
    PF_SampPB params_;
    double lastColumn_;
    double lastRow_;
    decltype(PF_Sampling8Suite1::subpixel_sample) sample8_;
    decltype(PF_Sampling16Suite1::subpixel_sample16) sample16_;
    decltype(PF_SamplingFloatSuite1::subpixel_sample_float) sampleFloat_;
};

}  // namespace Filter
