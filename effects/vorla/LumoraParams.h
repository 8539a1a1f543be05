// The smear effect's controls: one table row per host parameter, row r has
// the host parameter index r (index 0 is the input layer).
#pragma once

#include "ParamSetup.h"
#include "lumora/plugin/plugin.h"

namespace Filter {

using Lumora::Plugin::ParameterDef;
using LumoraEffect::Add;
using LumoraEffect::ParamSetup;
using LumoraEffect::TW;
using LumoraEffect::B;
using LumoraEffect::C;
using LumoraEffect::D;
using LumoraEffect::I;
using LumoraEffect::P;

inline constexpr int PARAM_COUNT = 38;

// Host parameter indices.
enum ParamIndex : int {
    TYPE = 1,
    VORLA,
    INFINITE_VORLA,
    SHAPE,
    CENTER,
    DIRECTION,
    LENGTH,
    INFINITE_LENGTH,
    WIDTH,
    RADIAL_DIRECTION,
    START_RADIUS,
    CENTRAL_ANGLE,
    SOFTNESS,
    WHOLE_AREA,
    CHANNEL,
    REFERENCE_COLOR,
    CUSTOM_CHANNEL,
    THRESHOLD,
    OVER_THRESHOLD,
    COLOR_MODE,
    START_COLOR,
    START_HUE,
    START_LIGHTNESS,
    START_SATURATION,
    MID_COLOR,
    END_COLOR,
    END_HUE,
    END_LIGHTNESS,
    END_SATURATION,
    BLEND_POWER,
    BLEND_WITH_ORIGINAL,
    START_OPACITY,
    END_OPACITY,
    COMPOSITE_SETTINGS,
    SOURCE_OPACITY,
    VORLA_OPACITY,
    BLENDING_MODE,
    GROW_BOUNDS,
};

// Popup item texts; "Channel" and "Blending Mode" are the stretch effect's.
inline constexpr char TYPE_ITEMS[] = "Intensest|Weakest|Nearest|Farthest|First|Last|Average";
inline constexpr char SHAPE_ITEMS[] = "Linear|Radial";
inline constexpr char RADIAL_DIRECTION_ITEMS[] = "Inward|Outward";
inline constexpr char COLOR_MODE_ITEMS[] =
    "Tint|Tint 2|Tint 3|Fill|Fill 2|Fill 3|Duotone|Tritone|HLS|HLS 2";
inline constexpr char COMPOSITE_ITEMS[] = "On Source|Behind Source|Vorla Only";

inline constexpr char CUSTOM_CHANNEL_DEFAULT[] = "a * r * s";

// clang-format off
inline constexpr ParameterDef PARAM_DEFS[PARAM_COUNT] = {
    {"Type",                  3,  1, I(1), I(1), I(7)},
    {"Vorla",                 3,  2, I(0), I(0), I(50000), I(0), I(100)},
    {"Infinite Vorla",        2,  3, B(false)},
    {"Shape",                 3,  4, I(1), I(1), I(2)},
    {"Center",                6,  5, P(50, 50)},
    {"Direction",             5,  6, D(90)},
    {"Length",                3,  7, I(500), I(0), I(1000000), I(100), I(2000)},
    {"Infinite Length",       2,  8, B(true)},
    {"Width",                 4,  9, D(200), D(0), D(100000), D(0), D(1000)},
    {"Radial Direction",      3, 10, I(2), I(1), I(2)},
    {"Start Radius",          4, 11, D(100), D(0), D(100000), D(10), D(500)},
    {"Central Angle",         4, 12, D(100), D(0), D(100), D(0), D(100)},
    {"Softness",              4, 13, D(0), D(0), D(100), D(0), D(100)},
    {"Whole Area",            2, 14, B(false)},
    {"Channel",               3, 15, I(1), I(1), I(12)},
    {"Reference Color",       8, 16, C(1, 0, 0)},
    {"Custom Channel",       -1, 17},
    {"Threshold",             4, 18, D(80), D(0), D(1000), D(0), D(100)},
    {"Over Threshold",        2, 19, B(false)},
    {"Color Mode",            3, 20, I(1), I(1), I(10)},
    {"Start Color",           8, 21, C(1, 1, 1)},
    {"Start Hue",             5, 22, D(0)},
    {"Start Lightness",       4, 23, D(100), D(0), D(10000), D(0), D(200)},
    {"Start Saturation",      4, 24, D(100), D(0), D(10000), D(0), D(200)},
    {"Mid Color",             8, 25, C(0.5f, 0.5f, 0.5f)},
    {"End Color",             8, 26, C(0, 0, 0)},
    {"End Hue",               5, 27, D(0)},
    {"End Lightness",         4, 28, D(100), D(0), D(10000), D(0), D(200)},
    {"End Saturation",        4, 29, D(100), D(0), D(10000), D(0), D(200)},
    {"Blend Power",           4, 30, D(1), D(0.001), D(100), D(0.25), D(5)},
    {"Blend with Original",   4, 31, D(0), D(0), D(100), D(0), D(100)},
    {"Start Opacity",         4, 32, D(100), D(-10000), D(10000), D(0), D(100)},
    {"End Opacity",           4, 33, D(100), D(-10000), D(10000), D(0), D(100)},
    {"Composite Settings",    3, 34, I(1), I(1), I(3)},
    {"Source Opacity",        4, 35, D(100), D(0), D(100), D(0), D(100)},
    {"Vorla Opacity",         4, 36, D(100), D(0), D(100), D(0), D(100)},
    {"Blending Mode",         3, 37, I(1), I(1), I(31)},
    {"Grow Bounds",           2, 38, B(true)},
};

inline constexpr ParamSetup PARAM_SETUP[PARAM_COUNT] = {
    {Add::Popup,    0,  TYPE_ITEMS, 0},              // 1 Type
    {Add::Slider,   TW, {}, 0},                      // 2 Vorla
    {Add::Checkbox, TW, {}, 0},                      // 3 Infinite Vorla
    {Add::Popup,    0,  SHAPE_ITEMS, 0},             // 4 Shape
    {Add::Point,    0,  {}, 0},                      // 5 Center
    {Add::Angle,    TW, {}, 0},                      // 6 Direction
    {Add::Slider,   TW, {}, 0},                      // 7 Length
    {Add::Checkbox, TW, {}, 0},                      // 8 Infinite Length
    {Add::Float,    TW, {}, 1},                      // 9 Width
    {Add::Popup,    0,  RADIAL_DIRECTION_ITEMS, 0},  // 10 Radial Direction
    {Add::Float,    TW, {}, 1},                      // 11 Start Radius
    {Add::Percent,  TW, {}, 1},                      // 12 Central Angle
    {Add::Percent,  TW, {}, 1},                      // 13 Softness
    {Add::Checkbox, 0,  {}, 0},                      // 14 Whole Area
    {Add::Popup,    0,  LumoraEffect::CHANNEL_ITEMS, 0},    // 15 Channel
    {Add::Color,    TW, {}, 0},                      // 16 Reference Color
    {Add::CustomChannel, 0, {}, 0},                  // 17 Custom Channel
    {Add::Percent,  TW, {}, 3},                      // 18 Threshold
    {Add::Checkbox, TW, {}, 0},                      // 19 Over Threshold
    {Add::Popup,    0,  COLOR_MODE_ITEMS, 0},        // 20 Color Mode
    {Add::Color,    TW, {}, 0},                      // 21 Start Color
    {Add::Angle,    TW, {}, 0},                      // 22 Start Hue
    {Add::Percent,  TW, {}, 1},                      // 23 Start Lightness
    {Add::Percent,  TW, {}, 1},                      // 24 Start Saturation
    {Add::Color,    TW, {}, 0},                      // 25 Mid Color
    {Add::Color,    TW, {}, 0},                      // 26 End Color
    {Add::Angle,    TW, {}, 0},                      // 27 End Hue
    {Add::Percent,  TW, {}, 1},                      // 28 End Lightness
    {Add::Percent,  TW, {}, 1},                      // 29 End Saturation
    {Add::Float,    TW, {}, 3},                      // 30 Blend Power
    {Add::Percent,  TW, {}, 1},                      // 31 Blend with Original
    {Add::Percent,  TW, {}, 1},                      // 32 Start Opacity
    {Add::Percent,  TW, {}, 1},                      // 33 End Opacity
    {Add::Popup,    0,  COMPOSITE_ITEMS, 0},         // 34 Composite Settings
    {Add::Percent,  TW, {}, 1},                      // 35 Source Opacity
    {Add::Percent,  TW, {}, 1},                      // 36 Vorla Opacity
    {Add::Popup,    0,  LumoraEffect::BLENDING_MODE_ITEMS, 0},  // 37 Blending Mode
    {Add::Checkbox, TW, {}, 0},                      // 38 Grow Bounds
};
// clang-format on

static_assert(Lumora::Plugin::namesTerminated(PARAM_DEFS));
static_assert(Lumora::Plugin::idsInAddOrder(PARAM_DEFS));
static_assert(PARAM_DEFS[PARAM_COUNT - 1].id == PARAM_COUNT, "row r has id r");
static_assert(LumoraEffect::popupsConsistent(PARAM_DEFS, PARAM_SETUP),
              "popup item counts must match the rows and stay below 32768");
static_assert(PARAM_DEFS[CUSTOM_CHANNEL - 1].kind == Lumora::Plugin::KIND_CUSTOM);

}  // namespace Filter
