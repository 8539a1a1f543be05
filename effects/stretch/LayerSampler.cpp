/*
 * Builds the shared layer sampler from the host's three sampling functions, then binds it to a
 * layer, keeping the extents that the wrap rules read.
 */
#include "LayerSampler.h"

#include <cstring>

namespace Stretcher {

LayerSampler::LayerSampler(PF_InData* in_data, AEGP_SuiteHandler& suites)
    : in_data_(in_data),
      sample8_(suites.Sampling8Suite1()->subpixel_sample),
      sample16_(suites.Sampling16Suite1()->subpixel_sample16),
      sampleFloat_(suites.SamplingFloatSuite1()->subpixel_sample_float) {
    // Every field of the sampling block stays zero except its source, which init sets.
    std::memset(&params_, 0, sizeof(params_));
    if (sample8_ == nullptr || sample16_ == nullptr || sampleFloat_ == nullptr) {
        throw static_cast<int>(AEGP_SuiteHandler::MissingSuiteError);
    }
}

void LayerSampler::init(PF_LayerDef* layer, Lumora::Wrap wrap) {
    params_.src = layer;
    wrap_ = wrap;
    width_ = layer->width;
    width2_ = 2.0 * layer->width;
    widthMinusOne_ = layer->width - 1.0;
    height_ = layer->height;
    height2_ = 2.0 * layer->height;
    heightMinusOne_ = layer->height - 1.0;
}

}  // namespace Stretcher
