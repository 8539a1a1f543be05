#include "lumora/colorsys/colorsys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Lumora::Color;
using namespace Lumora::Colorsys;

namespace {

using C = Color<float>;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

void expectColor(C const& actual, C const& expected) {
    EXPECT_FLOAT_EQ(actual.alpha, expected.alpha);
    EXPECT_FLOAT_EQ(actual.red, expected.red);
    EXPECT_FLOAT_EQ(actual.green, expected.green);
    EXPECT_FLOAT_EQ(actual.blue, expected.blue);
}

struct ForwardCase {
    C rgb;
    C hls;  // {a, h, l, s}
    C hsb;  // {a, h, s, b}
};

TEST(Colorsys, ForwardConversions) {
    ForwardCase const cases[] = {
        {{1, 1, 0, 0}, {1, 0, 0.5f, 1}, {1, 0, 1, 1}},                       // red
        {{0.7f, 0.3f, 0.3f, 0.3f}, {0.7f, 0, 0.3f, 0}, {0.7f, 0, 0, 0.3f}},  // grey
        {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}},                          // black
        {{1, 1, 1, 0}, {1, 60, 0.5f, 1}, {1, 60, 1, 1}},                     // yellow: red wins the tie
        {{1, 0, 1, 1}, {1, 180, 0.5f, 1}, {1, 180, 1, 1}},                   // cyan: green wins the tie
        {{1, 0.5f, 0, 1}, {1, 270, 0.5f, 1}, {1, 270, 1, 1}},                // blue max, red above green
        {{1, 1, 0, 0.5f}, {1, 330, 0.5f, 1}, {1, 330, 1, 1}},                // negative red hue wrapped
        {{0.25f, 0, 1, 0}, {0.25f, 120, 0.5f, 1}, {0.25f, 120, 1, 1}},       // green, alpha kept
        {{1, 0.75f, 0.25f, 0.25f}, {1, 0, 0.5f, 0.5f}, {1, 0, 2.0f / 3.0f, 0.75f}},
        {{1, 0.6f, 0.8f, 0.6f}, {1, 120, 0.7f, 0.2f / 0.6f}, {1, 120, 0.25f, 0.8f}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rgb.red << "," << c.rgb.green << "," << c.rgb.blue);
        expectColor(rgbToHls(c.rgb), c.hls);
        expectColor(rgbToHsb(c.rgb), c.hsb);
    }
}

TEST(Colorsys, ValuesAboveOneAreNotClamped) {
    C const hls = rgbToHls({1, 2.0f, 1.0f, 1.0f});
    EXPECT_FLOAT_EQ(hls.green, 1.5f);  // lightness above 1
    EXPECT_FLOAT_EQ(hls.blue, -1.0f);  // d / (2 - max - min), outside 0..1
    EXPECT_FLOAT_EQ(rgbToHsb({1, 2.0f, 1.0f, 1.0f}).blue, 2.0f);
}

TEST(Colorsys, HlsSaturationWithZeroDenominatorIsZero) {
    // {1.5, 0.5, 0.5}: lightness 1, denominator 2 - max - min = 0.
    C const bright = rgbToHls({1, 1.5f, 0.5f, 0.5f});
    EXPECT_EQ(bright.blue, 0.0f);
    EXPECT_FLOAT_EQ(bright.green, 1.0f);
    // {0.5, -0.5, 0}: lightness 0, denominator max + min = 0.
    C const dark = rgbToHls({1, 0.5f, -0.5f, 0.0f});
    EXPECT_EQ(dark.blue, 0.0f);
    EXPECT_FLOAT_EQ(dark.green, 0.0f);
}

TEST(Colorsys, HlsToRgb) {
    struct Case {
        C hls;
        C rgb;
    };
    Case const cases[] = {
        {{1, 0, 0.5f, 1}, {1, 1, 0, 0}},
        {{1, 360, 0.5f, 1}, {1, 1, 0, 0}},  // as hue 0
        {{1, 330, 0.5f, 1}, {1, 1, 0, 0.5f}},
        {{1, -30, 0.5f, 1}, {1, 1, 0, 0.5f}},  // as hue 330
        {{1, 720 + 120, 0.5f, 1}, {1, 0, 1, 0}},
        {{1, 60, 0.5f, 1}, {1, 1, 1, 0}},
        {{1, 240, 0.5f, 1}, {1, 0, 0, 1}},
        {{1, 0, 1.5f, 1}, {1, 1, 1, 1}},                     // lightness clamped to 1
        {{1, 0, -0.2f, 1}, {1, 0, 0, 0}},                    // lightness clamped to 0
        {{1, 0, 0.5f, 2}, {1, 1, 0, 0}},                     // saturation 2 as 1
        {{0.3f, 0, 0.4f, -0.5f}, {0.3f, 0.4f, 0.4f, 0.4f}},  // grey
        {{1, 200, 1.7f, -0.5f}, {1, 1, 1, 1}},               // grey at the clamped lightness
        {{1, 0, 0.25f, 1}, {1, 0.5f, 0, 0}},                 // L < 0.5 branch
        {{1, 0, 0.75f, 0.5f}, {1, 0.875f, 0.625f, 0.625f}},  // L >= 0.5 branch
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "hls " << c.hls.red << "," << c.hls.green << "," << c.hls.blue);
        expectColor(hlsToRgb(c.hls), c.rgb);
    }
}

TEST(Colorsys, RoundTripThroughHls) {
    C const colours[] = {{1, 0.2f, 0.4f, 0.6f}, {0.5f, 0.9f, 0.1f, 0.3f}, {1, 0.5f, 0.5f, 0.1f}};
    for (C const& c : colours) {
        C const back = hlsToRgb(rgbToHls(c));
        EXPECT_NEAR(back.red, c.red, 1e-6f);
        EXPECT_NEAR(back.green, c.green, 1e-6f);
        EXPECT_NEAR(back.blue, c.blue, 1e-6f);
        EXPECT_EQ(back.alpha, c.alpha);
    }
}

TEST(Colorsys, NonFiniteInputGivesDefinedChannels) {
    // A NaN or infinite hue matches no hue range: every channel takes the low
    // level instead of staying unset.
    for (float hue : {kNaN, kInf, -kInf}) {
        C const rgb = hlsToRgb(C{1, hue, 0.5f, 1});
        EXPECT_EQ(rgb.red, 0.0f);
        EXPECT_EQ(rgb.green, 0.0f);
        EXPECT_EQ(rgb.blue, 0.0f);
    }
    // NaN lightness counts as 0, NaN saturation as grey.
    expectColor(hlsToRgb(C{1, 0, kNaN, 1}), C{1, 0, 0, 0});
    expectColor(hlsToRgb(C{1, 0, 0.5f, kNaN}), C{1, 0.5f, 0.5f, 0.5f});
}

}  // namespace
