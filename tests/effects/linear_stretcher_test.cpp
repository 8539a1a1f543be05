// The linear stretchers on small fixtures, run band by band against the real
// host's sampling suites.
#include "stretch/LinearStretcher.h"
#include "stretch/LumoraParams.h"

#include "lumora/sampling/fixed.h"
#include "lumora/utility/math.h"

#include "lumora_host/host.h"
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "support/host_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>

using namespace Stretcher;
using lumora::host::EffectInstance;
using lumora::host::Host;
using lumora::host::Module;
using lumora::host::World;

namespace {

// Input and output are 16 × 6 in every LinearStretcherTest.
constexpr int W = 16;
constexpr int H = 6;

// Every pixel different, opaque.
PF_Pixel pixelAt(int x, int y) {
    // Red varies only with x and green only with y, and all three channels stay between 10 and
    // 220. A matching pixel therefore names its source column and row.
    return {255, static_cast<A_u_char>(10 + 14 * x), static_cast<A_u_char>(20 + 30 * y),
            static_cast<A_u_char>(200 - 7 * x - 11 * y)};
}

// Compares field by field, so a test can check the whole pixel in one expectation.
bool same(PF_Pixel const& a, PF_Pixel const& b) {
    return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

class LinearStretcherTest : public lumora::test::HostTest {
protected:
    void SetUp() override {
        in_data = inData({W, H});
        input = World(host, W, H, PF_PixelFormat_ARGB32);
        output = World(host, W, H, PF_PixelFormat_ARGB32, true);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) *input.pixel<PF_Pixel>(x, y) = pixelAt(x, y);
        }
        // Defaults of the table, a short stretch to the right from x = 3.
        block.type = TYPE_NORMAL;
        // The centre lies on column 3 and direction 90° points rightward. With length 4 the
        // stretch covers columns 4 to 6, and column 7 is at the length.
        block.center = {3, 2};
        block.direction = 90 * Lumora::DEG_TO_RAD;
        block.length = 4;
        // Width 200 is far wider than the 6 rows, so every row lies inside the band.
        block.width = 200;
        block.edgeAngle = 90 * Lumora::DEG_TO_RAD;
        block.transitionSection = 100;
        block.linearDirection = LINEAR_DIRECTION_NORMAL;
        block.colorMode = COLOR_RULE_TINT;
        block.startColor = {1, 1, 1, 1};
        block.endColor = {1, 0, 0, 0};
        block.midColor = {1, 0.5f, 0.5f, 0.5f};
        block.blendPower = 1;
        block.channel = CHANNEL_LUMINANCE;
        block.referenceColor = {1, 1, 0, 0};
        block.thresholdSoftness = 0.1f;
        block.cutOffDisplacement = true;
        block.applyToDisplacement = true;
        block.wrap = Lumora::WRAP_EDGE;
    }

    // Replaces both worlds with empty ones when the test is released.
    void release() override {
        input = World();
        output = World();
    }

    // The stretcher is owned by the unique_ptr. Bands run in order, the first error is returned
    // and the bands after it are not run.
    PF_Err run(int bands = 1) {
        std::unique_ptr<LinearStretcher> filter(
            generateLinearStretcher(&in_data, suites(), Lumora::BPC_8, input.get(), output.get(), &block));
        for (int i = 0; i < bands; ++i) {
            if (PF_Err err = filter->filter(i, bands)) return err;
        }
        return PF_Err_NONE;
    }

    PF_Pixel out(int x, int y) { return *output.pixel<PF_Pixel>(x, y); }

    PF_InData in_data{};
    World input;
    World output;
    LinearStretcherParameters block;
};

TEST_F(LinearStretcherTest, NormalDrawsTheStartLineOut) {
    ASSERT_EQ(run(), PF_Err_NONE);
    for (int y = 0; y < H; ++y) {
        EXPECT_TRUE(same(out(1, y), pixelAt(1, y))) << "behind the start line: the input";
        // The start fade leaves column 3 as it was. The stretched copy of column 3 appears only
        // from column 4 on.
        EXPECT_TRUE(same(out(3, y), pixelAt(3, y))) << "on the start line the start fade leaves the input";
        for (int x = 4; x <= 6; ++x) EXPECT_TRUE(same(out(x, y), pixelAt(3, y))) << x;
        EXPECT_TRUE(same(out(7, y), pixelAt(7, y))) << "at the length: the input";
    }
}

// With Displacement the layer beyond the length is pushed out by L = 4. Column x shows column x −
// 4, so column 7 shows column 3.
TEST_F(LinearStretcherTest, NormalWithDisplacementPushesTheLayerOut) {
    block.displacement = true;
    ASSERT_EQ(run(), PF_Err_NONE);
    for (int y = 0; y < H; ++y) {
        for (int x = 4; x <= 6; ++x) EXPECT_TRUE(same(out(x, y), pixelAt(3, y))) << x;
        // Beyond the length: the content at distance q - L.
        for (int x = 7; x < W; ++x) EXPECT_TRUE(same(out(x, y), pixelAt(x - 4, y))) << x;
    }
}

// Positions count from the start line at x = 3. Mirror at x = 5 is 2 in front and shows column 1.
// Elastic at q = 4 = L shows distance 2, column 5. Elastic at q = 12 shows distance 9, column 12.
TEST_F(LinearStretcherTest, MirrorTransitionElasticScroll) {
    struct Case {
        char const* what;
        int type;
        int x;
        int sourceX;  // the input column the pixel shows
    };
    Case const cases[] = {
        {"mirror: 2 px in front shows 2 px behind", TYPE_MIRROR, 5, 1},
        {"elastic: q = L shows distance L/2", TYPE_ELASTIC, 7, 5},
        {"elastic: q = 12 shows distance 9", TYPE_ELASTIC, 15, 12},
        {"scroll 0 shows the layer itself", TYPE_SCROLL, 5, 5},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        block.type = c.type;
        ASSERT_EQ(run(), PF_Err_NONE);
        for (int y = 0; y < H; ++y) EXPECT_TRUE(same(out(c.x, y), pixelAt(c.sourceX, y))) << y;
    }

    // Transition half way: the even mix of the start-line pixel and the pixel
    // at the far end.
    block.type = TYPE_TRANSITION;
    ASSERT_EQ(run(), PF_Err_NONE);
    PF_Pixel const s = pixelAt(3, 1);
    PF_Pixel const e = pixelAt(7, 1);
    PF_Pixel const got = out(5, 1);
    EXPECT_NEAR(got.red, (s.red + e.red) / 2.0, 1);
    EXPECT_NEAR(got.blue, (s.blue + e.blue) / 2.0, 1);
}

// Only stretched pixels are written. Those outside the region and the faded start line keep alpha
// 0.
TEST_F(LinearStretcherTest, SeparateCompositeLeavesOutsidePixelsCleared) {
    block.separateComposite = true;
    ASSERT_EQ(run(), PF_Err_NONE);
    EXPECT_EQ(out(1, 1).alpha, 0);
    EXPECT_EQ(out(3, 1).alpha, 0);  // start fade: written with alpha 0
    EXPECT_TRUE(same(out(5, 1), pixelAt(3, 1)));
    EXPECT_EQ(out(7, 1).alpha, 0);
}

// Elastic scales by the length, so L = 0 is the case that would divide by zero.
TEST_F(LinearStretcherTest, ElasticWithoutLengthDoesNotDivideByZero) {
    block.type = TYPE_ELASTIC;
    block.length = 0;
    ASSERT_EQ(run(), PF_Err_NONE);
    // The start line itself shows the start line; nothing is NaN-black.
    for (int y = 0; y < H; ++y) EXPECT_TRUE(same(out(3, y), pixelAt(3, y))) << y;
}

// The output is rebuilt between runs, so the 4-band pass cannot inherit pixels from the 1-band
// pass. Both must agree on every pixel.
TEST_F(LinearStretcherTest, BandsTileTheWorld) {
    ASSERT_EQ(run(1), PF_Err_NONE);
    std::vector<PF_Pixel> whole;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) whole.push_back(out(x, y));
    output = World(host, W, H, PF_PixelFormat_ARGB32, true);
    ASSERT_EQ(run(4), PF_Err_NONE);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) EXPECT_TRUE(same(out(x, y), whole[y * W + x])) << x << "," << y;
}

TEST_F(LinearStretcherTest, AbortEndsTheFirstBandAfterItsRow) {
    // Failing the first abort poll still leaves row 0 finished. Row 1 keeps the output's alpha 0.
    host.probes().faults().fail("abort", 1, PF_Interrupt_CANCEL);
    EXPECT_EQ(run(), PF_Interrupt_CANCEL);
    EXPECT_TRUE(same(out(5, 0), pixelAt(3, 0)));  // the first row was finished
    EXPECT_EQ(out(5, 1).alpha, 0);                // the next one never started
    host.probes().faults().clear();
}

TEST_F(LinearStretcherTest, SamplingErrorEndsTheBandAfterItsRow) {
    // The sampling fault returns PF_Err_OUT_OF_MEMORY from run, and row 1 at column 5 is left
    // unwritten.
    host.probes().faults().fail("subpixel_sample", 2, PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(run(), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(out(5, 1).alpha, 0);  // rows after the failing one are not written
    host.probes().faults().clear();
}

// ---- the span each row skips to ---------------------------------------------------

// Random settings over small random layers at every depth: a stretcher that
// copies the columns outside each row's region span at once writes exactly
// what the per-pixel frame over whole rows writes. The settings lean on the
// borders of the test: centres on whole and half pixels, widths that put a
// side exactly on a row, directions and edge angles on right angles (sines
// and cosines of 1e-16, slopes of 1e16), centres far outside the layer.
class LinearStretcherSpanTest : public lumora::test::HostTest {
protected:
    void SetUp() override { in_data = inData({64, 64}); }

    // 70% of pixels are opaque, 10% fully transparent and the rest take a random alpha.
    template <class Pixel>
    static Pixel randomPixel(std::mt19937& random) {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        // Mostly opaque, some transparent, some in between.
        float const roll = unit(random);
        float const alpha = roll < 0.7f ? 1.0f : roll < 0.8f ? 0.0f : unit(random);
        return Lumora::toPixel<Pixel>(Lumora::Color<float>{alpha, unit(random), unit(random), unit(random)});
    }

    // Draws one of the listed values with equal chance.
    static double pick(std::mt19937& random, std::initializer_list<double> values) {
        std::uniform_int_distribution<std::size_t> i(0, values.size() - 1);
        return values.begin()[i(random)];
    }

    LinearStretcherParameters randomBlock(std::mt19937& random, int w, int h) {
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::uniform_int_distribution<int> coin(0, 1);
        auto const range = [&](double lo, double hi) { return lo + (hi - lo) * unit(random); };
        // 30% of values round to a whole number, 20% to a whole number plus 0.5, and the rest stay
        // as drawn.
        auto const snapped = [&](double v) {
            double const how = unit(random);
            return how < 0.3 ? std::round(v) : how < 0.5 ? std::round(v) + 0.5 : v;
        };
        LinearStretcherParameters b;
        b.type = std::uniform_int_distribution<int>(1, 5)(random);
        b.displacement = coin(random);
        b.cutOffDisplacement = coin(random);
        b.applyToDisplacement = coin(random);
        b.transitionLimit = snapped(range(0, 2.0 * w));
        b.scroll = snapped(range(-w, w));
        // One case in ten puts the centre up to 1e4 away, far outside the layer.
        bool const far = unit(random) < 0.1;
        b.center = {snapped(far ? range(-1e4, 1e4) : range(-10, w + 10)),
                    snapped(far ? range(-1e4, 1e4) : range(-10, h + 10))};
        // 360 and 3 × 360 + 90 repeat 0 and 90 after whole turns, so wrapped directions hit the
        // same right angles.
        b.direction = (unit(random) < 0.5 ? pick(random, {0, 45, 90, 180, 270, -90, 360, 3 * 360 + 90})
                                          : range(-720, 720)) *
                      Lumora::DEG_TO_RAD;
        b.infiniteLength = unit(random) < 0.15;
        b.length = snapped(range(0, 1.5 * std::max(w, h)));
        b.colorMode = std::uniform_int_distribution<int>(1, 8)(random);
        b.startColor = {1, 1, 0.5f, 0};
        b.midColor = {1, 0.2f, 0.9f, 0.4f};
        b.endColor = {0.5f, 0, 0, 1};
        b.blendPower = static_cast<float>(range(0.5, 2));
        b.channel = CHANNEL_LUMINANCE;
        b.referenceColor = {1, 1, 0, 0};
        b.threshold = static_cast<float>(range(0, 0.5));
        b.thresholdSoftness = static_cast<float>(range(0, 0.3));
        b.wrap = static_cast<Lumora::Wrap>(std::uniform_int_distribution<int>(0, 3)(random));
        b.separateComposite = unit(random) < 0.3;
        // 40% of widths are twice a whole number, so half the width is whole and the sides can
        // fall exactly on rows.
        b.width = unit(random) < 0.4 ? 2.0 * std::round(range(0, h)) : range(0, 2.0 * std::max(w, h));
        b.infiniteWidth = unit(random) < 0.15;
        b.edgeAngle = (unit(random) < 0.5 ? pick(random, {90, 0, 180, 45, 135, -90}) : range(-360, 360)) *
                      Lumora::DEG_TO_RAD;
        b.absoluteEdgeAngle = coin(random);
        b.fixedEnd = unit(random) < 0.3;
        b.transitionSection = snapped(range(0, 2.0 * w));
        b.linearDirection = std::uniform_int_distribution<int>(1, 4)(random);
        return b;
    }

    // Renders one random case both ways and answers whether every byte agrees.
    template <class Pixel>
    ::testing::AssertionResult sameBothWays(std::mt19937& random, PF_PixelFormat format, Lumora::Bpc bpc) {
        // Layers are 1 to 40 wide and 1 to 24 high, painted in 1 to 4 bands.
        int const w = std::uniform_int_distribution<int>(1, 40)(random);
        int const h = std::uniform_int_distribution<int>(1, 24)(random);
        int const bands = std::uniform_int_distribution<int>(1, 4)(random);
        World input(host, w, h, format);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) *input.pixel<Pixel>(x, y) = randomPixel<Pixel>(random);
        LinearStretcherParameters block = randomBlock(random, w, h);
        World outputs[2] = {World(host, w, h, format, true), World(host, w, h, format, true)};
        // Way 0 skips outside spans and way 1 runs the per-pixel frame over whole rows. Both use
        // the same input and settings.
        for (int way = 0; way < 2; ++way) {
            std::unique_ptr<LinearStretcher> filter(
                generateLinearStretcher(&in_data, suites(), bpc, input.get(), outputs[way].get(), &block));
            filter->skipOutsideSpans = way == 0;
            for (int i = 0; i < bands; ++i) {
                if (PF_Err const err = filter->filter(i, bands)) {
                    return ::testing::AssertionFailure() << "error " << err;
                }
            }
        }
        // Compares the raw bytes of the w pixels of each row, so float results must agree bit for
        // bit. The message gives the row and the geometry that differed.
        for (int y = 0; y < h; ++y) {
            if (std::memcmp(outputs[0].pixel<Pixel>(0, y), outputs[1].pixel<Pixel>(0, y),
                            sizeof(Pixel) * static_cast<std::size_t>(w)) != 0) {
                return ::testing::AssertionFailure()
                       << "row " << y << " of " << w << "x" << h << ", type " << block.type << ", direction "
                       << block.direction << ", edge angle " << block.edgeAngle << ", linear direction "
                       << block.linearDirection << ", centre " << block.center.x << "," << block.center.y
                       << ", width " << block.width;
            }
        }
        return ::testing::AssertionSuccess();
    }

    PF_InData in_data{};
};

TEST_F(LinearStretcherSpanTest, SkippingOutsideSpansWritesWhatThePerPixelFrameWrites) {
    constexpr int CASES_PER_DEPTH = 1000;
    // The fixed seed 14 makes every case reproducible. The three depths interleave per case, and
    // the first mismatch stops the test with its case number.
    std::mt19937 random(14);
    for (int c = 0; c < CASES_PER_DEPTH; ++c) {
        ASSERT_TRUE(sameBothWays<PF_Pixel>(random, PF_PixelFormat_ARGB32, Lumora::BPC_8))
            << "8-bit case " << c;
        ASSERT_TRUE(sameBothWays<PF_Pixel16>(random, PF_PixelFormat_ARGB64, Lumora::BPC_16))
            << "16-bit case " << c;
        ASSERT_TRUE(sameBothWays<PF_PixelFloat>(random, PF_PixelFormat_ARGB128, Lumora::BPC_FLOAT))
            << "float case " << c;
    }
}

// The region starts at x = 40, runs 30 columns to about 70 and covers rows 5 to 15. Bounds may lie
// a few columns outside the region but never cut into it.
TEST_F(LinearStretcherSpanTest, SpansHoldTheRegionAndLeaveTheRestOut) {
    // On a 100 x 20 layer: a 10-row band to the right of x = 40, 30 long.
    struct Case {
        char const* what;
        int type;
        bool displacement;
        int y, left, right;
        int firstLo, firstHi, lastLo, lastHi;  // the span's bounds lie in these ranges
    } const cases[] = {
        {"from the start line to the length, a few columns of room", TYPE_NORMAL, false, 10, 0, 100, 37, 40,
         70, 73},
        {"with Displacement the region runs to the row's end", TYPE_NORMAL, true, 10, 0, 100, 37, 40, 100,
         100},
        {"an elastic region has no far end", TYPE_ELASTIC, false, 10, 0, 100, 37, 40, 100, 100},
        {"a scroll region ends at the length", TYPE_SCROLL, true, 10, 0, 100, 37, 40, 70, 73},
        {"a part of a row inside the region", TYPE_NORMAL, false, 10, 50, 60, 50, 50, 60, 60},
    };
    World input(host, 100, 20, PF_PixelFormat_ARGB32);
    World output(host, 100, 20, PF_PixelFormat_ARGB32, true);
    for (Case const& c : cases) {
        LinearStretcherParameters block;
        block.type = c.type;
        block.displacement = c.displacement;
        block.center = {40, 10};
        block.direction = 90 * Lumora::DEG_TO_RAD;
        block.edgeAngle = 90 * Lumora::DEG_TO_RAD;
        block.length = 30;
        block.width = 10;
        block.linearDirection = LINEAR_DIRECTION_NORMAL;
        std::unique_ptr<LinearStretcher> filter(
            generateLinearStretcher(&in_data, suites(), Lumora::BPC_8, input.get(), output.get(), &block));
        // regionSpan(y, left, right) answers first and last for row y within [left, right]. For
        // the part-row case both bounds equal the part's ends exactly.
        LinearStretcher::Span const span = filter->regionSpan(c.y, c.left, c.right);
        EXPECT_GE(span.first, c.firstLo) << c.what;
        EXPECT_LE(span.first, c.firstHi) << c.what;
        EXPECT_GE(span.last, c.lastLo) << c.what;
        EXPECT_LE(span.last, c.lastHi) << c.what;
        LinearStretcher::Span const beside = filter->regionSpan(2, 0, 100);
        // Row 2 lies beyond the band's side, so its span is empty, with first equal to last.
        EXPECT_EQ(beside.first, beside.last) << c.what << ": a row beyond the band's side holds nothing";
    }
}

}  // namespace

// ---- the linear sampler ---------------------------------------------------------

namespace {

// Values are in 16.16 fixed point. 1.5 × 65536 = 98304, and 0.499999 × 65536 ≈ 32767.93 rounds to
// 32768. −0.4/65536 is −0.4 of a step, which rounds to 0. Values past 32767 in size, and NaN,
// answer INT32_MIN.
TEST(SampleFixed, RoundsHalfAwayFromZeroAndMarksWhatDoesNotFit) {
    struct Case {
        double c;
        PF_Fixed fixed;
    };
    Case const cases[] = {
        {1.5, 98304},
        {-0.25, -16384},
        {0.499999, 32768},
        {0, 0},
        {-0.0, 0},
        {-0.4 / 65536.0, 0},
        {-1.5, -98304},
        {32767.0, 2147418112},
        {40000, INT32_MIN},
        {-40000, INT32_MIN},
        {std::nan(""), INT32_MIN},
    };
    for (auto const& c : cases) EXPECT_EQ(Lumora::toSampleFixed(c.c), c.fixed) << c.c;
}

// Within 0..LARGEST_PLAIN_COORDINATE and at NaN the plain form is the full one.
TEST(SampleFixed, PlainFormIsTheFullOneWhereItApplies) {
    // 0.5/65536 is exactly half a step and rounds up to 1. The double just below it rounds to 0,
    // so both sides of the rounding edge are checked.
    double const cases[] = {0.0,
                            -0.0,
                            0.5 / 65536.0,
                            std::nextafter(0.5 / 65536.0, 0.0),
                            1.5,
                            12345.678,
                            std::nextafter(Lumora::LARGEST_PLAIN_COORDINATE, 0.0),
                            Lumora::LARGEST_PLAIN_COORDINATE,
                            std::nan("")};
    for (double const c : cases) EXPECT_EQ(Lumora::plainSampleFixed(c), Lumora::toSampleFixed(c)) << c;
}

// The layer reuses the stretcher fixture's host and in_data. Red equals the column and green is 50
// × the row, so a sample's channels give its position.
class LinearSamplerTest : public LinearStretcherTest {
protected:
    // A 100-wide, 4-high layer whose red channel is the column and green the row.
    void SetUp() override {
        LinearStretcherTest::SetUp();
        wide = World(host, 100, 4, PF_PixelFormat_ARGB32);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 100; ++x)
                *wide.pixel<PF_Pixel>(x, y) = {255, static_cast<A_u_char>(x), static_cast<A_u_char>(y * 50),
                                               0};
    }
    void release() override {
        wide = World();
        LinearStretcherTest::release();
    }
    // A new sampler is built for every call, so each sample sees only the given wrap.
    PF_Pixel at(Lumora::Wrap wrap, double x, double y = 1) {
        LinearSampler sampler(&in_data, suites(), wide.get(), wrap, {1, 0});
        PF_Pixel p{};
        EXPECT_EQ(sampler.sample(x, y, &p), PF_Err_NONE);
        return p;
    }
    World wide;
};

// 250 wraps to column 50. At 99.25, red is 99 × 0.75 + 0 × 0.25 = 74.25, written as 74. At row
// 3.5, green is 150 × 0.5 + 0 × 0.5 = 75.
TEST_F(LinearSamplerTest, RepeatBlendsAcrossTheSeam) {
    EXPECT_EQ(at(Lumora::WRAP_REPEAT, 250.0).red, 50);
    // x = 99.25: column 99 at 0.75 and column 0 at 0.25.
    EXPECT_EQ(at(Lumora::WRAP_REPEAT, 99.25).red, 74);
    // x = -0.5 is 99.5: both at 0.5.
    EXPECT_EQ(at(Lumora::WRAP_REPEAT, -0.5).red, 50);
    // Below the last row the seam runs between the last row and row 0.
    EXPECT_EQ(at(Lumora::WRAP_REPEAT, 10, 3.5).green, 75);
}

TEST_F(LinearSamplerTest, MirrorFolds) {
    struct Case {
        double x;
        int column;
    };
    // Each case gives the column whose red the fold lands on. Column 42 lies inside and is
    // returned unchanged.
    for (Case c : {Case{-1, 1}, Case{100, 99}, Case{199, 1}, Case{100.5, 99}, Case{42, 42}}) {
        EXPECT_EQ(at(Lumora::WRAP_MIRROR, c.x).red, c.column) << c.x;
    }
}

TEST_F(LinearSamplerTest, EdgeAndNone) {
    // Edge clamps to the nearest column: 120 gives 99 and −7 gives 0.
    EXPECT_EQ(at(Lumora::WRAP_EDGE, 120).red, 99);
    EXPECT_EQ(at(Lumora::WRAP_EDGE, -7).red, 0);
    EXPECT_EQ(at(Lumora::WRAP_NONE, 150).alpha, 0);  // the host's answer outside the layer
}

TEST_F(LinearSamplerTest, UnknownWrapLeavesThePixel) {
    // Wrap value 4 lies past the modes tested above. The sample succeeds and the pixel's prior
    // bytes are kept.
    LinearSampler sampler(&in_data, suites(), wide.get(), static_cast<Lumora::Wrap>(4), {1, 0});
    PF_Pixel p{1, 2, 3, 4};
    EXPECT_EQ(sampler.sample(10, 1, &p), PF_Err_NONE);
    EXPECT_TRUE(same(p, PF_Pixel{1, 2, 3, 4}));
}

TEST_F(LinearSamplerTest, RepeatSeamOfWhiteStaysWhite) {
    World white(host, 10, 2, PF_PixelFormat_ARGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 10; ++x) *white.pixel<PF_Pixel>(x, y) = {255, 255, 255, 255};
    LinearSampler sampler(&in_data, suites(), white.get(), Lumora::WRAP_REPEAT, {1, 0});
    PF_Pixel p{};
    // 9.37 lies between column 9 and column 0 across the seam. Blending two 255s there must still
    // give exactly 255 in every channel.
    ASSERT_EQ(sampler.sample(9.37, 0, &p), PF_Err_NONE);
    EXPECT_TRUE(same(p, PF_Pixel{255, 255, 255, 255}));
}

}  // namespace
