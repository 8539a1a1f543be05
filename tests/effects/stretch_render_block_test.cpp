/*
 * Checks setCommonParameters, which turns the host's raw parameter values into a
 * StrecherParameters block, and getBlendingMode, which maps blending popup items to modes. Values
 * seeds one ParameterValue per row from the table's defaults. block() hands them to
 * setCommonParameters with a zeroed PF_InData carrying only the downsample factors, an
 * AEGP_SuiteHandler built on a null pointer, and an output origin. Each test overrides a few rows
 * and reads the resulting fields.
 */
#include "stretch/LumoraParams.h"
#include "stretch/Stretcher.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Stretcher;
using Lumora::Plugin::ParameterValue;

namespace {

// The values the render receives for the table's defaults.
struct Values {
    ParameterValue v[PARAM_COUNT];
    Values() {
        for (int r = 0; r < PARAM_COUNT; ++r) {
            v[r].id = PARAM_DEFS[r].id;
            v[r].kind = PARAM_DEFS[r].kind;
            v[r].value = PARAM_DEFS[r].defaultValue;
        }
    }
    // Takes a 1-based row id, matching the row constants, and returns the union so a test can
    // write .integer, .real or .point directly.
    Lumora::Plugin::ParameterUnionValue& operator[](int row) { return v[row - 1].value; }
};

StrecherParameters block(Values const& values, PF_RationalScale ds = {1, 1},
                         Lumora::Vector2<int> origin = {0, 0}, bool skipCustomChannel = false) {
    PF_InData in_data;
    std::memset(&in_data, 0, sizeof(in_data));
    in_data.downsample_x = ds;
    in_data.downsample_y = ds;
    AEGP_SuiteHandler suites(nullptr);
    StrecherParameters out;
    EXPECT_EQ(setCommonParameters(1, &in_data, suites, values.v, skipCustomChannel, origin, out),
              PF_Err_NONE);
    return out;
}

}  // namespace

TEST(StretchBlock, UnitsAndDownsampling) {
    Values values;
    values[CENTER].point = {60, 40};
    // A downsample of 1/2 halves lengths to 250. The centre is only shifted: (60,40) minus the
    // origin (-20,-10) gives (80,50).
    StrecherParameters const half = block(values, {1, 2}, {-20, -10});
    EXPECT_EQ(half.length, 250.0);  // a rational factor, not integer division
    EXPECT_EQ(half.transitionLimit, 250.0);
    EXPECT_EQ(half.center.x, 80.0);  // minus the output origin, not scaled
    EXPECT_EQ(half.center.y, 50.0);
    // The direction arrives in radians, pi/2 here.
    EXPECT_EQ(half.direction, 1.5707963267948966);
    EXPECT_FLOAT_EQ(half.thresholdSoftness, 0.1f);
    EXPECT_EQ(half.channel, 1);
    EXPECT_EQ(half.referenceColor, (Lumora::Color<float>{1, 1, 0, 0}));
    EXPECT_EQ(half.midColor, (Lumora::Color<float>{1, 0.5f, 0.5f, 0.5f}));
}

TEST(StretchBlock, WrapAndSeparateComposite) {
    struct Case {
        int item;
        Lumora::Wrap wrap;
    };
    // Items 1 to 4 map to none, edge, repeat and mirror; items 0 and 5, outside that span, fall
    // back to none.
    Case const wraps[] = {{1, Lumora::WRAP_NONE},   {2, Lumora::WRAP_EDGE}, {3, Lumora::WRAP_REPEAT},
                          {4, Lumora::WRAP_MIRROR}, {0, Lumora::WRAP_NONE}, {5, Lumora::WRAP_NONE}};
    for (auto const& c : wraps) {
        Values values;
        values[WRAP].integer = c.item;
        EXPECT_EQ(block(values).wrap, c.wrap) << c.item;
    }
    // Only the first composite item leaves separateComposite false; items 2 to 4 set it.
    bool const separate[] = {false, true, true, true};
    for (int item = 1; item <= 4; ++item) {
        Values values;
        values[COMPOSITE_SETTINGS].integer = item;
        EXPECT_EQ(block(values).separateComposite, separate[item - 1]) << item;
    }
}

TEST(StretchBlock, ColorRecordsByMode) {
    Values values;
    values[COLOR_MODE].integer = 7;
    values[START_OPACITY].real = 80;
    values[START_HUE].real = 30;
    values[START_LIGHTNESS].real = 50;
    values[START_SATURATION].real = 150;
    StrecherParameters const hls = block(values);
    // In mode 7 the start record holds opacity, hue, lightness and saturation. The percentages are
    // divided by 100 (80 becomes 0.8, 150 becomes 1.5), the hue stays at 30, and the mid colour is
    // zeroed.
    EXPECT_EQ(hls.startColor, (Lumora::Color<float>{0.8f, 30, 0.5f, 1.5f}));
    EXPECT_EQ(hls.midColor, (Lumora::Color<float>{0, 0, 0, 0}));

    values[COLOR_MODE].integer = 1;
    StrecherParameters const tint = block(values);
    // In mode 1 the start colour takes the start opacity, 0.8, as its alpha over white, and the
    // end colour is opaque black.
    EXPECT_EQ(tint.startColor, (Lumora::Color<float>{0.8f, 1, 1, 1}));
    EXPECT_EQ(tint.endColor, (Lumora::Color<float>{1, 0, 0, 0}));
}

TEST(StretchBlock, SkippedCustomChannelFallsBackToLuminanceWithoutReadingIt) {
    // No host at all: the stored text is not read.
    Values values;
    values[CHANNEL].integer = 12;
    StrecherParameters const out = block(values, {1, 1}, {0, 0}, true);
    EXPECT_EQ(out.channel, 1);
    EXPECT_FALSE(out.expression.valid());
}

TEST(StretchBlendingModes, PopupItemsToModes) {
    struct Case {
        int item;
        int mode;
    };
    // Items do not map one to one: items 2 and 3 share mode 10, and items 0, 32 and -4 give 0, the
    // same as item 1.
    Case const cases[] = {{1, 0},   {2, 10},  {3, 10},  {4, 3}, {8, 2},  {15, 5},
                          {23, 12}, {27, 14}, {31, 16}, {0, 0}, {32, 0}, {-4, 0}};
    for (auto const& c : cases) EXPECT_EQ(getBlendingMode(c.item), c.mode) << c.item;
    // "Multiply" reaches the host as its multiply transfer mode.
    EXPECT_EQ(Lumora::blend_cast<int>(getBlendingMode(4)), PF_Xfer_MULTIPLY);
}
