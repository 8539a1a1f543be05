/*
 * Builds the sampler over one world, keeping its last column and row for the edge mapping, and
 * throws the suite handler's int error when any host sampling function is missing.
 */
#include "RadialSampler.h"

#include <cstring>

namespace Filter {

RadialSampler::RadialSampler(PF_InData* in_data, AEGP_SuiteHandler& suites, PF_LayerDef* world)
    : in_data_(in_data),
      lastColumn_(world->width - 1.0),
      lastRow_(world->height - 1.0),
      sample8_(suites.Sampling8Suite1()->subpixel_sample),
      sample16_(suites.Sampling16Suite1()->subpixel_sample16),
      sampleFloat_(suites.SamplingFloatSuite1()->subpixel_sample_float) {
    // Zeroing first leaves every sampling field but the source at zero.
    std::memset(&params_, 0, sizeof(params_));
    params_.src = world;
    if (sample8_ == nullptr || sample16_ == nullptr || sampleFloat_ == nullptr) {
        throw static_cast<int>(AEGP_SuiteHandler::MissingSuiteError);
    }
}

}  // namespace Filter
