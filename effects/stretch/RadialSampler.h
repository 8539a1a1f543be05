// Reads the stretch effect's input layer at a fractional position for the
// radial stretchers, with the layer's wrap rule outside it. Its "Edge" rule
// moves a point back onto the layer along the ray the sample is taken on,
// which each sample brings with it: every pixel of a radial stretch has its
// own ray.
#pragma once

#include "LayerSampler.h"
#include "Stretcher.h"

namespace Stretcher {

class RadialSampler {
public:
    // Over `layer` (which must outlive the sampler) with `wrap`; fetches the
    // host's sampling suites (a missing one throws the suite handler's int
    // error).
    RadialSampler(PF_InData* in_data, AEGP_SuiteHandler& suites, PF_LayerDef* layer, Lumora::Wrap wrap);

    // The layer's colour at (x, y) into `out`; `direction` (a unit vector,
    // or zero) serves the "Edge" rule only. Answers the error of the last
    // host call made.
    [[gnu::always_inline]] PF_Err sample(double x, double y, Lumora::Vector2<double> const& direction,
                                         PF_Pixel* out) const {
        return sampleWrapped(x, y, direction, out);
    }
    [[gnu::always_inline]] PF_Err sample(double x, double y, Lumora::Vector2<double> const& direction,
                                         PF_Pixel16* out) const {
        return sampleWrapped(x, y, direction, out);
    }
    [[gnu::always_inline]] PF_Err sample(double x, double y, Lumora::Vector2<double> const& direction,
                                         PF_PixelFloat* out) const {
        return sampleWrapped(x, y, direction, out);
    }

    // The "Edge" rule in place: a point on the layer stays; any other moves
    // along `direction` as the edge mapping of that direction moves it.
    [[gnu::always_inline]] void wrapEdge(double& x, double& y,
                                         Lumora::Vector2<double> const& direction) const {
        double const lastX = layer_.lastColumn();
        double const lastY = layer_.lastRow();
        if (x >= 0 && x <= lastX && y >= 0 && y <= lastY) return;
        Lumora::Vector2<double> const p = EdgeWrap(direction, lastX, lastY)({x, y});
        x = p.x;
        y = p.y;
    }

private:
    template <class Pixel>
    [[gnu::always_inline]] PF_Err sampleWrapped(double x, double y, Lumora::Vector2<double> const& direction,
                                                Pixel* out) const {
        return layer_.sample(x, y, out,
                             [this, &direction](double& px, double& py) { wrapEdge(px, py, direction); });
    }

    LayerSampler layer_;
};

}  // namespace Stretcher
