/*
 * Checks both parameter tables against a written-out copy. PARAM_DEFS holds each row's name, kind,
 * id and value limits; PARAM_SETUP, indexed the same way, holds how the row is added, its flags,
 * precision and popup items. Ids start at 1 while the arrays start at 0, so row r carries id r + 1
 * and constants such as VORLA index as VORLA − 1.
 */
#include "vorla/LumoraParams.h"

#include <gtest/gtest.h>

#include <set>

using namespace Filter;

TEST(VorlaParams, RowsInOrderWithTheirNamesKindsAndFlags) {
    struct Expected {
        char const* name;
        int kind;
        Add add;
    };
    // One expected row per parameter, in id order, so a moved or renamed row fails at its
    // position.
    Expected const rows[PARAM_COUNT] = {
        {"Type", 3, Add::Popup},
        {"Vorla", 3, Add::Slider},
        {"Infinite Vorla", 2, Add::Checkbox},
        {"Shape", 3, Add::Popup},
        {"Center", 6, Add::Point},
        {"Direction", 5, Add::Angle},
        {"Length", 3, Add::Slider},
        {"Infinite Length", 2, Add::Checkbox},
        {"Width", 4, Add::Float},
        {"Radial Direction", 3, Add::Popup},
        {"Start Radius", 4, Add::Float},
        {"Central Angle", 4, Add::Percent},
        {"Softness", 4, Add::Percent},
        {"Whole Area", 2, Add::Checkbox},
        {"Channel", 3, Add::Popup},
        {"Reference Color", 8, Add::Color},
        {"Custom Channel", -1, Add::CustomChannel},
        {"Threshold", 4, Add::Percent},
        {"Over Threshold", 2, Add::Checkbox},
        {"Color Mode", 3, Add::Popup},
        {"Start Color", 8, Add::Color},
        {"Start Hue", 5, Add::Angle},
        {"Start Lightness", 4, Add::Percent},
        {"Start Saturation", 4, Add::Percent},
        {"Mid Color", 8, Add::Color},
        {"End Color", 8, Add::Color},
        {"End Hue", 5, Add::Angle},
        {"End Lightness", 4, Add::Percent},
        {"End Saturation", 4, Add::Percent},
        {"Blend Power", 4, Add::Float},
        {"Blend with Original", 4, Add::Percent},
        {"Start Opacity", 4, Add::Percent},
        {"End Opacity", 4, Add::Percent},
        {"Composite Settings", 3, Add::Popup},
        {"Source Opacity", 4, Add::Percent},
        {"Vorla Opacity", 4, Add::Percent},
        {"Blending Mode", 3, Add::Popup},
        {"Grow Bounds", 2, Add::Checkbox},
    };
    // Ids whose setup has no flags: Type, Shape, Center, Radial Direction, Whole Area, Channel,
    // Custom Channel, Color Mode, Composite Settings and Blending Mode. Every other row must carry
    // exactly PF_ParamFlag_COLLAPSE_TWIRLY.
    std::set<int> const flagless{1, 4, 5, 10, 14, 15, 17, 20, 34, 37};
    for (int r = 0; r < PARAM_COUNT; ++r) {
        EXPECT_STREQ(PARAM_DEFS[r].name, rows[r].name) << r + 1;
        EXPECT_EQ(PARAM_DEFS[r].kind, rows[r].kind) << rows[r].name;
        EXPECT_EQ(PARAM_DEFS[r].id, r + 1) << rows[r].name;
        EXPECT_EQ(PARAM_SETUP[r].add, rows[r].add) << rows[r].name;
        EXPECT_EQ(PARAM_SETUP[r].flags, flagless.count(r + 1) ? 0 : PF_ParamFlag_COLLAPSE_TWIRLY)
            << rows[r].name;
    }
}

TEST(VorlaParams, DefaultsRangesAndItems) {
    // Each value is read through the union member that fits its row: integer for sliders and
    // popups, boolean for checkboxes, real for floats and percents.
    EXPECT_EQ(PARAM_DEFS[VORLA - 1].defaultValue.integer, 0);
    EXPECT_EQ(PARAM_DEFS[VORLA - 1].validMax.integer, 50000);
    EXPECT_EQ(PARAM_DEFS[LENGTH - 1].validMax.integer, 1000000);
    EXPECT_EQ(PARAM_DEFS[LENGTH - 1].sliderMin.integer, 100);
    EXPECT_TRUE(PARAM_DEFS[INFINITE_LENGTH - 1].defaultValue.boolean);
    EXPECT_TRUE(PARAM_DEFS[GROW_BOUNDS - 1].defaultValue.boolean);
    EXPECT_EQ(PARAM_DEFS[RADIAL_DIRECTION - 1].defaultValue.integer, 2);
    EXPECT_EQ(PARAM_DEFS[THRESHOLD - 1].defaultValue.real, 80);
    EXPECT_EQ(PARAM_DEFS[THRESHOLD - 1].validMax.real, 1000);
    EXPECT_EQ(PARAM_SETUP[THRESHOLD - 1].precision, 3);
    EXPECT_EQ(PARAM_DEFS[START_OPACITY - 1].validMin.real, -10000);
    EXPECT_EQ(PARAM_DEFS[BLEND_POWER - 1].validMin.real, 0.001);

    struct Case {
        int row;
        int count;
    };
    // Each popup's entry count is taken from its items text by popupItemCount.
    for (Case c : {Case{TYPE, 7}, Case{SHAPE, 2}, Case{RADIAL_DIRECTION, 2}, Case{CHANNEL, 12},
                   Case{COLOR_MODE, 10}, Case{COMPOSITE_SETTINGS, 3}, Case{BLENDING_MODE, 31}}) {
        EXPECT_EQ(Lumora::Plugin::popupItemCount(PARAM_SETUP[c.row - 1].items), c.count) << c.row;
    }
    // The channel and blending-mode texts are the stretch effect's, one string each.
    EXPECT_EQ(PARAM_SETUP[CHANNEL - 1].items.data(), Stretcher::CHANNEL_ITEMS);
    EXPECT_EQ(PARAM_SETUP[BLENDING_MODE - 1].items.data(), Stretcher::BLENDING_MODE_ITEMS);
}
