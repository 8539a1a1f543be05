/*
 * Exercises the stretch effect's per-pixel function builders. generateChannelFunction turns a
 * channel choice into a measure of a colour, and generateThresholdFunction turns that measure into
 * a pass weight. generateColorModeFunction recolours a pixel in place at a progress t, and
 * genereateEdgeWrapFunction moves points outside a w x h frame back onto it. Each builder reads a
 * StrecherParameters, so the helpers build minimal parameter sets and the tests call the returned
 * functions directly. Colours are written alpha first, then red, green and blue.
 */
#include "stretch/Stretcher.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using namespace Stretcher;
using Lumora::Color;
using Lumora::Vector2;
namespace CE = Lumora::ColorExpressionData;

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();

// Only the channel and reference colour are set, and every other field keeps its default. The
// default reference is opaque pure red, which the hue and distance cases are measured against.
StrecherParameters withChannel(int channel, Color<float> reference = {1, 1, 0, 0}) {
    StrecherParameters p;
    p.channel = channel;
    p.referenceColor = reference;
    return p;
}

// Builds the left-nested tree (a * b) * c from three single-letter variables.
CE::Expression product(char a, char b, char c) {
    auto ab =
        CE::makeExpression<CE::BinaryExpression>('*', CE::VariableExpression(a), CE::VariableExpression(b));
    return CE::makeExpression<CE::BinaryExpression>('*', ab, CE::VariableExpression(c));
}

CE::Expression constant(float v) { return CE::Expression(CE::ConstantExpression(v)); }

}  // namespace

TEST(StretchChannels, ValuesPerChannel) {
    struct Case {
        char const* what;
        int channel;
        Color<float> color;
        float expected;
    };
    // Channel values are scaled by alpha: half-transparent white reads 0.5 for luminance, and red
    // 0.8 at alpha 0.5 reads 0.4. Hue and distance compare against the red reference: grey has no
    // hue and reads as a full match, while cyan, the corner of the RGB cube opposite red, reads 0.
    // Channel numbers 0 and 13 fall outside 1..12 and give the constant 1.
    Case const cases[] = {
        {"luminance of white", 1, {1, 1, 1, 1}, 1.0f},
        {"luminance of half-transparent white", 1, {0.5f, 1, 1, 1}, 0.5f},
        {"red", 2, {0.5f, 0.8f, 0, 0}, 0.4f},
        {"alpha", 5, {0.25f, 1, 1, 1}, 0.25f},
        {"hue of red, reference red", 6, {1, 1, 0, 0}, 1.0f},
        {"hue of cyan, reference red", 6, {1, 0, 1, 1}, 0.29289f},
        {"hue of grey, reference red", 6, {1, 0.5f, 0.5f, 0.5f}, 1.0f},
        {"saturation of black", 7, {1, 0, 0, 0}, 0.0f},
        {"saturation of half red", 7, {1, 0.5f, 0.25f, 0.25f}, 0.5f},
        {"lightness", 8, {1, 1, 0.5f, 0}, 0.5f},
        {"brightness", 9, {0.5f, 0.2f, 0.8f, 0.1f}, 0.4f},
        {"RGB distance of black from red", 10, {1, 0, 0, 0}, 0.42265f},
        {"RGB distance of cyan from red", 10, {1, 0, 1, 1}, 0.0f},
        {"HSB distance of red from red", 11, {1, 1, 0, 0}, 1.0f},
        {"no channel 0", 0, {0, 0, 0, 0}, 1.0f},
        {"no channel 13", 13, {0.2f, 0.1f, 0.1f, 0.1f}, 1.0f},
    };
    for (auto const& c : cases) {
        EXPECT_NEAR(generateChannelFunction(withChannel(c.channel))(c.color), c.expected, 1e-5) << c.what;
    }
}

// Pins these float literals to the bit, so any change to a literal or its precision shows here.
TEST(StretchChannels, DistanceConstantsAreSinglePrecisionRoots) {
    // The largest distances in the three colour spaces.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(1.41421354f), 0x3FB504F3u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(1.7320508f), 0x3FDDB3D7u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(2.236068f), 0x400F1BBDu);
    // The run-time std::sqrt(2.0f) rounds to exactly the first literal, so the stored constant and
    // a computed root agree to the bit.
    EXPECT_EQ(std::sqrt(2.0f), 1.41421354f);
}

TEST(StretchChannels, CustomExpression) {
    StrecherParameters p = withChannel(12);
    p.expression = product('a', 'r', 's');
    auto channel = generateChannelFunction(p);
    // For opaque pure red the product reads 1, and an alpha of 0 zeroes it.
    EXPECT_FLOAT_EQ(channel({1, 1, 0, 0}), 1.0f);
    EXPECT_EQ(channel({0, 1, 0, 0}), 0.0f);

    struct Case {
        float value;
        float expected;
    };
    // Custom results are clamped into 0..1: 3 and +inf read 1, -2 and -inf read 0. NaN is not
    // clamped and comes through as NaN.
    for (Case c : {Case{3, 1}, Case{-2, 0}, Case{inf, 1}, Case{-inf, 0}}) {
        p.expression = constant(c.value);
        EXPECT_EQ(generateChannelFunction(p)({1, 1, 1, 1}), c.expected) << c.value;
    }
    p.expression = constant(std::nanf(""));
    EXPECT_TRUE(std::isnan(generateChannelFunction(p)({1, 1, 1, 1})));

    // Without a parsed expression the channel reads as "Luminance".
    p.expression = {};
    EXPECT_FLOAT_EQ(generateChannelFunction(p)({0.5f, 1, 1, 1}), 0.5f);
}

TEST(StretchThreshold, Ramps) {
    struct Case {
        float threshold, softness, channel, expected;
    };
    // Softness opens a linear ramp below the threshold. With threshold 0.5 and softness 0.1, a
    // measure of 0.45 lies half way from 0.4 to 0.5 and weighs 0.5; 0.4 and below weigh 0, and 0.5
    // and above weigh 1. With softness 0 the step is hard at the threshold, so 0.4999989 already
    // fails and threshold 0 passes a measure of 0.
    Case const cases[] = {
        {0.5f, 0.1f, 0.45f, 0.5f}, {0.5f, 0.1f, 0.5f, 1.0f},       {0.5f, 0.1f, 0.9f, 1.0f},
        {0.5f, 0.1f, 0.4f, 0.0f},  {0.5f, 0.1f, 0.1f, 0.0f},       {0.0f, 0.0f, 0.0f, 1.0f},
        {0.5f, 0.0f, 0.5f, 1.0f},  {0.5f, 0.0f, 0.4999989f, 0.0f},
    };
    for (auto const& c : cases) {
        StrecherParameters p = withChannel(5);  // alpha: the channel value is the alpha
        p.threshold = c.threshold;
        p.thresholdSoftness = c.softness;
        EXPECT_NEAR(generateThresholdFunction(p)({c.channel, 1, 1, 1}), c.expected, 2e-6)
            << c.threshold << " " << c.softness << " " << c.channel;
    }
}

TEST(StretchThreshold, AMeasureThatIsNotANumberPassesNone) {
    // Whatever the threshold and softness, even where every number passes.
    struct Case {
        float threshold, softness;
    };
    for (Case const c :
         {Case{0.0f, 0.0f}, Case{0.0f, 1.0f}, Case{0.5f, 0.1f}, Case{1.0f, 0.0f}, Case{-1.0f, 0.5f}}) {
        StrecherParameters p = withChannel(12);
        p.threshold = c.threshold;
        p.thresholdSoftness = c.softness;
        p.expression = constant(std::nanf(""));
        for (Color<float> const colour : {Color<float>{1, 1, 1, 1}, Color<float>{0, 0, 0, 0}}) {
            // A NaN measure weighs 0 in every case listed, including threshold 0 with softness 0,
            // where any number passes.
            EXPECT_EQ(generateThresholdFunction(p)(colour), 0.0f) << c.threshold << " " << c.softness;
        }
        // Infinite measures are numbers: the channel clamps them to 1 and 0.
        p.expression = constant(inf);
        EXPECT_EQ(generateThresholdFunction(p)({1, 1, 1, 1}), 1.0f) << c.threshold << " " << c.softness;
        p.expression = constant(-inf);
        // -inf clamps to 0, so only the cases with a threshold of 0 or below let it through.
        EXPECT_EQ(generateThresholdFunction(p)({1, 1, 1, 1}), c.threshold <= 0.0f ? 1.0f : 0.0f)
            << c.threshold << " " << c.softness;
    }
}

namespace {

// Baseline for the colour-mode tests: opaque white start, grey mid and black end, blend power 1
// and no mixing with the original. Each test overrides single fields.
StrecherParameters colorMode(int mode) {
    StrecherParameters p;
    p.colorMode = mode;
    p.startColor = {1, 1, 1, 1};
    p.midColor = {1, 0.5f, 0.5f, 0.5f};
    p.endColor = {1, 0, 0, 0};
    p.blendPower = 1;
    p.blendWithOriginal = 0;
    return p;
}

// The colour function edits its argument in place, so apply works on a copy and returns it.
Color<float> apply(StrecherParameters const& p, float t, Color<float> c) {
    generateColorModeFunction(p)(t, c);
    return c;
}

void expectColor(Color<float> const& got, Color<float> const& want, char const* what) {
    EXPECT_NEAR(got.alpha, want.alpha, 1e-6) << what;
    EXPECT_NEAR(got.red, want.red, 1e-6) << what;
    EXPECT_NEAR(got.green, want.green, 1e-6) << what;
    EXPECT_NEAR(got.blue, want.blue, 1e-6) << what;
}

}  // namespace

TEST(StretchColorModes, TintFillAndOpacityRamp) {
    Color<float> const pixel{1, 0.2f, 0.4f, 0.6f};
    // Mode 1 with a white start colour returns the pixel unchanged at t 0.3, even though the end
    // colour is black.
    expectColor(apply(colorMode(1), 0.3f, pixel), pixel, "tint with white");

    StrecherParameters fill = colorMode(4);
    fill.blendWithOriginal = 1;
    fill.startColor.alpha = 0.5f;
    fill.endColor.alpha = 0.5f;
    // With blendWithOriginal 1 the pixel keeps its own colour, and only the opacity of 0.5 at both
    // ends reaches its alpha.
    expectColor(apply(fill, 0.3f, pixel), {0.5f, 0.2f, 0.4f, 0.6f}, "fill blended with original");

    StrecherParameters ramp = colorMode(1);
    ramp.startColor.alpha = 1.5f;
    ramp.endColor.alpha = -0.5f;
    struct Case {
        float t, alpha;
    };
    // Opacity ramps linearly from the start alpha to the end alpha and is clamped to 0..1. Here
    // 1.5 - 2t gives 1.5 and 1 at t 0 and 0.25 (both read 1), 0.5 at t 0.5, and 0 and -0.5 at t
    // 0.75 and 1 (both read 0).
    for (Case c : {Case{0, 1}, Case{0.25f, 1}, Case{0.5f, 0.5f}, Case{0.75f, 0}, Case{1, 0}}) {
        EXPECT_NEAR(apply(ramp, c.t, pixel).alpha, c.alpha, 1e-6) << c.t;
    }
}

TEST(StretchColorModes, PoweredAndThreeStopModes) {
    Color<float> const white{1, 1, 1, 1};
    // Tint 3 at p = 0.5 is the mid colour.
    expectColor(apply(colorMode(3), 0.5f, white), {1, 0.5f, 0.5f, 0.5f}, "tint 3 at the middle");
    // Blend Power 2 at t = 0.5: a quarter of the way to the end colour, the
    // opacity ramp still half way.
    StrecherParameters tint2 = colorMode(2);
    tint2.blendPower = 2;
    tint2.endColor.alpha = 0;
    // Here 0.5 squared is 0.25, so white drops to 0.75, while the alpha ramp from 1 to 0 gives
    // 0.5.
    expectColor(apply(tint2, 0.5f, white), {0.5f, 0.75f, 0.75f, 0.75f}, "tint 2, power 2");
    // Fill 2 writes the target colour itself.
    expectColor(apply(colorMode(5), 1.0f, {1, 0.3f, 0.3f, 0.3f}), {1, 0, 0, 0}, "fill 2 at the end");
}

TEST(StretchColorModes, HlsShift) {
    StrecherParameters hls = colorMode(7);
    hls.startColor = {1, 120, 1, 1};  // hue offset, lightness and saturation factors
    // A 120 degree hue offset turns pure red into pure green. Grey has no saturation, so the
    // offset leaves it as it is.
    expectColor(apply(hls, 0.5f, {1, 1, 0, 0}), {1, 0, 1, 0}, "red turned to green");
    expectColor(apply(hls, 0.5f, {1, 0.3f, 0.3f, 0.3f}), {1, 0.3f, 0.3f, 0.3f}, "grey stays grey");

    StrecherParameters hls2 = colorMode(8);
    hls2.startColor = {1, 0, 1, 1};
    hls2.endColor = {1, 240, 1, 1};
    // Mode 8 runs the hue offset from the start's 0 to the end's 240, so t 0.5 applies 120 and
    // again gives green.
    expectColor(apply(hls2, 0.5f, {1, 1, 0, 0}), {1, 0, 1, 0}, "half way to a 240 degree turn");
}

TEST(StretchColorModes, UnknownModeChangesNothing) {
    StrecherParameters p = colorMode(9);
    p.startColor.alpha = 0;
    Color<float> const pixel{0.7f, 0.1f, 0.2f, 0.3f};
    // Mode 9 is not one of the known modes, and even a start opacity of 0 leaves the pixel's alpha
    // alone.
    expectColor(apply(p, 0.5f, pixel), pixel, "mode 9");
}

TEST(StretchEdgeWrap, AxisAlignedAndDiagonal) {
    struct Case {
        Vector2<double> direction;
        int w, h;
        Vector2<double> in, out;
    };
    double const k = std::sqrt(0.5);
    // Axis-aligned directions clamp only the coordinate along the direction, to 0..w-1 or 0..h-1,
    // so (120,70) under (1,0) becomes (99,70). A zero direction, and one whose x part is only
    // 5e-7, act like a vertical one. Diagonal directions slide the point along the direction line
    // until it meets the frame: (-10,50) under (k,k) moves 10 on each axis to (0,60). A point
    // already inside stays where it is.
    Case const cases[] = {
        {{1, 0}, 100, 50, {120, 70}, {99, 70}},      {{1, 0}, 100, 50, {-5, 10}, {0, 10}},
        {{-1, 0}, 100, 50, {-5, 10}, {0, 10}},       {{0, 1}, 100, 50, {120, 70}, {120, 49}},
        {{0, -1}, 100, 50, {5, -3}, {5, 0}},         {{0, 0}, 100, 50, {150, -8}, {150, 0}},
        {{5e-7, -1}, 100, 50, {150, 60}, {150, 49}}, {{k, k}, 100, 100, {-10, 50}, {0, 60}},
        {{k, k}, 100, 100, {30, 40}, {30, 40}},      {{k, -k}, 100, 100, {-10, 50}, {0, 40}},
        {{-k, k}, 100, 100, {110, 50}, {99, 61}},    {{-k, -k}, 100, 100, {50, 110}, {39, 99}},
    };
    for (auto const& c : cases) {
        Vector2<double> const got = genereateEdgeWrapFunction(c.direction, c.w, c.h)(c.in);
        EXPECT_NEAR(got.x, c.out.x, 1e-9) << c.in.x << "," << c.in.y;
        EXPECT_NEAR(got.y, c.out.y, 1e-9) << c.in.x << "," << c.in.y;
    }
    // Moved back along the direction by 72.1 and left outside: the mapping is
    // applied once.
    Vector2<double> const back = genereateEdgeWrapFunction({k, k}, 100, 100)({150, 20});
    // From (150,20) the point moves back 51 on each axis to reach x = 99, which leaves it at y =
    // -31.
    EXPECT_NEAR(back.x, 99, 1e-9);
    EXPECT_NEAR(back.y, -31, 1e-9);
}
