// The linear fitting effect's controls: one table row per host parameter,
// row r has the host parameter index r (index 0 is the input layer).
#pragma once

#include "lumora/plugin/block_popups.h"
#include "lumora/plugin/param_setup.h"
#include "lumora/plugin/plugin.h"

#include <cstdint>

namespace Fitting {

using namespace Lumora::Blocks;

// The count of rows in both PARAM_DEFS and PARAM_SETUP. The assert below checks it against the
// last row's id, so a new control needs this raised, a new enumerator, and a row at the same
// position in each table.
inline constexpr int PARAM_COUNT = 24;

// Host parameter indices.
enum ParamIndex : int {
    // The enumerators run 1..24 in table order. They serve as host parameter indices, as in
    // UpdateParams' params[EDGE_MODE], where index 0 is the input layer. The render reads
    // values[index - 1]. Reordering rows without reordering these names makes both sides read the
    // wrong control.
    CHANNEL = 1,
    THRESHOLD,
    SAMPLING,
    FITTING_MAP,
    BLOCK_HEIGHT,
    MINIMUM_LENGTH,
    MAXIMUM_LENGTH,
    DIRECTION,
    DIRECTION_MODE,
    DIRECTION_SEED,
    START,
    START_NOISE,
    START_SEED,
    OFFSET,
    VERTICAL_GAP,
    HORIZONTAL_GAP,
    SPAN,
    EDGE_THICKNESS,
    EDGE_MODE,
    EDGE_HUE,
    EDGE_LIGHTNESS,
    EDGE_SATURATION,
    EDGE_COLOR,
    SWAP_COLORS,
};

// Popup item texts and their values; "Sampling" and "Direction Mode" are the
// block effects' (lumora/plugin/block_popups.h).
inline constexpr char CHANNEL_ITEMS[] = "RGB|Luminance|Red|Green|Blue|Alpha|Hue|Lightness|Saturation";
// Popup item n of CHANNEL_ITEMS, counted from 1, has value n. The nine texts therefore match
// CHANNEL_RGB..CHANNEL_SATURATION and the Channel row's range I(1)..I(9). Reordering the texts
// changes what a stored value selects.
enum Channel : std::int32_t {
    CHANNEL_RGB = 1,
    CHANNEL_LUMINANCE,
    CHANNEL_RED,
    CHANNEL_GREEN,
    CHANNEL_BLUE,
    CHANNEL_ALPHA,
    CHANNEL_HUE,
    CHANNEL_LIGHTNESS,
    CHANNEL_SATURATION,
};

// Two items for a popup whose values are 1 and 2. UpdateParams compares the popup value with
// EDGE_MODE_HLS and EDGE_MODE_COLOR. Any other value leaves the edge controls' enabled state
// unchanged.
inline constexpr char EDGE_MODE_ITEMS[] = "HLS|Color";
enum EdgeMode : std::int32_t { EDGE_MODE_HLS = 1, EDGE_MODE_COLOR };

using Lumora::Plugin::Add;
using Lumora::Plugin::ParameterDef;
using Lumora::Plugin::ParamSetup;
using Lumora::Plugin::TW;
using namespace Lumora::Plugin::Slots;
using enum Lumora::Plugin::Kind;

// clang-format off
inline constexpr ParameterDef PARAM_DEFS[PARAM_COUNT] = {
    {"Channel",         KIND_POPUP,   1, I(1), I(1), I(9)},
    {"Threshold",       KIND_DOUBLE,  2, D(90), D(0), D(100), D(0), D(100)},
    {"Sampling",        KIND_POPUP,   3, I(1), I(1), I(2)},
    {"Fitting Map",     KIND_LAYER,   4, I(0)},
    {"Block Height",    KIND_POPUP,   5, I(20), I(1), I(50000), I(5), I(50)},
    {"Minimum Length",  KIND_POPUP,   6, I(5), I(1), I(10000), I(1), I(3)},
    {"Maximum Length",  KIND_DOUBLE,  7, D(100), D(0), D(100), D(0), D(100)},
    {"Direction",       KIND_ANGLE,   8, D(90)},
    {"Direction Mode",  KIND_POPUP,   9, I(1), I(1), I(5)},
    {"Direction Seed",  KIND_POPUP,  10, I(0), I(-1000000), I(1000000), I(0), I(20)},
    {"Start",           KIND_DOUBLE, 11, D(0), D(-1000000), D(1000000), D(0), D(100)},
    {"Start Noise",     KIND_DOUBLE, 12, D(0), D(-1000000), D(1000000), D(-100), D(100)},
    {"Start Seed",      KIND_POPUP,  13, I(0), I(-1000000), I(1000000), I(0), I(20)},
    {"Offset",          KIND_ANGLE,  14, D(0)},
    {"Vertical Gap",    KIND_POPUP,  15, I(0), I(0), I(10000), I(0), I(50)},
    {"Horizontal Gap",  KIND_POPUP,  16, I(0), I(0), I(10000), I(0), I(50)},
    {"Span",            KIND_DOUBLE, 17, D(1), D(1), D(100), D(1), D(10)},
    {"Edge Thickness",  KIND_POPUP,  18, I(0), I(0), I(1000), I(0), I(10)},
    {"Edge Mode",       KIND_POPUP,  19, I(1), I(1), I(2)},
    {"Edge Hue",        KIND_ANGLE,  20, D(0)},
    {"Edge Lightness",  KIND_DOUBLE, 21, D(100), D(0), D(10000), D(0), D(200)},
    {"Edge Saturation", KIND_DOUBLE, 22, D(100), D(0), D(10000), D(0), D(200)},
    {"Edge Color",      KIND_COLOR,  23, C(1, 1, 1)},
    {"Swap Colors",     KIND_BOOL,   24, B(false)},
};

// Row r pairs with PARAM_DEFS row r and adds that control to the host. The trailing comments give
// each row's host index. Popup rows name their item texts here, while the item count comes from
// the PARAM_DEFS range.
inline constexpr ParamSetup PARAM_SETUP[PARAM_COUNT] = {
    {Add::Popup,    0,  CHANNEL_ITEMS, 0},         // 1 Channel
    {Add::Percent,  TW, {}, 1},                    // 2 Threshold
    {Add::Popup,    0,  SAMPLING_ITEMS, 0},        // 3 Sampling
    {Add::Layer,    0,  {}, 0},                    // 4 Fitting Map
    {Add::Slider,   TW, {}, 0},                    // 5 Block Height
    {Add::Slider,   TW, {}, 0},                    // 6 Minimum Length
    {Add::Percent,  TW, {}, 1},                    // 7 Maximum Length
    {Add::Angle,    TW, {}, 0},                    // 8 Direction
    {Add::Popup,    0,  DIRECTION_MODE_ITEMS, 0},  // 9 Direction Mode
    {Add::Slider,   0,  {}, 0},                    // 10 Direction Seed
    {Add::Percent,  TW, {}, 1},                    // 11 Start
    {Add::Percent,  TW, {}, 1},                    // 12 Start Noise
    {Add::Slider,   0,  {}, 0},                    // 13 Start Seed
    {Add::Angle,    TW, {}, 0},                    // 14 Offset
    {Add::Slider,   TW, {}, 0},                    // 15 Vertical Gap
    {Add::Slider,   TW, {}, 0},                    // 16 Horizontal Gap
    {Add::Float,    TW, {}, 3},                    // 17 Span
    {Add::Slider,   TW, {}, 0},                    // 18 Edge Thickness
    {Add::Popup,    0,  EDGE_MODE_ITEMS, 0},       // 19 Edge Mode
    {Add::Angle,    TW, {}, 0},                    // 20 Edge Hue
    {Add::Percent,  TW, {}, 1},                    // 21 Edge Lightness
    {Add::Percent,  TW, {}, 1},                    // 22 Edge Saturation
    {Add::Color,    TW, {}, 0},                    // 23 Edge Color
    {Add::Checkbox, 0,  {}, 0},                    // 24 Swap Colors
};
// clang-format on

static_assert(Lumora::Plugin::namesTerminated(PARAM_DEFS));
// These compile-time checks stop the build when the two tables drift out of step with each other
// or with ParamIndex. They run where this header is compiled, not at load time.
static_assert(Lumora::Plugin::idsInAddOrder(PARAM_DEFS));
// This checks only the last row. With 24 rows and ids starting at 1, it holds only when the final
// row's id is 24.
static_assert(PARAM_DEFS[PARAM_COUNT - 1].id == PARAM_COUNT, "row r has id r");
// This is where a popup whose PARAM_DEFS range disagrees with its item text is caught. An example
// would be "Edge Mode" given I(3) as its maximum while EDGE_MODE_ITEMS has two items.
static_assert(Lumora::Plugin::rowsConsistent(PARAM_DEFS, PARAM_SETUP),
              "every row's add function must fit its kind, popups their item counts");

}  // namespace Fitting
