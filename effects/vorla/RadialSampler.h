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
        return sampleFixed(Lumora::toSampleFixed(x), Lumora::toSampleFixed(y), out);
    }

    double lastColumn() const { return lastColumn_; }
    double lastRow() const { return lastRow_; }
    // Whether (x, y) lies on the world, where no mapping moves it.
    bool onWorld(double x, double y) const { return x >= 0 && x <= lastColumn_ && y >= 0 && y <= lastRow_; }
    // Whether every point on the world converts to 16.16 without the range
    // check: the world is narrower and lower than 32767 pixels.
    bool onWorldFits() const { return lastColumn_ < FITS && lastRow_ < FITS; }

    // The same as sampleAlong for a point on the world (onWorld) of a world
    // that fits (onWorldFits): no mapping, and each coordinate, at least 0
    // and within range, is rounded up from the half as toSampleFixed does.
    template <class Pixel>
    PF_Err sampleOnWorld(double x, double y, Pixel* out) const {
        return sampleFixed(static_cast<PF_Fixed>(x * 65536.0 + 0.5), static_cast<PF_Fixed>(y * 65536.0 + 0.5),
                           out);
    }

private:
    static constexpr double FITS = 32767.0;

    template <class Pixel>
    PF_Err sampleFixed(PF_Fixed fx, PF_Fixed fy, Pixel* out) const {
        if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
            return sample8_(in_data_->effect_ref, fx, fy, &params_, out);
        } else if constexpr (std::is_same_v<Pixel, PF_Pixel16>) {
            return sample16_(in_data_->effect_ref, fx, fy, &params_, out);
        } else {
            return sampleFloat_(in_data_->effect_ref, fx, fy, &params_, out);
        }
    }

    void wrapAlong(double& x, double& y, Stretcher::EdgeWrap const& edge) const {
        if (onWorld(x, y)) return;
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
