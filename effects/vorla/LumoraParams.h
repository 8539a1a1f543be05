// The smear effect's controls: one table row per host parameter, row r has
// the host parameter index r (index 0 is the input layer).
#pragma once

#include "lumora/plugin/param_setup.h"
#include "lumora/plugin/plugin.h"
#include "stretch/BlendingModes.h"
#include "stretch/PixelFunctions.h"

namespace Filter {

// Number of rows in PARAM_DEFS and in PARAM_SETUP. The input layer at host index 0 has no row, so
// the tables cover host indices 1 to PARAM_COUNT, and host index r sits at array position r - 1
// (see the checks at the end of the file).
inline constexpr int PARAM_COUNT = 38;

// Host parameter indices.
enum ParamIndex : int {
    // Indices start at 1 and each later enumerator counts up by one, so GROW_BOUNDS comes out as
    // 38, which equals PARAM_COUNT. Inserting, removing or reordering an enumerator shifts every
    // later index. Both tables must then change to match. The static_asserts below catch only part
    // of such a mismatch: the last id, and the kinds at CUSTOM_CHANNEL and GROW_BOUNDS.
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
    // Over Threshold is only a checkbox index here; how it changes the Threshold test is not
    // decided in this file.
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

// Popup item texts and their values; "Channel" and "Blending Mode" are the
// stretch effect's (stretch/PixelFunctions.h, stretch/BlendingModes.h).
inline constexpr char TYPE_ITEMS[] = "Intensest|Weakest|Nearest|Farthest|First|Last|Average";
// Popup values are 1-based and follow TYPE_ITEMS left to right, so "Intensest" is 1 and "Average"
// is 7. This matches the Type row's I(1) to I(7). A new item must be added to both the text and
// the enum, in the same place.
enum Type : std::int32_t {
    TYPE_INTENSEST = 1,
    TYPE_WEAKEST,
    TYPE_NEAREST,
    TYPE_FARTHEST,
    TYPE_FIRST,
    TYPE_LAST,
    TYPE_AVERAGE,
};

// The UI's shapeOf switches on these two values. Any other stored value selects no handle set.
inline constexpr char SHAPE_ITEMS[] = "Linear|Radial";
enum Shape : std::int32_t { SHAPE_LINEAR = 1, SHAPE_RADIAL };

// The UI tests only for RADIAL_DIRECTION_INWARD. Any other value is handled as outward.
inline constexpr char RADIAL_DIRECTION_ITEMS[] = "Inward|Outward";
enum RadialDirection : std::int32_t { RADIAL_DIRECTION_INWARD = 1, RADIAL_DIRECTION_OUTWARD };

// Ten items for values 1 to 10, matching the Color Mode row's upper bound of I(10). Item k of the
// text is enum value k.
inline constexpr char COLOR_MODE_ITEMS[] = "Tint|Tint 2|Tint 3|Fill|Fill 2|Fill 3|Duotone|Tritone|HLS|HLS 2";
enum ColorMode : std::int32_t {
    COLOR_MODE_TINT = 1,
    COLOR_MODE_TINT_2,
    COLOR_MODE_TINT_3,
    COLOR_MODE_FILL,
    COLOR_MODE_FILL_2,
    COLOR_MODE_FILL_3,
    COLOR_MODE_DUOTONE,
    COLOR_MODE_TRITONE,
    COLOR_MODE_HLS,
    COLOR_MODE_HLS_2,
};

// Three items for values 1 to 3, matching the Composite Settings row's range.
inline constexpr char COMPOSITE_ITEMS[] = "On Source|Behind Source|Vorla Only";
enum Composite : std::int32_t { COMPOSITE_ON_SOURCE = 1, COMPOSITE_BEHIND_SOURCE, COMPOSITE_VORLA_ONLY };

// Starting text of the Custom Channel row. That row is KIND_CUSTOM and carries no value slots in
// PARAM_DEFS. The module hands this text on as SmearEffect::CUSTOM_CHANNEL_DEFAULT.
inline constexpr char CUSTOM_CHANNEL_DEFAULT[] = "a * r * s";

using Lumora::Plugin::Add;
using Lumora::Plugin::ParameterDef;
using Lumora::Plugin::ParamSetup;
using Lumora::Plugin::TW;
using namespace Lumora::Plugin::Slots;
using enum Lumora::Plugin::Kind;

// clang-format off
inline constexpr ParameterDef PARAM_DEFS[PARAM_COUNT] = {
    {"Type",                KIND_POPUP,   1, I(1), I(1), I(7)},
    {"Vorla",               KIND_POPUP,   2, I(0), I(0), I(50000), I(0), I(100)},
    {"Infinite Vorla",      KIND_BOOL,    3, B(false)},
    {"Shape",               KIND_POPUP,   4, I(1), I(1), I(2)},
    {"Center",              KIND_POINT,   5, P(50, 50)},
    {"Direction",           KIND_ANGLE,   6, D(90)},
    {"Length",              KIND_POPUP,   7, I(500), I(0), I(1000000), I(100), I(2000)},
    {"Infinite Length",     KIND_BOOL,    8, B(true)},
    {"Width",               KIND_DOUBLE,  9, D(200), D(0), D(100000), D(0), D(1000)},
    {"Radial Direction",    KIND_POPUP,  10, I(2), I(1), I(2)},
    {"Start Radius",        KIND_DOUBLE, 11, D(100), D(0), D(100000), D(10), D(500)},
    {"Central Angle",       KIND_DOUBLE, 12, D(100), D(0), D(100), D(0), D(100)},
    {"Softness",            KIND_DOUBLE, 13, D(0), D(0), D(100), D(0), D(100)},
    {"Whole Area",          KIND_BOOL,   14, B(false)},
    {"Channel",             KIND_POPUP,  15, I(1), I(1), I(12)},
    {"Reference Color",     KIND_COLOR,  16, C(1, 0, 0)},
    {"Custom Channel",      KIND_CUSTOM, 17},
    {"Threshold",           KIND_DOUBLE, 18, D(80), D(0), D(1000), D(0), D(100)},
    {"Over Threshold",      KIND_BOOL,   19, B(false)},
    {"Color Mode",          KIND_POPUP,  20, I(1), I(1), I(10)},
    {"Start Color",         KIND_COLOR,  21, C(1, 1, 1)},
    {"Start Hue",           KIND_ANGLE,  22, D(0)},
    {"Start Lightness",     KIND_DOUBLE, 23, D(100), D(0), D(10000), D(0), D(200)},
    {"Start Saturation",    KIND_DOUBLE, 24, D(100), D(0), D(10000), D(0), D(200)},
    {"Mid Color",           KIND_COLOR,  25, C(0.5f, 0.5f, 0.5f)},
    {"End Color",           KIND_COLOR,  26, C(0, 0, 0)},
    {"End Hue",             KIND_ANGLE,  27, D(0)},
    {"End Lightness",       KIND_DOUBLE, 28, D(100), D(0), D(10000), D(0), D(200)},
    {"End Saturation",      KIND_DOUBLE, 29, D(100), D(0), D(10000), D(0), D(200)},
    {"Blend Power",         KIND_DOUBLE, 30, D(1), D(0.001), D(100), D(0.25), D(5)},
    {"Blend with Original", KIND_DOUBLE, 31, D(0), D(0), D(100), D(0), D(100)},
    {"Start Opacity",       KIND_DOUBLE, 32, D(100), D(-10000), D(10000), D(0), D(100)},
    {"End Opacity",         KIND_DOUBLE, 33, D(100), D(-10000), D(10000), D(0), D(100)},
    {"Composite Settings",  KIND_POPUP,  34, I(1), I(1), I(3)},
    {"Source Opacity",      KIND_DOUBLE, 35, D(100), D(0), D(100), D(0), D(100)},
    {"Vorla Opacity",       KIND_DOUBLE, 36, D(100), D(0), D(100), D(0), D(100)},
    {"Blending Mode",       KIND_POPUP,  37, I(1), I(1), I(Stretcher::BLENDING_MODE_COUNT)},
    {"Grow Bounds",         KIND_BOOL,   38, B(true)},
};

// Second table, parallel to PARAM_DEFS: the same row count and the same order. Each entry gives
// the add function, the TW column, the item text for popups and a trailing number. Row k here
// belongs with row k of PARAM_DEFS, so both tables must change together. The trailing comments
// give each row's host index.
inline constexpr ParamSetup PARAM_SETUP[PARAM_COUNT] = {
    {Add::Popup,         0,  TYPE_ITEMS, 0},                      // 1 Type
    {Add::Slider,        TW, {}, 0},                              // 2 Vorla
    {Add::Checkbox,      TW, {}, 0},                              // 3 Infinite Vorla
    {Add::Popup,         0,  SHAPE_ITEMS, 0},                     // 4 Shape
    {Add::Point,         0,  {}, 0},                              // 5 Center
    {Add::Angle,         TW, {}, 0},                              // 6 Direction
    {Add::Slider,        TW, {}, 0},                              // 7 Length
    {Add::Checkbox,      TW, {}, 0},                              // 8 Infinite Length
    {Add::Float,         TW, {}, 1},                              // 9 Width
    {Add::Popup,         0,  RADIAL_DIRECTION_ITEMS, 0},          // 10 Radial Direction
    {Add::Float,         TW, {}, 1},                              // 11 Start Radius
    {Add::Percent,       TW, {}, 1},                              // 12 Central Angle
    {Add::Percent,       TW, {}, 1},                              // 13 Softness
    {Add::Checkbox,      0,  {}, 0},                              // 14 Whole Area
    {Add::Popup,         0,  Stretcher::CHANNEL_ITEMS, 0},        // 15 Channel
    {Add::Color,         TW, {}, 0},                              // 16 Reference Color
    {Add::CustomChannel, 0,  {}, 0},                              // 17 Custom Channel
    {Add::Percent,       TW, {}, 3},                              // 18 Threshold
    {Add::Checkbox,      TW, {}, 0},                              // 19 Over Threshold
    {Add::Popup,         0,  COLOR_MODE_ITEMS, 0},                // 20 Color Mode
    {Add::Color,         TW, {}, 0},                              // 21 Start Color
    {Add::Angle,         TW, {}, 0},                              // 22 Start Hue
    {Add::Percent,       TW, {}, 1},                              // 23 Start Lightness
    {Add::Percent,       TW, {}, 1},                              // 24 Start Saturation
    {Add::Color,         TW, {}, 0},                              // 25 Mid Color
    {Add::Color,         TW, {}, 0},                              // 26 End Color
    {Add::Angle,         TW, {}, 0},                              // 27 End Hue
    {Add::Percent,       TW, {}, 1},                              // 28 End Lightness
    {Add::Percent,       TW, {}, 1},                              // 29 End Saturation
    {Add::Float,         TW, {}, 3},                              // 30 Blend Power
    {Add::Percent,       TW, {}, 1},                              // 31 Blend with Original
    {Add::Percent,       TW, {}, 1},                              // 32 Start Opacity
    {Add::Percent,       TW, {}, 1},                              // 33 End Opacity
    {Add::Popup,         0,  COMPOSITE_ITEMS, 0},                 // 34 Composite Settings
    {Add::Percent,       TW, {}, 1},                              // 35 Source Opacity
    {Add::Percent,       TW, {}, 1},                              // 36 Vorla Opacity
    {Add::Popup,         0,  Stretcher::BLENDING_MODE_ITEMS, 0},  // 37 Blending Mode
    {Add::Checkbox,      TW, {}, 0},                              // 38 Grow Bounds
};
// clang-format on

static_assert(Lumora::Plugin::namesTerminated(PARAM_DEFS));
// Checks that each row's id follows the order in which the rows are added.
static_assert(Lumora::Plugin::idsInAddOrder(PARAM_DEFS));
// Ties the last row's id to PARAM_COUNT, and so to GROW_BOUNDS. A row dropped or added without
// updating the count fails here.
static_assert(PARAM_DEFS[PARAM_COUNT - 1].id == PARAM_COUNT, "row r has id r");
// Catches a row whose add function does not fit its kind, or a popup whose item text does not fit
// its value range. Channel and Blending Mode take their item texts from the stretch effect, so a
// change there is checked here too.
static_assert(Lumora::Plugin::rowsConsistent(PARAM_DEFS, PARAM_SETUP),
              "every row's add function must fit its kind, popups their item counts");
// Spot checks that the enum lines up with the table at the two indices the module exports. Index r
// is read at array position r - 1.
static_assert(PARAM_DEFS[CUSTOM_CHANNEL - 1].kind == KIND_CUSTOM);
static_assert(PARAM_DEFS[GROW_BOUNDS - 1].kind == KIND_BOOL);

}  // namespace Filter
