// The smear's channel and colour-mode functions.
#include "stretch/PixelFunctions.h"
#include "vorla/LumoraParams.h"
#include "vorla/Vorla.h"

#include "lumora/custom_data/color_expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using Filter::VorlaParameters;
using Lumora::Color;

namespace {

// Quiet NaN used as either the value or the threshold in the valueFraction cases, where the
// expected fraction is 0.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Checks each float channel on its own, so a failure names that channel. Callers loosen the
// default 1e-6 tolerance to 1e-5 where interpolation rounding builds up.
void expectColor(PF_PixelFloat const& got, Color<float> const& want, float tol = 1e-6f) {
    EXPECT_NEAR(got.alpha, want.alpha, tol);
    EXPECT_NEAR(got.red, want.red, tol);
    EXPECT_NEAR(got.green, want.green, tol);
    EXPECT_NEAR(got.blue, want.blue, tol);
}

// The colour-mode callable writes into out instead of returning a pixel. The init argument lets a
// test preload a sentinel and see whether anything was written, and Pixel selects the 8-bit,
// 16-bit or float depth.
template <class Pixel>
Pixel apply(VorlaParameters const& p, Color<float> const& colour, float value, float t, float opacity,
            Pixel init = Pixel{}) {
    Pixel out = init;
    Filter::generateColorModeFunc<Pixel> (&p)(colour, value, t, opacity, out);
    return out;
}

// ---- channels ----------------------------------------------------------------------

TEST(VorlaChannel, IsTheStretchChannelRule) {
    VorlaParameters p;
    p.referenceColor = {1, 0.9f, 0.2f, 0.1f};
    Color<float> const colours[] = {{1, 0.2f, 0.4f, 0.6f},
                                    {0.5f, 0.9f, 0.1f, 0.3f},
                                    {0, 1, 1, 1},
                                    {1, 0, 0, 0},
                                    {0.7f, 1.5f, -0.2f, 0.5f}};
    // Channels 0 and 13 lie outside the real range, so the smear must match the stretch on unknown
    // channels too. The last colour has components outside 0 to 1.
    for (int channel = 0; channel <= 13; ++channel) {
        p.channel = channel;
        auto const smear = Filter::generateChannelFunc(p);
        auto const stretch = Stretcher::generateChannelFunction(channel, p.referenceColor, p.expression);
        for (auto const& c : colours) EXPECT_EQ(smear(c), stretch(c)) << "channel " << channel;
    }
}

TEST(VorlaChannel, PinnedValues) {
    using Lumora::ColorExpressionData::Expression;
    using Lumora::ColorExpressionData::VariableExpression;
    struct Case {
        char const* what;
        int channel;
        Color<float> colour;
        float value;
    };
    // Red case: 0.8 red times 0.5 alpha gives 0.4. The custom channel, given an expression that
    // reads r, returns 0.7 even at alpha 0. Channels 0 and 13 read 1 whatever the colour.
    Case const cases[] = {
        {"Red is weighted by alpha", 2, {0.5f, 0.8f, 0, 0}, 0.4f},
        {"Alpha", 5, {0.25f, 1, 1, 1}, 0.25f},
        {"Luminance", 1, {1, 1, 1, 1}, 1.0f},
        {"Custom is not weighted by alpha", 12, {0, 0.7f, 0, 0}, 0.7f},
        {"unknown channel 0 reads 1", 0, {0, 0, 0, 0}, 1.0f},
        {"unknown channel 13 reads 1", 13, {0, 0, 0, 0}, 1.0f},
    };
    for (auto const& c : cases) {
        VorlaParameters p;
        p.channel = c.channel;
        p.expression = Expression(VariableExpression('r'));
        EXPECT_FLOAT_EQ(Filter::generateChannelFunc(p)(c.colour), c.value) << c.what;
    }
}

// ---- colour modes ------------------------------------------------------------------

TEST(VorlaColorModes, ValueFraction) {
    struct Case {
        float value, threshold, q;
    };
    // Each case is value, threshold and expected q. Above the threshold q rises linearly to 1 at
    // value 1, e.g. (0.9 − 0.8) / (1 − 0.8) = 0.5, and it stays at 1 beyond that. A value at or
    // below the threshold, a threshold of 1 or more, or NaN gives 0.
    Case const cases[] = {
        {0.8f, 0.8f, 0.0f},
        {0.9f, 0.8f, 0.5f},
        {1.0f, 0.8f, 1.0f},
        {1.5f, 0.8f, 1.0f},
        {0.5f, 0.8f, 0.0f},
        // No range left at or above 100 %: no division by zero, no start colour.
        {1.0f, 1.0f, 0.0f},
        {2.0f, 1.0f, 0.0f},
        {0.0f, 2.0f, 0.0f},
        {3.0f, 2.0f, 0.0f},
        {NaN, 0.5f, 0.0f},
        {0.7f, NaN, 0.0f},
    };
    for (auto const& c : cases) {
        EXPECT_NEAR(Filter::valueFraction(c.value, c.threshold), c.q, 1e-6f)
            << c.value << " at threshold " << c.threshold;
    }
}

// Simple components let each expected colour be worked by hand. Color lists alpha first, then red,
// green, blue.
TEST(VorlaColorModes, PinnedColours) {
    Color<float> const sample{1, 0.2f, 0.4f, 0.6f};
    Color<float> const white{1, 1, 1, 1};
    Color<float> const S{1, 1, 0, 0};
    Color<float> const M{1, 0.2f, 0.3f, 0.4f};
    Color<float> const E{1, 0, 1, 0};
    struct Case {
        char const* what;
        int mode;
        Color<float> start, mid, end;
        float power, blend, threshold;
        Color<float> colour;
        float value, t, opacity;
        Color<float> want;
    };
    // Tint 2 with power 2 at t 0.5 moves 0.5² = 0.25 from S to E, so red is 0.75. Tint 3 at 0.25
    // is half way from S to M, so red is (1 + 0.2) / 2 = 0.6. Fill with blend 0.25 gives red
    // 0.75·1 + 0.25·0.2 = 0.8. Duotone at value 0.9 with threshold 0.8 has fraction 0.5 and
    // ignores t. Tritone puts E at fraction 0, M at 0.5 and S at 1, so 0.85 lands half way from E
    // to M.
    Case const cases[] = {
        {"Tint with white keeps the sample", 1, white, M, E, 1, 0, 0, sample, 0, 0.3f, 1, sample},
        {"Tint multiplies", 1, {1, 0.5f, 1, 0}, M, E, 1, 0, 0, sample, 0, 0, 1, {1, 0.1f, 0.4f, 0}},
        {"Fill with white gives white", 4, white, M, E, 1, 0, 0, sample, 0, 0.3f, 1, white},
        {"Tint 2 linear at t .25", 2, S, M, E, 1, 0, 0, white, 0, 0.25f, 1, {1, 0.75f, 0.25f, 0}},
        {"Tint 2 power 2 at t .5: a quarter", 2, S, M, E, 2, 0, 0, white, 0, 0.5f, 1, {1, 0.75f, 0.25f, 0}},
        {"Tint 3 at .5 is the mid colour", 3, S, M, E, 1, 0, 0, white, 0, 0.5f, 1, M},
        {"Tint 3 at .25 between start and mid",
         3,
         S,
         M,
         E,
         1,
         0,
         0,
         white,
         0,
         0.25f,
         1,
         {1, 0.6f, 0.15f, 0.2f}},
        {"Fill 2 at t 1 is the end colour", 5, S, M, E, 1, 0, 0, sample, 0, 1, 1, E},
        {"Fill 3 at .5 is the mid colour", 6, S, M, E, 1, 0, 0, sample, 0, 0.5f, 1, M},
        {"Fill 3 at .75 between mid and end",
         6,
         S,
         M,
         E,
         1,
         0,
         0,
         sample,
         0,
         0.75f,
         1,
         {1, 0.1f, 0.65f, 0.2f}},
        {"Fill with blend .25", 4, white, M, E, 1, 0.25f, 0, sample, 0, 0, 1, {1, 0.8f, 0.85f, 0.9f}},
        {"Duotone at the threshold: end", 7, S, M, E, 1, 0, 0.8f, sample, 0.8f, 0.9f, 1, E},
        {"Duotone .9 of .8: even mix", 7, S, M, E, 1, 0, 0.8f, sample, 0.9f, 0, 1, {1, 0.5f, 0.5f, 0}},
        {"Duotone 1.0: start", 7, S, M, E, 1, 0, 0.8f, sample, 1.0f, 0, 1, S},
        {"Duotone above 1: start", 7, S, M, E, 1, 0, 0.8f, sample, 1.5f, 0, 1, S},
        {"Duotone below the threshold: end", 7, S, M, E, 1, 0, 0.8f, sample, 0.1f, 0, 1, E},
        {"Tritone 1.0: start", 8, S, M, E, 1, 0, 0.8f, sample, 1.0f, 0, 1, S},
        {"Tritone .9: mid", 8, S, M, E, 1, 0, 0.8f, sample, 0.9f, 0, 1, M},
        {"Tritone .8: end", 8, S, M, E, 1, 0, 0.8f, sample, 0.8f, 0, 1, E},
        {"Tritone .85: between mid and end",
         8,
         S,
         M,
         E,
         1,
         0,
         0.8f,
         sample,
         0.85f,
         0,
         1,
         {1, 0.1f, 0.65f, 0.2f}},
        {"Duotone threshold 100 %, value 1: end", 7, S, M, E, 1, 0, 1.0f, sample, 1.0f, 0, 1, E},
        {"Tritone threshold 100 %, value 1: end", 8, S, M, E, 1, 0, 1.0f, sample, 1.0f, 0, 1, E},
        {"Duotone threshold 200 %, value 0: end", 7, S, M, E, 1, 0, 2.0f, sample, 0.0f, 0, 1, E},
        {"Tritone threshold 200 %, value 0: end", 8, S, M, E, 1, 0, 2.0f, sample, 0.0f, 0, 1, E},
        {"HLS identity", 9, {1, 0, 1, 1}, {}, {1, 0, 1, 1}, 1, 0, 0, sample, 0, 0, 1, sample},
        {"HLS saturation 0: grey", 9, {1, 0, 1, 0}, {}, {}, 1, 0, 0, sample, 0, 0, 1, {1, 0.4f, 0.4f, 0.4f}},
        {"HLS hue +120", 9, {1, 120, 1, 1}, {}, {}, 1, 0, 0, sample, 0, 0, 1, {1, 0.6f, 0.2f, 0.4f}},
        {"HLS 2 half way to saturation 0",
         10,
         {1, 0, 1, 1},
         {},
         {1, 0, 1, 0},
         1,
         0,
         0,
         sample,
         0,
         0.5f,
         1,
         {1, 0.3f, 0.4f, 0.5f}},
        {"HLS 2 power 2 at .5: a quarter",
         10,
         {1, 0, 1, 1},
         {},
         {1, 0, 1, 0},
         2,
         0,
         0,
         sample,
         0,
         0.5f,
         1,
         {1, 0.25f, 0.4f, 0.55f}},
        {"alpha is opacity x sample alpha",
         4,
         white,
         M,
         E,
         1,
         0,
         0,
         {0.5f, 0, 0, 0},
         0,
         0,
         0.6f,
         {0.3f, 1, 1, 1}},
        {"opacity 0 gives alpha 0", 6, S, M, E, 1, 0, 0, sample, 0, 0.5f, 0, {0, 0.2f, 0.3f, 0.4f}},
    };
    // In the HLS cases the second component shifts hue in degrees: +120 turns (0.2, 0.4, 0.6) into
    // (0.6, 0.2, 0.4). A last component of 0 greys the sample to its lightness, 0.4. Alpha is
    // opacity times sample alpha: 0.6 × 0.5 = 0.3.
    for (auto const& c : cases) {
        VorlaParameters p;
        p.colorMode = c.mode;
        p.startColor = c.start;
        p.midColor = c.mid;
        p.endColor = c.end;
        p.blendPower = c.power;
        p.blendWithOriginal = c.blend;
        p.threshold = c.threshold;
        SCOPED_TRACE(c.what);
        expectColor(apply<PF_PixelFloat>(p, c.colour, c.value, c.t, c.opacity), c.want, 1e-5f);
    }
}

// At full blend, every mode from 1 to 10 returns the sample's colour whatever the start, mid and
// end colours are. Alpha is still 0.5 × 0.8 = 0.4.
TEST(VorlaColorModes, BlendWithOriginalFullKeepsTheSample) {
    Color<float> const sample{0.8f, 0.3f, 0.6f, 0.9f};
    for (int mode = 1; mode <= 10; ++mode) {
        VorlaParameters p;
        p.colorMode = mode;
        p.startColor = {1, 40, 0.5f, 0.5f};
        p.midColor = {1, 0.1f, 0.9f, 0.2f};
        p.endColor = {0, 0.7f, 0.2f, 0.8f};
        p.blendPower = 1.5f;
        p.threshold = 0.3f;
        p.blendWithOriginal = 1.0f;
        SCOPED_TRACE(mode);
        expectColor(apply<PF_PixelFloat>(p, sample, 0.6f, 0.4f, 0.5f), {0.4f, 0.3f, 0.6f, 0.9f});
    }
}

// Modes outside 1 to 10, and a null parameter pointer, leave the output pixel untouched. This is
// checked at float and 8-bit depth; PF_Pixel is brace-initialised alpha first.
TEST(VorlaColorModes, UnknownModeWritesNothing) {
    PF_PixelFloat const sentinel{0.25f, 0.5f, 0.75f, 1};
    for (int mode : {0, 11, -3}) {
        VorlaParameters p;
        p.colorMode = mode;
        PF_PixelFloat const got = apply<PF_PixelFloat>(p, {1, 1, 1, 1}, 1, 0.5f, 1, sentinel);
        EXPECT_EQ(got.alpha, sentinel.alpha) << mode;
        EXPECT_EQ(got.red, sentinel.red) << mode;
        PF_Pixel const got8 = apply<PF_Pixel>(p, {1, 1, 1, 1}, 1, 0.5f, 1, PF_Pixel{1, 2, 3, 4});
        EXPECT_EQ(got8.alpha, 1);
        EXPECT_EQ(got8.blue, 4);
    }
    PF_PixelFloat out = sentinel;
    Filter::generateColorModeFunc<PF_PixelFloat>(nullptr)({1, 1, 1, 1}, 1, 0, 1, out);
    EXPECT_EQ(out.red, sentinel.red);
}

// A full blend writes the sample itself, so one colour with components inside, below and above 0
// to 1 can be compared across the three depths.
TEST(VorlaColorModes, ThreeDepthsWriteTheSameColour) {
    VorlaParameters p;
    p.colorMode = Filter::COLOR_MODE_FILL;
    p.blendWithOriginal = 1;  // the sample itself
    Color<float> const c{0.5f, 1, -0.1f, 2};
    // At 8 bits, alpha 0.5 × 255 = 127.5 becomes 128, while −0.1 and 2 clamp to 0 and 255.
    PF_Pixel const p8 = apply<PF_Pixel>(p, c, 0, 0, 1);
    EXPECT_EQ(p8.alpha, 128);
    EXPECT_EQ(p8.red, 255);
    EXPECT_EQ(p8.green, 0);
    EXPECT_EQ(p8.blue, 255);
    // At 16 bits the top is 32768, so alpha 0.5 gives 16384 and blue 2 clamps to 32768.
    PF_Pixel16 const p16 = apply<PF_Pixel16>(p, c, 0, 0, 1);
    EXPECT_EQ(p16.alpha, 16384);
    EXPECT_EQ(p16.red, 32768);
    EXPECT_EQ(p16.green, 0);
    EXPECT_EQ(p16.blue, 32768);
    PF_PixelFloat const pf = apply<PF_PixelFloat>(p, c, 0, 0, 1);
    EXPECT_EQ(pf.alpha, 0.5f);
    EXPECT_EQ(pf.green, -0.1f);
    EXPECT_EQ(pf.blue, 2.0f);  // float keeps colour channels unclamped
    // Only alpha is clamped in float worlds.
    EXPECT_EQ(apply<PF_PixelFloat>(p, {3, 1, 1, 1}, 0, 0, 1).alpha, 1.0f);
}

// Modes 1-6, 9 and 10 are the stretch's modes 1-8 on the same inputs.
TEST(VorlaColorModes, SharedModesMatchTheStretch) {
    // The fixed seed replays the same 50 random cases per mode on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    // Modes 7 and 8 (duotone, tritone) map to 0 and are left out of the loop.
    int const stretchOf[] = {0, 1, 2, 3, 4, 5, 6, 0, 0, 7, 8};
    for (int mode : {1, 2, 3, 4, 5, 6, 9, 10}) {
        for (int k = 0; k < 50; ++k) {
            VorlaParameters p;
            p.colorMode = mode;
            p.startColor = {1, u(rng) * 360, u(rng), u(rng)};
            p.midColor = {1, u(rng), u(rng), u(rng)};
            p.endColor = {1, u(rng) * 360, u(rng), u(rng)};
            p.blendPower = 0.5f + 2 * u(rng);
            p.blendWithOriginal = u(rng);
            Color<float> const colour{1, u(rng), u(rng), u(rng)};
            float const t = u(rng);
            // The stretch rule edits its colour in place, so expected starts as the sample and is
            // transformed at the same t.
            Color<float> expected = colour;
            Stretcher::withColorRule(
                stretchOf[mode], p.startColor, p.midColor, p.endColor, p.blendPower, p.blendWithOriginal,
                [&](auto rule) {
                    rule(t, expected);
                    return 0;
                },
                [] { return 0; });
            // The value is random because the shared modes depend on t alone. Equality must be
            // exact, and opacity 1 on an opaque sample must give alpha 1.
            PF_PixelFloat const got = apply<PF_PixelFloat>(p, colour, u(rng), t, 1);
            EXPECT_EQ(got.red, expected.red) << mode;
            EXPECT_EQ(got.green, expected.green) << mode;
            EXPECT_EQ(got.blue, expected.blue) << mode;
            EXPECT_EQ(got.alpha, 1.0f);
        }
    }
}

}  // namespace
