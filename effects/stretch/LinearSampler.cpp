/*
 * Binds the shared layer sampler to the stretch's input and supplies its "Edge" rule: an EdgeWrap
 * over the last column and row, built along the given direction. The three pixel-depth overloads
 * share one template.
 */
#include "LinearSampler.h"

namespace Stretcher {

LinearSampler::LinearSampler(PF_InData* in_data, AEGP_SuiteHandler& suites) : layer_(in_data, suites) {}

LinearSampler::LinearSampler(PF_InData* in_data, AEGP_SuiteHandler& suites, PF_LayerDef* layer,
                             Lumora::Wrap wrap, Lumora::Vector2<double> const& direction)
    : LinearSampler(in_data, suites) {
    init(layer, wrap, direction);
}

void LinearSampler::init(PF_LayerDef* layer, Lumora::Wrap wrap, Lumora::Vector2<double> const& direction) {
    layer_.init(layer, wrap);
    // edge_ is built only under "Edge"; under any other rule it keeps its zero mapping, which
    // LayerSampler never calls.
    if (wrap == Lumora::WRAP_EDGE) {
        edge_ = EdgeWrap(direction, layer->width - 1.0, layer->height - 1.0);
    }
}

template <class Pixel>
PF_Err LinearSampler::sampleWrapped(double x, double y, Pixel* out) const {
    // The mapped point is written back into x and y, which LayerSampler then samples.
    return layer_.sample(x, y, out, [this](double& px, double& py) {
        Lumora::Vector2<double> const p = edge_({px, py});
        px = p.x;
        py = p.y;
    });
}

PF_Err LinearSampler::sample(double x, double y, PF_Pixel* out) const { return sampleWrapped(x, y, out); }
PF_Err LinearSampler::sample(double x, double y, PF_Pixel16* out) const { return sampleWrapped(x, y, out); }
PF_Err LinearSampler::sample(double x, double y, PF_PixelFloat* out) const {
    return sampleWrapped(x, y, out);
}

}  // namespace Stretcher
