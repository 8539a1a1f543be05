// The stretch effect's controls: one table row per host parameter, row r has
// the host parameter index r (index 0 is the input layer).
#pragma once

#include "lumora/plugin/param_setup.h"
#include "lumora/plugin/plugin.h"
#include "stretch/BlendingModes.h"
#include "stretch/PixelFunctions.h"

namespace Stretcher {

// The tables have this many rows, one per control from TYPE (1) to GROW_BOUNDS (45). Index 0, the
// input layer, has no row, so host index r sits at array slot r - 1, as the asserts at the end
// use.
inline constexpr int PARAM_COUNT = 45;

// Host parameter indices.
enum ParamIndex : int {
    // Starts at 1 because index 0 is the input layer, and each later name is one more. Inserting
    // or moving a name shifts every later index, so the rows of PARAM_DEFS and PARAM_SETUP and
    // their ids must move with it.
    TYPE = 1,
    DISPLACEMENT,
    TRANSITION_LIMIT,
    SCROLL,
    SHAPE,
    CENTER,
    DIRECTION,
    LENGTH,
    INFINITE_LENGTH,
    LINEAR_DIRECTION,
    WIDTH,
    INFINITE_WIDTH,
    EDGE_ANGLE,
    ABSOLUTE_EDGE_ANGLE,
    FIXED_END,
    // Its row's minimum is 1, not 0, unlike the other distances.
    TRANSITION_SECTION,
    START_RADIUS,
    CENTRAL_ANGLE,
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
    APPLY_TO_DISPLACEMENT,
    CHANNEL,
    REFERENCE_COLOR,
    CUSTOM_CHANNEL,
    THRESHOLD,
    THRESHOLD_SOFTNESS,
    CUT_OFF_DISPLACEMENT,
    WRAP,
    COMPOSITE_SETTINGS,
    SOURCE_OPACITY,
    STRETCH_OPACITY,
    BLENDING_MODE,
    // The last index, 45, equals PARAM_COUNT.
    GROW_BOUNDS,
};

// Popup item texts and their values. "Channel" and "Blending Mode" are in
// stretch/PixelFunctions.h and stretch/BlendingModes.h, shared with the smear;
// "Color Mode" items are the colour rules there (COLOR_RULE_*).
inline constexpr char TYPE_ITEMS[] = "Normal|Mirror|Transition|Elastic|Scroll";
// Popup values are 1-based: item k of the text counts as value k. For example, "Elastic" is the
// fourth item, so TYPE_ELASTIC is 4, and the Type row's range I(1) to I(5) covers the five items.
enum Type : std::int32_t { TYPE_NORMAL = 1, TYPE_MIRROR, TYPE_TRANSITION, TYPE_ELASTIC, TYPE_SCROLL };

inline constexpr char SHAPE_ITEMS[] = "Linear|Radial";
// The overlay code picks its figure by these two values and returns no figure for any other value.
enum Shape : std::int32_t { SHAPE_LINEAR = 1, SHAPE_RADIAL };

inline constexpr char LINEAR_DIRECTION_ITEMS[] = "Normal|Inverse|Both|Mirror";
// The overlay draws a part behind the start edge for Inverse and Both: a straight copy for those
// two, a reflected one for Mirror, and none for Normal.
enum LinearDirection : std::int32_t {
    LINEAR_DIRECTION_NORMAL = 1,
    LINEAR_DIRECTION_INVERSE,
    LINEAR_DIRECTION_BOTH,
    LINEAR_DIRECTION_MIRROR,
};

// No enum here. The Color Mode row's maximum, I(8), must equal this item count.
inline constexpr char COLOR_MODE_ITEMS[] = "Tint|Tint 2|Tint 3|Fill|Fill 2|Fill 3|HLS|HLS 2";

inline constexpr char WRAP_ITEMS[] = "None|Edge|Repeat|Mirror";
// The Wrap row defaults to I(2), which is "Edge".
enum WrapItem : std::int32_t { WRAP_ITEM_NONE = 1, WRAP_ITEM_EDGE, WRAP_ITEM_REPEAT, WRAP_ITEM_MIRROR };

inline constexpr char COMPOSITE_ITEMS[] = "Normal|On Source|Behind Source|Stretch Only";
// The Composite Settings row defaults to I(1), which is "Normal".
enum Composite : std::int32_t {
    COMPOSITE_NORMAL = 1,
    COMPOSITE_ON_SOURCE,
    COMPOSITE_BEHIND_SOURCE,
    COMPOSITE_STRETCH_ONLY,
};

// The default text of the Custom Channel control, handed to the module through StretchEffect.
inline constexpr char CUSTOM_CHANNEL_DEFAULT[] = "a * r * s";

using Lumora::Plugin::ParameterDef;
using namespace Lumora::Plugin::Slots;
using enum Lumora::Plugin::Kind;

// clang-format off
inline constexpr ParameterDef PARAM_DEFS[PARAM_COUNT] = {
    {"Type",                  KIND_POPUP,   1, I(1), I(1), I(5)},
    {"Displacement",          KIND_BOOL,    2, B(false)},
    {"Transition Limit",      KIND_DOUBLE,  3, D(500), D(0), D(60000), D(0), D(1000)},
    {"Scroll",                KIND_DOUBLE,  4, D(0), D(-60000), D(60000), D(-1000), D(1000)},
    {"Shape",                 KIND_POPUP,   5, I(1), I(1), I(2)},
    {"Center",                KIND_POINT,   6, P(50, 50)},
    {"Direction",             KIND_ANGLE,   7, D(90)},
    {"Length",                KIND_DOUBLE,  8, D(500), D(0), D(60000), D(0), D(2000)},
    {"Infinite Length",       KIND_BOOL,    9, B(false)},
    {"Linear Direction",      KIND_POPUP,  10, I(1), I(1), I(4)},
    {"Width",                 KIND_DOUBLE, 11, D(200), D(0), D(60000), D(0), D(1000)},
    {"Infinite Width",        KIND_BOOL,   12, B(false)},
    {"Edge Angle",            KIND_ANGLE,  13, D(90)},
    {"Absolute Edge Angle",   KIND_BOOL,   14, B(false)},
    {"Fixed End",             KIND_BOOL,   15, B(false)},
    {"Transition Section",    KIND_DOUBLE, 16, D(100), D(1), D(60000), D(10), D(500)},
    {"Start Radius",          KIND_DOUBLE, 17, D(300), D(0), D(60000), D(50), D(500)},
    {"Central Angle",         KIND_DOUBLE, 18, D(100), D(0), D(100), D(0), D(100)},
    {"Color Mode",            KIND_POPUP,  19, I(1), I(1), I(8)},
    {"Start Color",           KIND_COLOR,  20, C(1, 1, 1)},
    {"Start Hue",             KIND_ANGLE,  21, D(0)},
    {"Start Lightness",       KIND_DOUBLE, 22, D(100), D(0), D(10000), D(0), D(200)},
    {"Start Saturation",      KIND_DOUBLE, 23, D(100), D(0), D(10000), D(0), D(200)},
    {"Mid Color",             KIND_COLOR,  24, C(0.5f, 0.5f, 0.5f)},
    {"End Color",             KIND_COLOR,  25, C(0, 0, 0)},
    {"End Hue",               KIND_ANGLE,  26, D(0)},
    {"End Lightness",         KIND_DOUBLE, 27, D(100), D(0), D(10000), D(0), D(200)},
    {"End Saturation",        KIND_DOUBLE, 28, D(100), D(0), D(10000), D(0), D(200)},
    {"Blend Power",           KIND_DOUBLE, 29, D(1), D(0.001), D(100), D(0.25), D(5)},
    {"Blend with Original",   KIND_DOUBLE, 30, D(0), D(0), D(100), D(0), D(100)},
    {"Start Opacity",         KIND_DOUBLE, 31, D(100), D(-10000), D(10000), D(0), D(100)},
    {"End Opacity",           KIND_DOUBLE, 32, D(100), D(-10000), D(10000), D(0), D(100)},
    {"Apply To Displacement", KIND_BOOL,   33, B(true)},
    {"Channel",               KIND_POPUP,  34, I(1), I(1), I(12)},
    {"Reference Color",       KIND_COLOR,  35, C(1, 0, 0)},
    {"Custom Channel",        KIND_CUSTOM, 36},
    {"Threshold",             KIND_DOUBLE, 37, D(0), D(0), D(100), D(0), D(100)},
    {"Threshold Softness",    KIND_DOUBLE, 38, D(10), D(0), D(100), D(0), D(100)},
    {"Cut Off Displacement",  KIND_BOOL,   39, B(true)},
    {"Wrap",                  KIND_POPUP,  40, I(2), I(1), I(4)},
    {"Composite Settings",    KIND_POPUP,  41, I(1), I(1), I(4)},
    {"Source Opacity",        KIND_DOUBLE, 42, D(100), D(0), D(100), D(0), D(100)},
    {"Stretch Opacity",       KIND_DOUBLE, 43, D(100), D(0), D(100), D(0), D(100)},
    {"Blending Mode",         KIND_POPUP,  44, I(1), I(1), I(BLENDING_MODE_COUNT)},
    {"Grow Bounds",           KIND_BOOL,   45, B(true)},
};
// clang-format on

using Lumora::Plugin::Add;
using Lumora::Plugin::ParamSetup;
using Lumora::Plugin::TW;

// clang-format off
inline constexpr ParamSetup PARAM_SETUP[PARAM_COUNT] = {
    {Add::Popup,         0,  TYPE_ITEMS, 0},              // 1 Type
    {Add::Checkbox,      TW, {}, 0},                      // 2 Displacement
    {Add::Float,         TW, {}, 1},                      // 3 Transition Limit
    {Add::Float,         0,  {}, 1},                      // 4 Scroll
    {Add::Popup,         0,  SHAPE_ITEMS, 0},             // 5 Shape
    {Add::Point,         TW, {}, 0},                      // 6 Center
    {Add::Angle,         TW, {}, 0},                      // 7 Direction
    {Add::Float,         TW, {}, 1},                      // 8 Length
    {Add::Checkbox,      0,  {}, 0},                      // 9 Infinite Length
    {Add::Popup,         TW, LINEAR_DIRECTION_ITEMS, 0},  // 10 Linear Direction
    {Add::Float,         TW, {}, 1},                      // 11 Width
    {Add::Checkbox,      0,  {}, 0},                      // 12 Infinite Width
    {Add::Angle,         TW, {}, 0},                      // 13 Edge Angle
    {Add::Checkbox,      TW, {}, 0},                      // 14 Absolute Edge Angle
    {Add::Checkbox,      TW, {}, 0},                      // 15 Fixed End
    {Add::Float,         TW, {}, 1},                      // 16 Transition Section
    {Add::Float,         TW, {}, 1},                      // 17 Start Radius
    {Add::Percent,       TW, {}, 1},                      // 18 Central Angle
    {Add::Popup,         0,  COLOR_MODE_ITEMS, 0},        // 19 Color Mode
    {Add::Color,         TW, {}, 0},                      // 20 Start Color
    {Add::Angle,         TW, {}, 0},                      // 21 Start Hue
    {Add::Percent,       TW, {}, 1},                      // 22 Start Lightness
    {Add::Percent,       TW, {}, 1},                      // 23 Start Saturation
    {Add::Color,         TW, {}, 0},                      // 24 Mid Color
    {Add::Color,         TW, {}, 0},                      // 25 End Color
    {Add::Angle,         TW, {}, 0},                      // 26 End Hue
    {Add::Percent,       TW, {}, 1},                      // 27 End Lightness
    {Add::Percent,       TW, {}, 1},                      // 28 End Saturation
    {Add::Float,         TW, {}, 3},                      // 29 Blend Power
    {Add::Percent,       TW, {}, 1},                      // 30 Blend with Original
    {Add::Percent,       TW, {}, 1},                      // 31 Start Opacity
    {Add::Percent,       TW, {}, 1},                      // 32 End Opacity
    {Add::Checkbox,      TW, {}, 0},                      // 33 Apply To Displacement
    {Add::Popup,         0,  CHANNEL_ITEMS, 0},           // 34 Channel
    {Add::Color,         TW, {}, 0},                      // 35 Reference Color
    {Add::CustomChannel, 0,  {}, 0},                      // 36 Custom Channel
    {Add::Percent,       TW, {}, 2},                      // 37 Threshold
    {Add::Percent,       TW, {}, 2},                      // 38 Threshold Softness
    {Add::Checkbox,      TW, {}, 0},                      // 39 Cut Off Displacement
    {Add::Popup,         0,  WRAP_ITEMS, 0},              // 40 Wrap
    {Add::Popup,         0,  COMPOSITE_ITEMS, 0},         // 41 Composite Settings
    {Add::Percent,       TW, {}, 1},                      // 42 Source Opacity
    {Add::Percent,       TW, {}, 1},                      // 43 Stretch Opacity
    {Add::Popup,         0,  BLENDING_MODE_ITEMS, 0},     // 44 Blending Mode
    {Add::Checkbox,      TW, {}, 0},                      // 45 Grow Bounds
};
// clang-format on

static_assert(Lumora::Plugin::namesTerminated(PARAM_DEFS));
// The ids must rise in the same order as the rows, because the host adds the parameters in row
// order.
static_assert(Lumora::Plugin::idsInAddOrder(PARAM_DEFS));
// This catches a PARAM_DEFS shorter than PARAM_COUNT, because its last slot would not hold a row
// with that id.
static_assert(PARAM_DEFS[PARAM_COUNT - 1].id == PARAM_COUNT, "row r has id r");
// PARAM_SETUP pairs with PARAM_DEFS slot by slot, so a row added to one table needs its partner in
// the other.
static_assert(Lumora::Plugin::rowsConsistent(PARAM_DEFS, PARAM_SETUP),
              "every row's add function must fit its kind, popups their item counts");
// The module reads these two indices by name through StretchEffect. If the enum drifted from the
// table, these kind checks would fail to compile.
static_assert(PARAM_DEFS[CUSTOM_CHANNEL - 1].kind == KIND_CUSTOM);
static_assert(PARAM_DEFS[GROW_BOUNDS - 1].kind == KIND_BOOL);

}  // namespace Stretcher
