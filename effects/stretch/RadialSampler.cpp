/*
 * Builds the layer reader from the host suites, then binds it to the layer's wrap rule.
 */
#include "RadialSampler.h"

namespace Stretcher {

RadialSampler::RadialSampler(PF_InData* in_data, AEGP_SuiteHandler& suites, PF_LayerDef* layer,
                             Lumora::Wrap wrap)
    : layer_(in_data, suites) {
    layer_.init(layer, wrap);
}

}  // namespace Stretcher
