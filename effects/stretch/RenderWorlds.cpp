/*
 * Fetches a smart render's input and output worlds, finds the pixel depth and makes sure the input
 * lines up with the output before any stretching. prepareRenderWorlds reports through `ready`
 * whether rendering should go on. When the input is missing, or differs from the output in size or
 * origin, it calls placeInput. placeInput builds a new world the size of the output, copies the
 * overlapping part of the input into it, and puts that world in place of `input`.
 */
#include "Stretcher.h"

#include "lumora/color/blend.h"
#include "lumora/world/world.h"

#include <algorithm>

namespace Stretcher {

using WorldPtr = std::shared_ptr<Lumora::World>;

namespace {

A_long widthOf(WorldPtr const& w) { return w && w->world ? w->world->width : 0; }
A_long heightOf(WorldPtr const& w) { return w && w->world ? w->world->height : 0; }

}  // namespace

PF_Err prepareRenderWorlds(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                           AEGP_SuiteHandler& suites, WorldPtr& input, WorldPtr& output,
                           Lumora::Bpc& bpc, bool& ready) {
    // `ready` stays false on every early return, including the error-free return when the output
    // has no pixels, so callers need both `err` and `ready`.
    ready = false;
    PF_Err err = Lumora::getInputWorld(in_data, extra, 0, input);
    if (err == PF_Err_NONE) err = Lumora::getOutputWorld(in_data, extra, output);
    if (err != PF_Err_NONE) return err;
    // Nothing to render into.
    if (!output || output->world == nullptr || output->world->data == nullptr) return PF_Err_NONE;

    // The depth comes from the input, or from the output when there is no input.
    constexpr auto UNKNOWN = static_cast<Lumora::Bpc>(-1);
    bpc = UNKNOWN;
    PF_LayerDef* depthWorld = input && input->world ? input->world : output->world;
    err = Lumora::getBpc(in_data, out_data, depthWorld, &bpc);
    if (err != PF_Err_NONE) return err;
    // If getBpc leaves the sentinel untouched, the depth is unrecognised and the render fails.
    if (bpc == UNKNOWN) return PF_Err_BAD_CALLBACK_PARAM;

    // The band loop reads input and output rows at the same x and y, so both must match in size
    // and origin. Example: equal 100x80 worlds with input origin (10,0) and output origin (0,0)
    // are still misplaced.
    bool const misplaced = !input || input->world == nullptr ||
                           widthOf(input) != widthOf(output) || heightOf(input) != heightOf(output) ||
                           input->world->origin_x != output->world->origin_x ||
                           input->world->origin_y != output->world->origin_y;
    if (misplaced) {
        err = placeInput(in_data, out_data, suites, bpc, input, output);
        if (err != PF_Err_NONE) return err;
    }
    ready = true;
    return PF_Err_NONE;
}

PF_Err placeInput(PF_InData* in_data, PF_OutData* out_data, AEGP_SuiteHandler& suites,
                  Lumora::Bpc bpc, WorldPtr& input, WorldPtr const& output) {
    PF_EffectWorld const* out = output->world;
    WorldPtr placed;
    PF_Err err = Lumora::createWorld(in_data, out_data, suites, bpc, out->width, out->height, true,
                                     placed);
    if (err != PF_Err_NONE) return err;
    if (input && input->world) {
        PF_EffectWorld const* in = input->world;
        // Offset of the input's origin in output coordinates. Example: input 50x50 at (-10,5),
        // output 40x40 at (0,0): dx=-10, dy=5, dst={0,5,40,40}, src={10,0,50,35}.
        int const dx = in->origin_x - out->origin_x;
        int const dy = in->origin_y - out->origin_y;
        Lumora::Rect<int> dst{std::max(dx, 0), std::max(dy, 0), std::min(dx + in->width, out->width),
                              std::min(dy + in->height, out->height)};
        // With no overlap nothing is copied, and the placed world stays as created.
        if (!dst.empty()) {
            Lumora::Rect<int> const src{dst.left - dx, dst.top - dy, dst.right - dx, dst.bottom - dy};
            err = Lumora::copy(in_data, input, placed, src, dst);
        }
    }
    // On a failed copy `input` keeps the caller's world.
    if (err == PF_Err_NONE) input = placed;
    return err;
}

}  // namespace Stretcher
