// The stretch transition's controls: one table row per host parameter; the
// five layer controls sit in the group "Layers", whose start and end take the
// indices 3 and 9, so the ids run 1, 2, 4..8, 10..23.
#pragma once

#include "linear_fitting_transition/Transition.h"
#include "lumora/plugin/param_setup.h"
#include "lumora/plugin/plugin.h"
#include "lumora/world/bpc.h"

#include <cstdint>

namespace StretchTransitionEffect {

using namespace ::Transition;

inline constexpr int PARAM_COUNT = 21;

// Host parameter indices.
enum ParamIndex : int {
    COMPLETION = 10,
    DELAY,
    BLOCK_HEIGHT,
    DIRECTION,
    DIRECTION_MODE,
    DIRECTION_SEED,
    ORDER,
    ORDER_NOISE,
    ORDER_SEED,
    EASING_TYPE,
    EASING_MODE,
    CENTER,
    WIDTH,
    WRAP,
};

inline constexpr char WRAP_ITEMS[] = "None|Edge|Mirror";
enum WrapItem : std::int32_t { WRAP_ITEM_NONE = 1, WRAP_ITEM_EDGE, WRAP_ITEM_MIRROR };

// The "Wrap" popup as the framework's wrap; an item the popup cannot hold
// wraps nothing.
constexpr Lumora::Wrap wrapFromPopup(std::int32_t item) {
    switch (item) {
        case WRAP_ITEM_EDGE: return Lumora::WRAP_EDGE;
        case WRAP_ITEM_MIRROR: return Lumora::WRAP_MIRROR;
        default: return Lumora::WRAP_NONE;
    }
}

using Lumora::Plugin::Add;
using Lumora::Plugin::ParameterDef;
using Lumora::Plugin::ParamSetup;
using Lumora::Plugin::TW;
using namespace Lumora::Plugin::Slots;
using enum Lumora::Plugin::Kind;

// clang-format off
inline constexpr ParameterDef PARAM_DEFS[PARAM_COUNT] = {
    {"From",           KIND_POPUP,   1, I(1), I(1), I(7)},
    {"To",             KIND_POPUP,   2, I(3), I(1), I(7)},
    {"Layer 1",        KIND_LAYER,   4, I(0)},
    {"Layer 2",        KIND_LAYER,   5, I(0)},
    {"Layer 3",        KIND_LAYER,   6, I(0)},
    {"Layer 4",        KIND_LAYER,   7, I(0)},
    {"Layer 5",        KIND_LAYER,   8, I(0)},
    {"Completion",     KIND_DOUBLE, 10, D(0), D(0), D(100), D(0), D(100)},
    {"Delay",          KIND_DOUBLE, 11, D(0), D(0), D(10000), D(0), D(100)},
    {"Block Height",   KIND_DOUBLE, 12, D(30), D(4), D(100000), D(10), D(100)},
    {"Direction",      KIND_ANGLE,  13, D(90)},
    {"Direction Mode", KIND_POPUP,  14, I(1), I(1), I(5)},
    {"Direction Seed", KIND_POPUP,  15, I(0), I(0), I(1000000), I(0), I(10)},
    {"Order",          KIND_POPUP,  16, I(1), I(1), I(3)},
    {"Order Noise",    KIND_DOUBLE, 17, D(0), D(-100000), D(100000), D(-10), D(10)},
    {"Order Seed",     KIND_POPUP,  18, I(0), I(0), I(1000000), I(0), I(10)},
    {"Easing Type",    KIND_POPUP,  19, I(1), I(1), I(9)},
    {"Easing Mode",    KIND_POPUP,  20, I(3), I(1), I(3)},
    {"Center",         KIND_DOUBLE, 21, D(50), D(-200), D(200), D(0), D(100)},
    {"Width",          KIND_DOUBLE, 22, D(100), D(0), D(1000), D(0), D(100)},
    {"Wrap",           KIND_POPUP,  23, I(3), I(1), I(3)},
};

inline constexpr ParamSetup PARAM_SETUP[PARAM_COUNT] = {
    {Add::Popup,   0,  SOURCE_ITEMS, 0},          // 1 From
    {Add::Popup,   0,  SOURCE_ITEMS, 0},          // 2 To
    {Add::Layer,   0,  {}, 0},                    // 4 Layer 1
    {Add::Layer,   0,  {}, 0},                    // 5 Layer 2
    {Add::Layer,   0,  {}, 0},                    // 6 Layer 3
    {Add::Layer,   0,  {}, 0},                    // 7 Layer 4
    {Add::Layer,   0,  {}, 0},                    // 8 Layer 5
    {Add::Percent, TW, {}, 1},                    // 10 Completion
    {Add::Percent, TW, {}, 3},                    // 11 Delay
    {Add::Float,   TW, {}, 1},                    // 12 Block Height
    {Add::Angle,   TW, {}, 0},                    // 13 Direction
    {Add::Popup,   0,  DIRECTION_MODE_ITEMS, 0},  // 14 Direction Mode
    {Add::Slider,  0,  {}, 0},                    // 15 Direction Seed
    {Add::Popup,   0,  ORDER_ITEMS, 0},           // 16 Order
    {Add::Float,   TW, {}, 1},                    // 17 Order Noise
    {Add::Slider,  0,  {}, 0},                    // 18 Order Seed
    {Add::Popup,   0,  EASING_TYPE_ITEMS, 0},     // 19 Easing Type
    {Add::Popup,   0,  EASING_MODE_ITEMS, 0},     // 20 Easing Mode
    {Add::Percent, TW, {}, 1},                    // 21 Center
    {Add::Percent, TW, {}, 1},                    // 22 Width
    {Add::Popup,   0,  WRAP_ITEMS, 0},            // 23 Wrap
};
// clang-format on

inline constexpr auto const& GROUPS = SOURCE_GROUPS;

// Where the row of host parameter `id` lies in the values a render gets.
constexpr int slot(int id) { return Lumora::Plugin::rowIndexOf(PARAM_DEFS, id); }

static_assert(Lumora::Plugin::namesTerminated(PARAM_DEFS));
static_assert(Lumora::Plugin::idsInAddOrder(PARAM_DEFS));
static_assert(Lumora::Plugin::rowsConsistent(PARAM_DEFS, PARAM_SETUP),
              "every row's add function must fit its kind, popups their item counts");
static_assert(Lumora::Plugin::groupsFit(PARAM_DEFS, GROUPS));
static_assert(slot(FROM) == 0 && slot(COMPLETION) == 7 && slot(WRAP) == PARAM_COUNT - 1);
static_assert(PARAM_DEFS[SOURCE_LAYER_1 - 1].id == LAYER_1 && PARAM_DEFS[SOURCE_LAYER_5 - 1].id == LAYER_5,
              "the source popups' layer items name the layer rows");

}  // namespace StretchTransitionEffect
