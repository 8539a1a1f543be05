/*
 * Pins the stretch effect's parameter table. PARAM_DEFS holds each row's name, kind, id, defaults
 * and ranges. PARAM_SETUP holds the matching flags, precision, add style and popup items. Both are
 * indexed by row id minus one. The tests compare whole columns against literal lists and then
 * spot-check single defaults and ranges through the named row constants, so reordering, inserting
 * or renaming a row fails the first test.
 */
#include "stretch/LumoraParams.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace Stretcher;

TEST(StretchParams, RowsInOrderWithTheirNamesAndKinds) {
    struct Expected {
        char const* name;
        int kind;
    };
    // The list is sized by PARAM_COUNT: more initialisers than rows will not compile, and if the
    // table grows the extra entries are value-initialised with null names, so EXPECT_STREQ fails
    // on them.
    Expected const rows[PARAM_COUNT] = {
        {"Type", 3},
        {"Displacement", 2},
        {"Transition Limit", 4},
        {"Scroll", 4},
        {"Shape", 3},
        {"Center", 6},
        {"Direction", 5},
        {"Length", 4},
        {"Infinite Length", 2},
        {"Linear Direction", 3},
        {"Width", 4},
        {"Infinite Width", 2},
        {"Edge Angle", 5},
        {"Absolute Edge Angle", 2},
        {"Fixed End", 2},
        {"Transition Section", 4},
        {"Start Radius", 4},
        {"Central Angle", 4},
        {"Color Mode", 3},
        {"Start Color", 8},
        {"Start Hue", 5},
        {"Start Lightness", 4},
        {"Start Saturation", 4},
        {"Mid Color", 8},
        {"End Color", 8},
        {"End Hue", 5},
        {"End Lightness", 4},
        {"End Saturation", 4},
        {"Blend Power", 4},
        {"Blend with Original", 4},
        {"Start Opacity", 4},
        {"End Opacity", 4},
        {"Apply To Displacement", 2},
        {"Channel", 3},
        {"Reference Color", 8},
        {"Custom Channel", -1},
        {"Threshold", 4},
        {"Threshold Softness", 4},
        {"Cut Off Displacement", 2},
        {"Wrap", 3},
        {"Composite Settings", 3},
        {"Source Opacity", 4},
        {"Stretch Opacity", 4},
        {"Blending Mode", 3},
        {"Grow Bounds", 2},
    };
    for (int r = 0; r < PARAM_COUNT; ++r) {
        EXPECT_STREQ(PARAM_DEFS[r].name, rows[r].name) << r + 1;
        EXPECT_EQ(PARAM_DEFS[r].kind, rows[r].kind) << rows[r].name;
        // Ids run from 1 with no gaps, which is why every other test reaches a row as
        // PARAM_DEFS[id - 1].
        EXPECT_EQ(PARAM_DEFS[r].id, r + 1) << rows[r].name;
    }
}

TEST(StretchParams, FlagsPerRow) {
    // These are row ids, not indices. The loop runs 1..PARAM_COUNT and subtracts one to index, so
    // id 1 (Type) and id 44 (Blending Mode) must have no flags, while id 2 (Displacement) must
    // carry PF_ParamFlag_COLLAPSE_TWIRLY.
    std::set<int> const flagless{1, 4, 5, 9, 12, 19, 34, 36, 40, 41, 44};
    for (int r = 1; r <= PARAM_COUNT; ++r) {
        A_long const expected = flagless.count(r) ? 0 : PF_ParamFlag_COLLAPSE_TWIRLY;
        EXPECT_EQ(PARAM_SETUP[r - 1].flags, expected) << PARAM_DEFS[r - 1].name;
    }
}

TEST(StretchParams, DefaultsAndRanges) {
    // Wrap's default item is 2, which the render-block test maps to edge wrapping.
    EXPECT_EQ(PARAM_DEFS[WRAP - 1].defaultValue.integer, 2);
    for (int r : {APPLY_TO_DISPLACEMENT, CUT_OFF_DISPLACEMENT, GROW_BOUNDS}) {
        EXPECT_TRUE(PARAM_DEFS[r - 1].defaultValue.boolean) << r;
    }
    for (int r : {DISPLACEMENT, INFINITE_LENGTH, INFINITE_WIDTH}) {
        EXPECT_FALSE(PARAM_DEFS[r - 1].defaultValue.boolean) << r;
    }
    // Opacities accept -10000..10000 while the slider spans only 0..100, so typed values can lie
    // outside the slider's range.
    for (int r : {START_OPACITY, END_OPACITY}) {
        auto const& row = PARAM_DEFS[r - 1];
        EXPECT_EQ(row.validMin.real, -10000);
        EXPECT_EQ(row.validMax.real, 10000);
        EXPECT_EQ(row.sliderMin.real, 0);
        EXPECT_EQ(row.sliderMax.real, 100);
        EXPECT_EQ(PARAM_SETUP[r - 1].add, Add::Percent);
    }
    for (int r : {START_LIGHTNESS, START_SATURATION, END_LIGHTNESS, END_SATURATION}) {
        auto const& row = PARAM_DEFS[r - 1];
        EXPECT_EQ(row.validMax.real, 10000);
        EXPECT_EQ(row.sliderMax.real, 200);
    }
    EXPECT_EQ(PARAM_DEFS[TRANSITION_SECTION - 1].validMin.real, 1);
    // Blend Power may not reach 0; its smallest value, 0.001, needs the three decimals of
    // precision to show.
    EXPECT_EQ(PARAM_DEFS[BLEND_POWER - 1].validMin.real, 0.001);
    EXPECT_EQ(PARAM_SETUP[BLEND_POWER - 1].precision, 3);
    EXPECT_EQ(PARAM_SETUP[THRESHOLD - 1].precision, 2);
    EXPECT_EQ(PARAM_DEFS[CENTER - 1].defaultValue.point.x, 50);
    EXPECT_EQ(PARAM_DEFS[MID_COLOR - 1].defaultValue.color.green, 0.5f);

    // The custom channel row holds nothing of its own.
    auto const& custom = PARAM_DEFS[CUSTOM_CHANNEL - 1];
    // Every union slot of the custom channel row is checked byte by byte, so the check holds
    // whichever member the union is read through.
    for (auto const* slot :
         {&custom.defaultValue, &custom.validMin, &custom.validMax, &custom.sliderMin, &custom.sliderMax}) {
        for (auto b : slot->bytes) EXPECT_EQ(b, 0);
    }
}

TEST(StretchParams, PopupItems) {
    struct Case {
        int row;
        int count;
    };
    Case const cases[] = {{TYPE, 5},     {SHAPE, 2}, {LINEAR_DIRECTION, 4},   {COLOR_MODE, 8},
                          {CHANNEL, 12}, {WRAP, 4},  {COMPOSITE_SETTINGS, 4}, {BLENDING_MODE, 31}};
    for (auto const& c : cases) {
        EXPECT_EQ(PARAM_SETUP[c.row - 1].add, Add::Popup);
        // For each popup the valid maximum equals its item count, and popupItemCount over the
        // "|"-separated item string must agree with it; for example, the twelve channel names give
        // 12.
        EXPECT_EQ(PARAM_DEFS[c.row - 1].validMax.integer, c.count);
        EXPECT_EQ(Lumora::Plugin::popupItemCount(PARAM_SETUP[c.row - 1].items), c.count);
    }
    EXPECT_STREQ(PARAM_SETUP[CHANNEL - 1].items.data(),
                 "Luminance|Red|Green|Blue|Alpha|Hue|Saturation|Lightness|Brightness|Distance from "
                 "Color(RGB)|Distance from Color(HSB)|Custom");
}
