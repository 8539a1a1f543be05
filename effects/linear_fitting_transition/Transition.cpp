/*
 * Builds the From and To source worlds of a transition render. prepareTransitionWorlds first sets
 * up the input and output worlds, then asks checkoutSource for each source in turn. A popup value
 * outside the layer items gives the effect's own input world. A layer item gives that layer
 * parameter's world, fitted to the input's frame by checkoutLayerWorld: shared as is when it
 * matches exactly, otherwise copied into a new transparent world of the frame's size. Any failure
 * leaves `ready` false.
 */
#include "linear_fitting_transition/Transition.h"

#include "lumora/color/blend.h"
#include "lumora/effect/render.h"

#include <algorithm>

namespace Transition {

// Popup value SOURCE_LAYER_1 maps to row SOURCE_LAYER_1 - 1, whose id LumoraParams.h asserts is
// LAYER_1. The value 0 stands for the input.
int selectLayerParam(Lumora::Plugin::ParameterValue const* values, int popup) {
    if (popup < SOURCE_LAYER_1 || popup > SOURCE_LAYER_5) return 0;
    return values[popup - 1].id;
}

PF_Err checkoutLayerWorld(PF_InData* in_data, PF_OutData* out_data, AEGP_SuiteHandler& suites,
                          Lumora::Bpc bpc, int index, Lumora::Rect<int> const& frame,
                          std::shared_ptr<Lumora::World>& out) {
    std::shared_ptr<Lumora::World> layer;
    // The layer is read at the current render time.
    A_Time const now{in_data->current_time, in_data->time_scale};
    PF_Err err = Lumora::getParameterWorld(in_data, suites, index, now, layer);
    if (err != PF_Err_NONE) return err;
    int const fw = std::max(0, frame.right - frame.left);
    int const fh = std::max(0, frame.bottom - frame.top);

    // No layer: a fully transparent source.
    if (!layer || layer->world == nullptr || layer->world->data == nullptr) {
        return Lumora::createWorld(in_data, out_data, suites, bpc, fw, fh, true, out);
    }
    // The filters read the layer as pixels of the render's depth.
    constexpr auto UNKNOWN = static_cast<Lumora::Bpc>(-1);
    Lumora::Bpc depth = UNKNOWN;
    err = Lumora::getBpc(in_data, out_data, layer->world, &depth);
    if (err != PF_Err_NONE) return err;
    // A layer of another depth is refused instead of converted.
    if (depth != bpc) return PF_Err_BAD_CALLBACK_PARAM;

    int const lw = std::max(0, static_cast<int>(layer->world->width));
    int const lh = std::max(0, static_cast<int>(layer->world->height));
    // A layer exactly the frame's size at the origin is shared without copying.
    if (frame == Lumora::Rect<int>{0, 0, lw, lh}) {
        out = layer;
        return PF_Err_NONE;
    }
    std::shared_ptr<Lumora::World> fitted;
    err = Lumora::createWorld(in_data, out_data, suites, bpc, fw, fh, true, fitted);
    if (err != PF_Err_NONE) return err;
    // A frame or layer without pixels leaves the source transparent.
    if (fw == 0 || fh == 0 || lw == 0 || lh == 0) {
        out = fitted;
        return PF_Err_NONE;
    }
    Lumora::Rect<int> d = frame;
    // Example: a 200×100 layer in a 100×100 frame has aspect 2, which is above 1. It gets h = 50
    // and e = 25, so it is drawn into rows 25..75 with full width.
    if (fw < lw || fh < lh) {
        // Larger than the frame: scaled to fit, keeping its aspect ratio.
        double const a = static_cast<double>(lw) / lh;
        if (a > static_cast<double>(fw) / fh) {
            int const h = static_cast<int>(fw / a + 0.5);
            int const e = (fh - h) / 2;
            d.top += e;
            d.bottom -= e;
        } else {
            int const w = static_cast<int>(fh * a + 0.5);
            int const e = (fw - w) / 2;
            d.left += e;
            d.right -= e;
        }
    } else {
        // It fits: centred, unscaled.
        int const dx = (fw - lw) / 2;
        int const dy = (fh - lh) / 2;
        d = {d.left + dx, d.top + dy, d.right - dx, d.bottom - dy};
    }
    err = Lumora::copy(in_data, layer, fitted, Lumora::Rect<int>{0, 0, lw, lh}, d);
    // `out` is set only on success, so a failed copy never hands back a half-filled world.
    if (err == PF_Err_NONE) out = fitted;
    return err;
}

PF_Err checkoutSource(PF_InData* in_data, PF_OutData* out_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc,
                      Lumora::Plugin::ParameterValue const* values, int popup,
                      std::shared_ptr<Lumora::World> const& input, std::shared_ptr<Lumora::World>& out) {
    int const id = selectLayerParam(values, popup);
    if (id == 0) {
        // The input is shared, not copied, so From and To may be the same world.
        out = input;
        return PF_Err_NONE;
    }
    return checkoutLayerWorld(in_data, out_data, suites, bpc, id, Lumora::wholeRect(input), out);
}

PF_Err prepareTransitionWorlds(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                               AEGP_SuiteHandler& suites, Lumora::Plugin::ParameterValue const* values,
                               int fromPopup, int toPopup, TransitionWorlds& w, bool& ready) {
    PF_Err err = Lumora::prepareRenderWorldsForLayer(in_data, out_data, extra, suites, w.input, w.output,
                                                     w.bpc, ready);
    if (err != PF_Err_NONE || !ready) return err;
    err = checkoutSource(in_data, out_data, suites, w.bpc, values, fromPopup, w.input, w.from);
    if (err == PF_Err_NONE)
        err = checkoutSource(in_data, out_data, suites, w.bpc, values, toPopup, w.input, w.to);
    // Later steps test only `ready`, so any source error clears it.
    if (err != PF_Err_NONE) ready = false;
    return err;
}

}  // namespace Transition
