/*
 * Prepares the input and output worlds of a smart render and composites between worlds.
 * prepareRenderWorlds checks out both worlds and takes the bit depth. When the input is missing or
 * differs from the output in size or origin, placeInput copies it into a fresh output-sized world,
 * so later steps can treat the two pixel for pixel. ready tells the caller whether rendering
 * should go on.
 */
#include "lumora/effect/render.h"

#include "lumora/color/blend.h"

#include <algorithm>

namespace Lumora {

namespace {

// A missing World or a missing world counts as 0 wide and 0 high, so it never matches a real
// output.
A_long widthOf(std::shared_ptr<World> const& w) { return w && w->world ? w->world->width : 0; }
A_long heightOf(std::shared_ptr<World> const& w) { return w && w->world ? w->world->height : 0; }

}  // namespace

PF_Err prepareRenderWorlds(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                           AEGP_SuiteHandler& suites, std::shared_ptr<World>& input,
                           std::shared_ptr<World>& output, Bpc& bpc, bool& ready) {
    ready = false;
    PF_Err err = getInputWorld(in_data, extra, 0, input);
    if (err == PF_Err_NONE) err = getOutputWorld(in_data, extra, output);
    if (err != PF_Err_NONE) return err;
    // Nothing to render into.
    if (!output || output->world == nullptr || output->world->data == nullptr) return PF_Err_NONE;

    // The depth comes from the input, or from the output when there is no input.
    constexpr auto UNKNOWN = static_cast<Bpc>(-1);
    // An output without pixels has already returned no error with ready still false, so callers
    // must test ready and not only the error. bpc starts at a sentinel so that getBpc succeeding
    // without setting a depth is caught below.
    bpc = UNKNOWN;
    PF_LayerDef* depthWorld = input && input->world ? input->world : output->world;
    err = getBpc(in_data, out_data, depthWorld, &bpc);
    if (err != PF_Err_NONE) return err;
    if (bpc == UNKNOWN) return PF_Err_BAD_CALLBACK_PARAM;

    bool const misplaced = !input || input->world == nullptr || widthOf(input) != widthOf(output) ||
                           heightOf(input) != heightOf(output) ||
                           input->world->origin_x != output->world->origin_x ||
                           input->world->origin_y != output->world->origin_y;
    if (misplaced) {
        err = placeInput(in_data, out_data, suites, bpc, input, output);
        if (err != PF_Err_NONE) return err;
    }
    ready = true;
    return PF_Err_NONE;
}

PF_Err prepareRenderWorldsForLayer(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                                   AEGP_SuiteHandler& suites, std::shared_ptr<World>& input,
                                   std::shared_ptr<World>& output, Bpc& bpc, bool& ready) {
    ready = false;
    AEGP_LayerH layer = nullptr;
    // A failing layer query returns its error before any world is checked out.
    PF_Err const err = suites.PFInterfaceSuite1()->AEGP_GetEffectLayer(in_data->effect_ref, &layer);
    if (err != PF_Err_NONE) return err;
    return prepareRenderWorlds(in_data, out_data, extra, suites, input, output, bpc, ready);
}

PF_Err placeInput(PF_InData* in_data, PF_OutData* out_data, AEGP_SuiteHandler& suites, Bpc bpc,
                  std::shared_ptr<World>& input, std::shared_ptr<World> const& output) {
    PF_EffectWorld const* out = output->world;
    std::shared_ptr<World> placed;
    PF_Err err = createWorld(in_data, out_data, suites, bpc, out->width, out->height, true, placed);
    if (err != PF_Err_NONE) return err;
    if (input && input->world) {
        PF_EffectWorld const* in = input->world;
        int const dx = in->origin_x - out->origin_x;
        int const dy = in->origin_y - out->origin_y;
        // The input's overlap with the output, in output coordinates. For an input at origin (10,
        // 5), 100 × 50, over an output at (0, 0), 200 × 100, dst is (10, 5)-(110, 55) and src is
        // (0, 0)-(100, 50).
        Rect<int> dst{std::max(dx, 0), std::max(dy, 0), std::min(dx + in->width, out->width),
                      std::min(dy + in->height, out->height)};
        if (!dst.empty()) {
            Rect<int> const src{dst.left - dx, dst.top - dy, dst.right - dx, dst.bottom - dy};
            err = copy(in_data, input, placed, src, dst);
        }
    }
    // input is replaced only on success; when there was no input, the placed world is left as
    // createWorld made it.
    if (err == PF_Err_NONE) input = placed;
    return err;
}

PF_Err compositeLower(PF_InData* in_data, std::shared_ptr<World> const& src,
                      std::shared_ptr<World> const& dst, Bpc bpc, double opacity) {
    // Above OPAQUE_ENOUGH the source replaces dst outright. Otherwise dst is cleared to
    // transparent and the source is blended over it at the given opacity.
    if (opacity > OPAQUE_ENOUGH) return copy(in_data, src, dst);
    PF_Err err = fill(in_data, dst, Color<float>{0, 0, 0, 0});
    if (err == PF_Err_NONE)
        err = blend(in_data, src, dst, bpc, wholeRect(src), {0, 0}, BLEND_NORMAL, opacity, false);
    return err;
}

}  // namespace Lumora
