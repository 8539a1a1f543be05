// What both transition effects share: the popups of their sources, block
// order and easing, and the two sources themselves: which layer "From" or
// "To" names, and that layer fitted into the frame of the effect's input.
#pragma once

#include "AEGP_SuiteHandler.h"
#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "lumora/plugin/block_popups.h"
#include "lumora/plugin/param_setup.h"
#include "lumora/plugin/plugin.h"
#include "lumora/vector/vector.h"
#include "lumora/world/bpc.h"
#include "lumora/world/world.h"

#include <cstdint>
#include <memory>

namespace Transition {

// "Direction Mode", which the linear fitting effect has too.
using namespace Lumora::Blocks;

// "From" and "To": the effect's input or one of its five layer controls;
// "(-" is a separator line the user cannot choose.
inline constexpr char SOURCE_ITEMS[] = "Input|(-|Layer 1|Layer 2|Layer 3|Layer 4|Layer 5";
enum Source : std::int32_t {
    SOURCE_INPUT = 1,
    SOURCE_LAYER_1 = 3,
    SOURCE_LAYER_5 = 7,
};

// Values: Lumora::ORDER_*, the easing type from easingTypeFromPopup,
// Lumora::EASING_MODE_*.
inline constexpr char ORDER_ITEMS[] = "Normal|Inverse|Random";
inline constexpr char EASING_TYPE_ITEMS[] = "Linear|Quad|Cubic|Quart|Quint|Expo|Circ|Sine|Bounce";
inline constexpr char EASING_MODE_ITEMS[] = "In|Out|InOut";

// Both tables start with "From", "To" and the "Layers" group around the five
// layer controls; these are their host indices.
enum SourceIndex : int {
    FROM = 1,
    TO = 2,
    LAYERS_START = 3,
    LAYER_1 = 4,
    LAYER_2,
    LAYER_3,
    LAYER_4,
    LAYER_5,
    LAYERS_END = 9,
};
inline constexpr char LAYERS_GROUP[] = "Layers";
inline constexpr Lumora::Plugin::ParamGroup SOURCE_GROUPS[] = {{LAYERS_START, LAYERS_GROUP, LAYERS_END}};

// The parameter of the layer a "From" or "To" popup value names: the id of
// table row v (the "Layer 1".."Layer 5" rows are rows 3..7) for v in 3..7;
// 0, the effect's own input, for any other value.
int selectLayerParam(Lumora::Plugin::ParameterValue const* values, int popup);

// The layer control at parameter `index`, at the current time, in a world of
// `frame`'s size: the layer's own world when it has that size; a transparent
// world when the control has no layer; otherwise a cleared world with the
// layer scaled in keeping its aspect ratio when it is larger than the frame
// (letterboxed), or centred unscaled when it fits. A layer at another depth
// than `bpc` answers 516. On an error `out` stays as it was.
PF_Err checkoutLayerWorld(PF_InData* in_data, PF_OutData* out_data, AEGP_SuiteHandler& suites,
                          Lumora::Bpc bpc, int index, Lumora::Rect<int> const& frame,
                          std::shared_ptr<Lumora::World>& out);

// The source a "From" or "To" popup value names: the input itself, or the
// layer control fitted into the input's frame (checkoutLayerWorld).
PF_Err checkoutSource(PF_InData* in_data, PF_OutData* out_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc,
                      Lumora::Plugin::ParameterValue const* values, int popup,
                      std::shared_ptr<Lumora::World> const& input, std::shared_ptr<Lumora::World>& out);

// What a transition renders from and into: the render's input and output
// worlds at their depth, and both sources.
struct TransitionWorlds {
    std::shared_ptr<Lumora::World> input;
    std::shared_ptr<Lumora::World> output;
    std::shared_ptr<Lumora::World> from;
    std::shared_ptr<Lumora::World> to;
    Lumora::Bpc bpc = Lumora::BPC_8;
};

// The render's worlds and the sources the "From" and "To" popup values name;
// `ready` is false when there is nothing to render into.
PF_Err prepareTransitionWorlds(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                               AEGP_SuiteHandler& suites, Lumora::Plugin::ParameterValue const* values,
                               int fromPopup, int toPopup, TransitionWorlds& worlds, bool& ready);

}  // namespace Transition
