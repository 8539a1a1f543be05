// What every effect's render does around its own filters: the downsample
// factor, the input and output worlds of a render, and the lower layer of a
// composite.
#pragma once

#include "AEGP_SuiteHandler.h"
#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "lumora/vector/vector.h"
#include "lumora/world/bpc.h"
#include "lumora/world/world.h"

#include <memory>

namespace Lumora {

// num / den of a downsample factor as a double (a den of 0 counts as 1):
// distances in layer pixels times this are distances in render pixels.
inline double downsampleFactor(PF_RationalScale const& ds) {
    A_u_long const den = ds.den != 0 ? ds.den : 1;
    return static_cast<double>(ds.num) / static_cast<double>(den);
}

// The world's whole area, {0, 0, 0, 0} when it wraps nothing.
inline Rect<int> wholeRect(std::shared_ptr<World> const& w) {
    if (!w || w->world == nullptr) return {};
    return {0, 0, w->world->width, w->world->height};
}

// The input and output worlds of a render and their depth, the input placed
// where it lies in the output's frame. `ready` is false when there is nothing
// to render into; an unknown depth is an error.
PF_Err prepareRenderWorlds(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                           AEGP_SuiteHandler& suites, std::shared_ptr<World>& input,
                           std::shared_ptr<World>& output, Bpc& bpc, bool& ready);

// The same after asking the host for the effect's layer ("AEGP PF Interface
// Suite"), whose answer is the first that counts.
PF_Err prepareRenderWorldsForLayer(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                                   AEGP_SuiteHandler& suites, std::shared_ptr<World>& input,
                                   std::shared_ptr<World>& output, Bpc& bpc, bool& ready);

// Copies the input into a cleared world of the output's size, where it lies in
// the output's frame; parts that fall outside are clipped. The new world
// replaces the input.
PF_Err placeInput(PF_InData* in_data, PF_OutData* out_data, AEGP_SuiteHandler& suites, Bpc bpc,
                  std::shared_ptr<World>& input, std::shared_ptr<World> const& output);

// An opacity this close to 1 counts as opaque.
inline constexpr double OPAQUE_ENOUGH = 0.999999;

// The lower layer of a composite: `src` copied into `dst` when its opacity is
// opaque enough, else blended ("Normal") at that opacity onto a cleared dst.
PF_Err compositeLower(PF_InData* in_data, std::shared_ptr<World> const& src,
                      std::shared_ptr<World> const& dst, Bpc bpc, double opacity);

}  // namespace Lumora
