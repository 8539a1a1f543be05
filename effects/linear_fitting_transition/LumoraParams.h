// The linear fitting transition's controls: one table row per host parameter;
// the five layer controls sit in the group "Layers", whose start and end take
// the indices 3 and 9, so the ids run 1, 2, 4..8, 10..28.
#pragma once

#include "linear_fitting_transition/Transition.h"
#include "lumora/plugin/block_popups.h"
#include "lumora/plugin/param_setup.h"
#include "lumora/plugin/plugin.h"

#include <cstdint>

namespace FittingTransition {

using namespace ::Transition;

inline constexpr int PARAM_COUNT = 26;

// Host parameter indices.
enum ParamIndex : int {
    CHANNEL = 10,
    COMPLETION,
    DELAY,
    SAMPLING,
    MID_COLOR,
    TRANSITION_LENGTH,
    BLOCK_HEIGHT,
    LIMIT_MAXIMUM_LENGTH,
    DIRECTION,
    DIRECTION_MODE,
    DIRECTION_SEED,
    START,
    START_NOISE,
    START_SEED,
    ORDER,
    ORDER_NOISE,
    ORDER_SEED,
    EASING_TYPE,
    EASING_MODE,
};

// Popup item texts and their values; the others are in Transition.h and
// lumora/plugin/block_popups.h ("Sampling").
inline constexpr char CHANNEL_ITEMS[] = "RGB|Luminance|Red|Green|Blue|Hue|Lightness|Saturation";
enum Channel : std::int32_t {
    CHANNEL_RGB = 1,
    CHANNEL_LUMINANCE,
    CHANNEL_RED,
    CHANNEL_GREEN,
    CHANNEL_BLUE,
    CHANNEL_HUE,
    CHANNEL_LIGHTNESS,
    CHANNEL_SATURATION,
};

using Lumora::Plugin::Add;
using Lumora::Plugin::ParameterDef;
using Lumora::Plugin::ParamSetup;
using Lumora::Plugin::TW;
using namespace Lumora::Plugin::Slots;
using enum Lumora::Plugin::Kind;

// clang-format off
inline constexpr ParameterDef PARAM_DEFS[PARAM_COUNT] = {
    {"From",                 KIND_POPUP,   1, I(1), I(1), I(7)},
    {"To",                   KIND_POPUP,   2, I(3), I(1), I(7)},
    {"Layer 1",              KIND_LAYER,   4, I(0)},
    {"Layer 2",              KIND_LAYER,   5, I(0)},
    {"Layer 3",              KIND_LAYER,   6, I(0)},
    {"Layer 4",              KIND_LAYER,   7, I(0)},
    {"Layer 5",              KIND_LAYER,   8, I(0)},
    {"Channel",              KIND_POPUP,  10, I(1), I(1), I(8)},
    {"Completion",           KIND_DOUBLE, 11, D(0), D(0), D(100), D(0), D(100)},
    {"Delay",                KIND_DOUBLE, 12, D(0), D(0), D(10000), D(0), D(100)},
    {"Sampling",             KIND_POPUP,  13, I(1), I(1), I(2)},
    {"Mid Color",            KIND_DOUBLE, 14, D(0), D(0), D(100), D(0), D(100)},
    {"Transition Length",    KIND_DOUBLE, 15, D(10), D(0), D(100), D(0), D(100)},
    {"Block Height",         KIND_POPUP,  16, I(20), I(1), I(10000), I(10), I(100)},
    {"Limit Maximum Length", KIND_BOOL,   17, B(false)},
    {"Direction",            KIND_ANGLE,  18, D(90)},
    {"Direction Mode",       KIND_POPUP,  19, I(1), I(1), I(5)},
    {"Direction Seed",       KIND_POPUP,  20, I(0), I(-1000000), I(1000000), I(0), I(20)},
    {"Start",                KIND_DOUBLE, 21, D(0), D(-1000000), D(1000000), D(0), D(100)},
    {"Start Noise",          KIND_DOUBLE, 22, D(0), D(-1000000), D(1000000), D(-100), D(100)},
    {"Start Seed",           KIND_POPUP,  23, I(0), I(-1000000), I(1000000), I(0), I(20)},
    {"Order",                KIND_POPUP,  24, I(1), I(1), I(3)},
    {"Order Noise",          KIND_DOUBLE, 25, D(0), D(-100000), D(100000), D(-10), D(10)},
    {"Order Seed",           KIND_POPUP,  26, I(0), I(0), I(1000000), I(0), I(10)},
    {"Easing Type",          KIND_POPUP,  27, I(1), I(1), I(9)},
    {"Easing Mode",          KIND_POPUP,  28, I(3), I(1), I(3)},
};

inline constexpr ParamSetup PARAM_SETUP[PARAM_COUNT] = {
    {Add::Popup,    0,  SOURCE_ITEMS, 0},          // 1 From
    {Add::Popup,    0,  SOURCE_ITEMS, 0},          // 2 To
    {Add::Layer,    0,  {}, 0},                    // 4 Layer 1
    {Add::Layer,    0,  {}, 0},                    // 5 Layer 2
    {Add::Layer,    0,  {}, 0},                    // 6 Layer 3
    {Add::Layer,    0,  {}, 0},                    // 7 Layer 4
    {Add::Layer,    0,  {}, 0},                    // 8 Layer 5
    {Add::Popup,    0,  CHANNEL_ITEMS, 0},         // 10 Channel
    {Add::Percent,  TW, {}, 1},                    // 11 Completion
    {Add::Percent,  TW, {}, 3},                    // 12 Delay
    {Add::Popup,    0,  SAMPLING_ITEMS, 0},        // 13 Sampling
    {Add::Percent,  0,  {}, 1},                    // 14 Mid Color
    {Add::Percent,  TW, {}, 1},                    // 15 Transition Length
    {Add::Slider,   TW, {}, 0},                    // 16 Block Height
    {Add::Checkbox, 0,  {}, 0},                    // 17 Limit Maximum Length
    {Add::Angle,    TW, {}, 0},                    // 18 Direction
    {Add::Popup,    0,  DIRECTION_MODE_ITEMS, 0},  // 19 Direction Mode
    {Add::Slider,   0,  {}, 0},                    // 20 Direction Seed
    {Add::Percent,  TW, {}, 1},                    // 21 Start
    {Add::Percent,  TW, {}, 1},                    // 22 Start Noise
    {Add::Slider,   0,  {}, 0},                    // 23 Start Seed
    {Add::Popup,    0,  ORDER_ITEMS, 0},           // 24 Order
    {Add::Float,    TW, {}, 1},                    // 25 Order Noise
    {Add::Slider,   0,  {}, 0},                    // 26 Order Seed
    {Add::Popup,    0,  EASING_TYPE_ITEMS, 0},     // 27 Easing Type
    {Add::Popup,    0,  EASING_MODE_ITEMS, 0},     // 28 Easing Mode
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
static_assert(slot(FROM) == 0 && slot(CHANNEL) == 7 && slot(EASING_MODE) == PARAM_COUNT - 1);
static_assert(PARAM_DEFS[SOURCE_LAYER_1 - 1].id == LAYER_1 && PARAM_DEFS[SOURCE_LAYER_5 - 1].id == LAYER_5,
              "the source popups' layer items name the layer rows");

}  // namespace FittingTransition
