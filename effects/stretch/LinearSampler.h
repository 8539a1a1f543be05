// Reads the stretch effect's input layer at a fractional position through the
// host's sub-pixel sampling, with the layer's wrap rule outside it; "Edge"
// moves a point back along the stretch direction.
#pragma once

#include "LayerSampler.h"
#include "Stretcher.h"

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
    PF_Err sampleWrapped(double x, double y, Pixel* out) const;

    LayerSampler layer_;
    // The "Edge" mapping of the stretch direction (set by init under "Edge").
    EdgeWrap edge_{{0.0, 0.0}, 0.0, 0.0};
};

}  // namespace Stretcher
