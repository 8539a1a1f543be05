// The radial stretchers and their sampler on small fixtures, run band by band
// against the real host's sampling suites. Most fixtures are float worlds
// whose red channel is x and green y, with the centre on a pixel and rays
// along the x axis: every sample then lies on a pixel or between two, where
// bilinear sampling of a linear ramp is exact, so a pixel's red tells which
// point of its ray it shows.
#include "stretch/LumoraParams.h"
#include "stretch/RadialStretcher.h"
#include "stretch/StretchBand.h"

#include "lumora/utility/math.h"

#include "lumora_host/host.h"
#include "support/host_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <typeinfo>
#include <vector>

using namespace Stretcher;
using Lumora::Vector2;
using lumora::host::World;

namespace {

constexpr int W = 400;
constexpr int H = 9;
// The centre of most cases: rays to its right run along row CY.
constexpr int CX = 20;
constexpr int CY = 4;
constexpr float OPAQUE = 1.0f;

// The position world's pixel: red x, green y, blue x^2 / 1000 (not linear,
// so that mixes of two points differ from the point between them).
PF_PixelFloat position(int x, int y) {
    return {OPAQUE, static_cast<float>(x), static_cast<float>(y), static_cast<float>(x * x) / 1000.0f};
}

class RadialStretcherTest : public lumora::test::HostTest {
protected:
    void SetUp() override {
        in_data = inData({W, H});
        input = World(host, W, H, PF_PixelFormat_ARGB128);
        output = World(host, W, H, PF_PixelFormat_ARGB128, true);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) *input.pixel<PF_PixelFloat>(x, y) = position(x, y);
        block.type = TYPE_NORMAL;
        block.center = {CX, CY};
        block.direction = 90 * Lumora::DEG_TO_RAD;
        block.length = 50;
        block.startRadius = 10;
        block.centralAngle = 1.0;
        block.colorMode = COLOR_RULE_TINT;  // white tint: colours unchanged
        block.startColor = {1, 1, 1, 1};
        block.endColor = {1, 1, 1, 1};
        block.midColor = {1, 1, 1, 1};
        block.blendPower = 1;
        block.channel = CHANNEL_LUMINANCE;
        block.referenceColor = {1, 1, 0, 0};
        block.threshold = 0;
        block.thresholdSoftness = 0.1f;
        block.cutOffDisplacement = true;
        block.applyToDisplacement = false;
        block.wrap = Lumora::WRAP_EDGE;
    }

    void release() override {
        input = World();
        output = World();
    }

    std::unique_ptr<RadialStretcher> make() {
        return std::unique_ptr<RadialStretcher>(
            generateRadialStretcher(&in_data, suites(), depthOf(input), input.get(), output.get(), &block));
    }

    static Lumora::Bpc depthOf(World& w) {
        switch (w.format()) {
            case PF_PixelFormat_ARGB32: return Lumora::BPC_8;
            case PF_PixelFormat_ARGB64: return Lumora::BPC_16;
            default: return Lumora::BPC_FLOAT;
        }
    }

    PF_Err run(int bands = 1) {
        auto filter = make();
        for (int i = 0; i < bands; ++i) {
            if (PF_Err err = filter->filter(i, bands)) return err;
        }
        return PF_Err_NONE;
    }

    PF_PixelFloat out(int x, int y = CY) { return *output.pixel<PF_PixelFloat>(x, y); }
    // The pixel r to the right of the centre on its row.
    PF_PixelFloat at(int r) { return out(CX + r); }

    PF_InData in_data{};
    World input;
    World output;
    RadialStretcherParameters block;
};

// ---- the sampler ---------------------------------------------------------------

TEST_F(RadialStretcherTest, EdgeMovesAPointBackAlongItsRay) {
    World layer(host, 100, 100, PF_PixelFormat_ARGB128);
    RadialSampler sampler(&in_data, suites(), layer.get(), Lumora::WRAP_EDGE);
    struct Case {
        Vector2<double> direction, point, want;
    };
    Case const cases[] = {
        {{0.6, 0.8}, {110, 50}, {99, 35.0 + 1.0 / 3.0}},  // beyond the right side, back along the ray
        {{0.6, 0.8}, {50, 50}, {50, 50}},                 // on the layer: as it is
        {{1, 0}, {-3, 120}, {0, 120}},                    // along x only x moves
        {{0, 0}, {-5, 130}, {-5, 99}},                    // no ray (the centre): as if vertical
        {{-0.6, -0.8}, {-12, -16}, {0, 0}},               // before the layer, forward onto its corner
    };
    for (Case const& c : cases) {
        double x = c.point.x;
        double y = c.point.y;
        sampler.wrapEdge(x, y, c.direction);
        EXPECT_NEAR(x, c.want.x, 1e-9) << c.point.x << "," << c.point.y;
        EXPECT_NEAR(y, c.want.y, 1e-9) << c.point.x << "," << c.point.y;
    }
}

TEST_F(RadialStretcherTest, SamplerWrapsAlongTheRayAndByTheLayer) {
    struct Case {
        Lumora::Wrap wrap;
        double x;
        Vector2<double> direction;
        float red;  // the column read, or a blend of two
    };
    Case const cases[] = {
        {Lumora::WRAP_EDGE, 420, {1, 0}, 399},           // the last column along the ray
        {Lumora::WRAP_EDGE, -7, {-1, 0}, 0},             // the first
        {Lumora::WRAP_NONE, 420, {1, 0}, 0},             // the host's answer outside: transparent
        {Lumora::WRAP_REPEAT, 399.25, {1, 0}, 299.25f},  // 0.75 x column 399 + 0.25 x column 0
        {Lumora::WRAP_REPEAT, 850, {1, 0}, 50},
        {Lumora::WRAP_MIRROR, -1, {1, 0}, 1},
        {Lumora::WRAP_MIRROR, 400.5, {1, 0}, 399},
    };
    for (Case const& c : cases) {
        RadialSampler sampler(&in_data, suites(), input.get(), c.wrap);
        PF_PixelFloat p{};
        ASSERT_EQ(sampler.sample(c.x, CY, c.direction, &p), PF_Err_NONE);
        EXPECT_FLOAT_EQ(p.red, c.red) << c.wrap << " at " << c.x;
    }
    // A wrap value of no rule samples nothing and leaves the pixel.
    RadialSampler unknown(&in_data, suites(), input.get(), static_cast<Lumora::Wrap>(4));
    PF_PixelFloat p{7, 7, 7, 7};
    EXPECT_EQ(unknown.sample(10, CY, {1, 0}, &p), PF_Err_NONE);
    EXPECT_EQ(p.red, 7);
}

// ---- the per-pixel scaffold -------------------------------------------------------

TEST_F(RadialStretcherTest, FactoryPicksTheTypeAndConstructorTheGeometry) {
    struct Case {
        std::int32_t type;
        std::type_info const& leaf;
    };
    Case const cases[] = {{TYPE_NORMAL, typeid(RadialNormalStretcher)},
                          {TYPE_MIRROR, typeid(RadialMirrorStretcher)},
                          {TYPE_TRANSITION, typeid(RadialTransitionStretcher)},
                          {TYPE_ELASTIC, typeid(RadialElasticStretcher)},
                          {TYPE_SCROLL, typeid(RadialScrollStretcher)},
                          {0, typeid(RadialNormalStretcher)},
                          {6, typeid(RadialNormalStretcher)}};
    for (Case const& c : cases) {
        block.type = c.type;
        auto s = make();
        EXPECT_TRUE(typeid(*s) == c.leaf) << c.type;
    }
    block.centralAngle = 0.5;
    block.infiniteLength = true;
    auto s = make();
    EXPECT_DOUBLE_EQ(s->halfAngle, Lumora::PI / 2);
    EXPECT_FALSE(s->fullCircle);
    EXPECT_FALSE(s->noSector);
    EXPECT_DOUBLE_EQ(s->axisAngle, 90 * Lumora::DEG_TO_RAD - Lumora::HALF_PI);
    EXPECT_EQ(s->length, 1e10);
    EXPECT_EQ(s->endRadius, 10 + 1e10);
    EXPECT_EQ(s->startRadiusPlusOne, 11);
    EXPECT_EQ(s->splitByColumns, 0);
}

// A sector of half the circle around Direction 90 (the +x axis): the weight
// falls from 1 to 0 over the last pixel of arc before the rim; the rim itself
// and straight down are outside.
TEST_F(RadialStretcherTest, SectorWeightSoftensTheRimOverOnePixelOfArc) {
    block.centralAngle = 0.5;
    block.startRadius = 0;
    struct Case {
        double angle;  // from the axis, radians
        bool inside;
        float ws;
    };
    double const rim = Lumora::PI / 2;
    Case const cases[] = {
        {0, true, 1}, {rim - 0.02, true, 1}, {rim - 0.005, true, 0.5f}, {-rim + 0.005, true, 0.5f}};
    for (Case const& c : cases) {
        // The pixel (CX, CY) at radius 100 and this angle from the centre.
        block.center = {CX - 100 * std::cos(c.angle), CY - 100 * std::sin(c.angle)};
        auto s = make();
        RadialStretcher::Ray ray;
        EXPECT_EQ(s->rayAt(CX, CY, ray), c.inside) << c.angle;
        if (c.inside) {
            EXPECT_NEAR(ray.ws, c.ws, 1e-6) << c.angle;
        }
    }
    // Straight down and straight up: a quarter turn from the axis, on the rim.
    for (double dy : {100.0, -100.0}) {
        block.center = {CX, CY - dy};
        RadialStretcher::Ray ray;
        EXPECT_FALSE(make()->rayAt(CX, CY, ray)) << dy;
    }
}

TEST_F(RadialStretcherTest, FadesOverTheFirstAndLastPixelOfTheRing) {
    block.length = 10;
    struct Case {
        double r;
        float fadeIn, fadeOut;
    };
    Case const cases[] = {{10, 0, 0}, {10.25, 0.25f, 0.25f}, {11, 1, 1},
                          {15, 1, 1}, {19.5, 1, 0.5f},       {20, 1, 0}};
    for (Case const& c : cases) {
        block.center = {CX - c.r, CY};
        auto s = make();
        RadialStretcher::Ray ray;
        ASSERT_TRUE(s->rayAt(CX, CY, ray)) << c.r;
        EXPECT_FLOAT_EQ(ray.fadeIn, c.fadeIn) << c.r;
        EXPECT_FLOAT_EQ(ray.fadeOut, c.fadeOut) << c.r;
        EXPECT_DOUBLE_EQ(ray.u.x, 1);
    }
    block.center = {CX - 9.75, CY};
    RadialStretcher::Ray ray;
    EXPECT_FALSE(make()->rayAt(CX, CY, ray)) << "inside the start circle";
}

TEST_F(RadialStretcherTest, WriteStepMixesPremultipliedOrScalesAlpha) {
    Lumora::Color<float> const P{1, 1, 0, 0};
    PF_PixelFloat const Q{0.5f, 0, 0, 1};
    PF_PixelFloat const mixed = writeStretched(P, 0.5f, false, Q);
    EXPECT_FLOAT_EQ(mixed.alpha, 0.75f);
    EXPECT_NEAR(mixed.red, 2.0 / 3.0, 1e-6);
    EXPECT_FLOAT_EQ(mixed.green, 0);
    EXPECT_NEAR(mixed.blue, 1.0 / 3.0, 1e-6);
    PF_PixelFloat const whole = writeStretched({1.5f, 2, 3, 4}, 1.0f, false, Q);
    EXPECT_EQ(whole.alpha, 1.0f) << "alpha clamped";
    EXPECT_EQ(whole.red, 2.0f) << "colour as it is";
    PF_PixelFloat const alone = writeStretched(P, 0.25f, true, Q);
    EXPECT_FLOAT_EQ(alone.alpha, 0.25f);
    EXPECT_EQ(alone.red, 1.0f);
    EXPECT_EQ(writeStretched<PF_Pixel>({0.5f, 0, 0, 0}, 1.0f, false, PF_Pixel{}).alpha, 128);
    EXPECT_EQ(writeStretched<PF_Pixel>({0.999f, 0, 0, 0}, 1.0f, false, PF_Pixel{}).alpha, 255);
    EXPECT_EQ(writeStretched<PF_Pixel16>({0.5f, 0, 0, 0}, 1.0f, false, PF_Pixel16{}).alpha, 16384);
}

// Outside the stretch the source stays exactly as it is at every depth (a
// float alpha above 1 too); inside, alpha is clamped.
TEST_F(RadialStretcherTest, OutsidePixelsAreTheSourceAtEveryDepth) {
    for (PF_PixelFormat format : {PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB64, PF_PixelFormat_ARGB128}) {
        SCOPED_TRACE(format);
        input = World(host, W, H, format);
        output = World(host, W, H, format, true);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                auto const v = static_cast<A_u_char>(x % 200);
                if (format == PF_PixelFormat_ARGB32) *input.pixel<PF_Pixel>(x, y) = {255, v, 3, 200};
                if (format == PF_PixelFormat_ARGB64) *input.pixel<PF_Pixel16>(x, y) = {32768, v, 3, 32767};
                if (format == PF_PixelFormat_ARGB128)
                    *input.pixel<PF_PixelFloat>(x, y) = {1.5f, float(v), 3, -1};
            }
        }
        ASSERT_EQ(run(), PF_Err_NONE);
        std::size_t const size = format == PF_PixelFormat_ARGB32   ? sizeof(PF_Pixel)
                                 : format == PF_PixelFormat_ARGB64 ? sizeof(PF_Pixel16)
                                                                   : sizeof(PF_PixelFloat);
        auto const bytes = [size](World& w, int x) { return w.pixel<char>(0, CY) + x * size; };
        // At the centre, inside the start circle, beyond the ring.
        for (int x : {CX, CX + 9, CX + 61, W - 1}) {
            EXPECT_EQ(std::memcmp(bytes(output, x), bytes(input, x), size), 0) << x;
        }
        if (format == PF_PixelFormat_ARGB128) {
            EXPECT_EQ(out(CX + 30).alpha, 1.0f);
        }
    }
}

TEST_F(RadialStretcherTest, CentralAngleZeroStretchesNothing) {
    block.centralAngle = 0;
    ASSERT_EQ(run(), PF_Err_NONE);
    for (int x = 0; x < W; ++x) EXPECT_EQ(out(x).red, x);
    block.separateComposite = true;
    output = World(host, W, H, PF_PixelFormat_ARGB128, true);
    ASSERT_EQ(run(), PF_Err_NONE);
    for (int x = 0; x < W; ++x) EXPECT_EQ(out(x).alpha, 0) << x;
}

// Start Radius 0 over the whole circle: every pixel shows the centre, the
// centre itself (which has no ray) included.
TEST_F(RadialStretcherTest, StartRadiusZeroFillsWithTheCentre) {
    block.startRadius = 0;
    block.length = 1000;
    ASSERT_EQ(run(), PF_Err_NONE);
    for (int y = 0; y < H; ++y) {
        for (int x : {CX, CX + 1, CX + 30, 0, W - 1}) {
            EXPECT_NEAR(out(x, y).red, CX, 1e-4) << x << "," << y;
            EXPECT_NEAR(out(x, y).green, CY, 1e-4) << x << "," << y;
        }
    }
}

// A centre that is not a number (a damaged project) stretches nothing.
TEST_F(RadialStretcherTest, CentreNotANumberLeavesTheSource) {
    for (int type = TYPE_NORMAL; type <= TYPE_SCROLL; ++type) {
        block.type = type;
        block.displacement = true;
        block.center = {std::numeric_limits<double>::quiet_NaN(), CY};
        ASSERT_EQ(run(), PF_Err_NONE);
        for (int x = 0; x < W; x += 37) EXPECT_EQ(out(x).red, x) << type;
    }
}

// A start circle beyond every pixel of the layer stretches nothing, and a
// length of 0 leaves every type showing the layer itself (the ring is empty,
// the displaced content moves by 0, and "Elastic" maps each radius to itself).
TEST_F(RadialStretcherTest, StartCircleBeyondTheLayerOrNoLengthShowsTheSource) {
    struct Case {
        char const* what;
        double startRadius, length;
    };
    for (Case const c : {Case{"start circle beyond the layer", 1000, 50}, Case{"no length", 10, 0}}) {
        for (int type = TYPE_NORMAL; type <= TYPE_SCROLL; ++type) {
            for (bool displacement : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << c.what << ", type " << type << ", displacement " << displacement);
                block.type = type;
                block.startRadius = c.startRadius;
                block.length = c.length;
                block.displacement = displacement;
                output = World(host, W, H, PF_PixelFormat_ARGB128, true);
                ASSERT_EQ(run(), PF_Err_NONE);
                for (int y = 0; y < H; ++y) {
                    for (int x = 0; x < W; ++x) {
                        PF_PixelFloat const want = position(x, y);
                        PF_PixelFloat const got = out(x, y);
                        ASSERT_NEAR(got.alpha, want.alpha, 1e-5) << x << "," << y;
                        ASSERT_NEAR(got.red, want.red, 1e-3) << x << "," << y;
                        ASSERT_NEAR(got.green, want.green, 1e-4) << x << "," << y;
                        ASSERT_NEAR(got.blue, want.blue, 1e-3) << x << "," << y;
                    }
                }
            }
        }
    }
}

// ---- the five types -------------------------------------------------------------

struct TypeCase {
    char const* what;
    std::int32_t type;
    bool displacement;
    double startRadius, length, limit, scroll;
    double centerOffset;  // added to the centre's x
    int x;                // the pixel
    float red, blue;      // what it shows
    float alpha = OPAQUE;
};

class RadialTypes : public RadialStretcherTest, public testing::WithParamInterface<TypeCase> {};

// Column c's blue, x^2 / 1000, and the blue sampled between two columns.
constexpr float blueOf(double c) { return static_cast<float>(c * c / 1000.0); }
float blueAt(double c) {
    double const left = std::floor(c);
    return static_cast<float>((1 - (c - left)) * blueOf(left) + (c - left) * blueOf(left + 1));
}

TEST_P(RadialTypes, ShowsThePointOfItsRay) {
    TypeCase const& c = GetParam();
    SCOPED_TRACE(c.what);
    block.type = c.type;
    block.displacement = c.displacement;
    block.startRadius = c.startRadius;
    block.length = c.length;
    block.transitionLimit = c.limit;
    block.scroll = c.scroll;
    block.center.x += c.centerOffset;
    ASSERT_EQ(run(), PF_Err_NONE);
    PF_PixelFloat const p = out(c.x);
    EXPECT_NEAR(p.red, c.red, 1e-4);
    EXPECT_NEAR(p.blue, c.blue, 1e-3);
    EXPECT_NEAR(p.alpha, c.alpha, 1e-6);
}

// Pixel columns: the centre is at CX = 20 (plus the offset), so the pixel at
// column x lies at r = x - 20 on the +x ray.
INSTANTIATE_TEST_SUITE_P(
    Radial, RadialTypes,
    testing::Values(
        TypeCase{"normal: the start circle drawn out", TYPE_NORMAL, false, 10, 50, 0, 0, 0, 45, 30,
                 blueOf(30)},
        TypeCase{"normal: beyond the length, the source", TYPE_NORMAL, false, 10, 50, 0, 0, 0, 85, 85,
                 blueOf(85)},
        TypeCase{"normal displaced: r0 + 70 shows r0 + 20", TYPE_NORMAL, true, 10, 50, 0, 0, 0, 100, 50,
                 blueOf(50)},
        TypeCase{"normal displaced: r0 + 49.5 mixes the start circle and r0 - 0.5", TYPE_NORMAL, true, 10, 50,
                 0, 0, 0.5, 80, 0.5f * 30.5f + 0.5f * 30, 0.5f * blueAt(30.5) + 0.5f * blueOf(30)},
        TypeCase{"mirror: r0 5, r 15 shows 5 px across the centre", TYPE_MIRROR, false, 5, 50, 0, 0, 0, 35,
                 15, blueOf(15)},
        TypeCase{"mirror: r0 20, r 25 shows r 15", TYPE_MIRROR, false, 20, 50, 0, 0, 0, 45, 35, blueOf(35)},
        TypeCase{"mirror displaced: beyond the length, L further in", TYPE_MIRROR, true, 10, 50, 0, 0, 0, 90,
                 40, blueOf(40)},
        TypeCase{"transition: half way, the even mix of S and E", TYPE_TRANSITION, false, 10, 100, 0, 0, 0,
                 80, 0.5f * 30 + 0.5f * 130, 0.5f * blueOf(30) + 0.5f * blueOf(130)},
        TypeCase{"transition T 20, L 100: beyond the ring, 80 px further out", TYPE_TRANSITION, true, 10, 100,
                 20, 0, 0, 150, 70, blueOf(70)},
        TypeCase{"transition T 20, L 100: the ring runs to r0 + 20", TYPE_TRANSITION, true, 10, 100, 20, 0, 0,
                 80, 0.5f * 30 + 0.5f * 50, 0.5f * blueOf(30) + 0.5f * blueOf(50)},
        TypeCase{"transition T 200, L 100: the source in place beyond", TYPE_TRANSITION, true, 10, 100, 200,
                 0, 0, 150, 150, blueOf(150)},
        TypeCase{"transition T 200, L 100: no outer fade", TYPE_TRANSITION, true, 10, 100, 200, 0, 0.5, 130,
                 0.005f * 30.5f + 0.995f * 130.5f, 0.005f * blueAt(30.5) + 0.995f * blueAt(130.5)},
        TypeCase{"transition T = L: the source in place beyond", TYPE_TRANSITION, true, 10, 100, 100, 0, 0,
                 137, 137, blueOf(137)},
        TypeCase{"elastic L 100: w 100 shows r0 + 50", TYPE_ELASTIC, false, 10, 100, 0, 0, 0, 130, 80,
                 blueOf(80)},
        TypeCase{"elastic L 100: w 300 shows r0 + 225", TYPE_ELASTIC, false, 10, 100, 0, 0, 0, 330, 255,
                 blueOf(255)},
        TypeCase{"elastic L 0: every pixel shows itself", TYPE_ELASTIC, true, 10, 0, 0, 0, 0, 31, 31,
                 blueOf(31)},
        TypeCase{"elastic L 0: the start circle too", TYPE_ELASTIC, false, 10, 0, 0, 0, 0, 30, 30,
                 blueOf(30)},
        TypeCase{"scroll 30: r0 + 10 reads r0 - 20", TYPE_SCROLL, false, 40, 50, 0, 30, 0, 70, 40,
                 blueOf(40)},
        TypeCase{"scroll -30 reads further out", TYPE_SCROLL, false, 40, 50, 0, -30, 0, 70, 100, blueOf(100)},
        TypeCase{"scroll: beyond the length, the source", TYPE_SCROLL, false, 40, 50, 0, 30, 0, 120, 120,
                 blueOf(120)}));

// With Infinite Length the ring never ends and t stays near 0: the colour
// mode shows its start colour; Elastic shows the start circle everywhere.
TEST_F(RadialStretcherTest, InfiniteLengthStaysAtTheStart) {
    block.infiniteLength = true;
    block.colorMode = COLOR_RULE_FILL_2;
    block.startColor = {1, 1, 0, 0};
    block.endColor = {1, 0, 0, 1};
    ASSERT_EQ(run(), PF_Err_NONE);
    EXPECT_NEAR(out(W - 1).red, 1, 1e-6);
    EXPECT_NEAR(out(W - 1).blue, 0, 1e-6);

    block.colorMode = COLOR_RULE_TINT;
    block.startColor = {1, 1, 1, 1};
    block.type = TYPE_ELASTIC;
    ASSERT_EQ(run(), PF_Err_NONE);
    for (int x = CX + 11; x < W; x += 41) EXPECT_NEAR(out(x).red, CX + 10, 1e-3) << x;
}

// Where the start circle fails the threshold, the displaced content on that
// ray is cut away.
TEST_F(RadialStretcherTest, CutOffDisplacementFollowsTheStartCircle) {
    block.displacement = true;
    block.threshold = 0.5f;
    block.thresholdSoftness = 0;
    input.pixel<PF_PixelFloat>(CX + 10, CY)->alpha = 0;  // the ray's start-circle pixel
    ASSERT_EQ(run(), PF_Err_NONE);
    EXPECT_EQ(out(CX + 80).alpha, 0);
    EXPECT_EQ(out(CX + 80, CY - 1).alpha, OPAQUE) << "another ray";
    block.cutOffDisplacement = false;
    ASSERT_EQ(run(), PF_Err_NONE);
    EXPECT_EQ(out(CX + 80).alpha, OPAQUE);
}

// Every type masks what it stretches by the threshold: with "Alpha" at 100 %
// a layer at alpha 0.9 stretches nothing visible, and the source around stays.
TEST_F(RadialStretcherTest, EveryTypeMasksByTheThreshold) {
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) input.pixel<PF_PixelFloat>(x, y)->alpha = 0.9f;
    block.channel = CHANNEL_ALPHA;
    block.threshold = 1;
    for (int type = TYPE_NORMAL; type <= TYPE_SCROLL; ++type) {
        block.type = type;
        ASSERT_EQ(run(), PF_Err_NONE);
        EXPECT_EQ(out(CX + 40).alpha, 0) << type;
        EXPECT_FLOAT_EQ(out(CX + 5).alpha, 0.9f) << type;
    }
}

// A centre off the layer: its start circle lies off it too, and "Edge" reads
// the layer's border along each ray.
TEST_F(RadialStretcherTest, CentreOffTheLayerReadsItsBorderAlongTheRay) {
    block.center = {-10, CY};
    block.startRadius = 5;
    ASSERT_EQ(run(), PF_Err_NONE);
    EXPECT_EQ(out(0).red, 0);
    EXPECT_EQ(out(30).red, 0);
    EXPECT_EQ(out(60).red, 60) << "beyond the length";
}

// ---- rows, bands, errors and abort -------------------------------------------------

TEST_F(RadialStretcherTest, BandsTileTheWorld) {
    block.center = {CX + 0.3, CY - 0.6};
    block.centralAngle = 0.7;
    block.direction = 75 * Lumora::DEG_TO_RAD;
    for (int type = TYPE_NORMAL; type <= TYPE_SCROLL; ++type) {
        block.type = type;
        output = World(host, W, H, PF_PixelFormat_ARGB128, true);
        ASSERT_EQ(run(1), PF_Err_NONE);
        std::vector<PF_PixelFloat> whole;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) whole.push_back(out(x, y));
        output = World(host, W, H, PF_PixelFormat_ARGB128, true);
        ASSERT_EQ(run(4), PF_Err_NONE);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                EXPECT_EQ(
                    std::memcmp(output.pixel<PF_PixelFloat>(x, y), &whole[y * W + x], sizeof(PF_PixelFloat)),
                    0)
                    << type << ": " << x << "," << y;
            }
        }
    }
}

// The columns a row skips lie beyond the end circle: for centres on, off and
// between pixels, every pixel the per-pixel test puts inside the end circle
// is within its row's span.
TEST_F(RadialStretcherTest, EndCircleSpanHoldsEveryPixelInsideTheCircle) {
    for (Vector2<double> centre : {Vector2<double>{CX, CY}, Vector2<double>{-30.5, 2.25},
                                   Vector2<double>{W + 12.7, -8.1}, Vector2<double>{133.49, 4.5}}) {
        for (double length : {0.0, 3.5, 37.0, 1000.0}) {
            block.center = centre;
            block.length = length;
            auto s = make();
            for (int y = 0; y < H; ++y) {
                ColumnSpan const span = s->endCircleSpan(y, 0, W);
                ASSERT_LE(0, span.first);
                ASSERT_LE(span.first, span.last);
                ASSERT_LE(span.last, W);
                for (int x = 0; x < W; ++x) {
                    double const dx = x - centre.x;
                    double const dy = y - centre.y;
                    if (std::sqrt(dx * dx + dy * dy) < s->endRadius) {
                        EXPECT_TRUE(x >= span.first && x < span.last)
                            << x << "," << y << " length " << length;
                    }
                }
            }
        }
    }
}

// A sampling error in a row: the row is still written (with the pixel last
// sampled), the band ends with the error after it, and that row is not
// followed by an abort poll.
TEST_F(RadialStretcherTest, SamplingErrorFinishesTheRowAndEndsTheBand) {
    block.startRadius = 0;
    block.length = 1000;
    block.center = {CX, -0.5};  // every pixel of the layer on its own ray, one sample each
    long const before = host.probes().abortPolls();
    host.probes().faults().fail("subpixel_sample_float", 4 * W + 3, PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(run(), PF_Err_OUT_OF_MEMORY);
    host.probes().faults().clear();
    EXPECT_EQ(host.probes().abortPolls() - before, 4) << "after rows 0 to 3 only";
    PF_PixelFloat const lastGood = out(1, 4);
    EXPECT_GT(lastGood.alpha, 0);
    for (int x = 2; x < W; x += 50) {
        EXPECT_EQ(out(x, 4).red, lastGood.red) << x;
        EXPECT_EQ(out(x, 4).alpha, lastGood.alpha) << x;
    }
    EXPECT_EQ(out(5, 5).alpha, 0) << "the next row never started";
}

TEST_F(RadialStretcherTest, OnlyTheFirstBandPollsAndAnAbortEndsIt) {
    long const before = host.probes().abortPolls();
    ASSERT_EQ(run(3), PF_Err_NONE);
    EXPECT_EQ(host.probes().abortPolls() - before, 3) << "band 0 holds rows 0 to 2";

    output = World(host, W, H, PF_PixelFormat_ARGB128, true);
    host.probes().faults().fail("abort", 2, PF_Interrupt_CANCEL);
    EXPECT_EQ(run(1), PF_Interrupt_CANCEL);
    host.probes().faults().clear();
    EXPECT_EQ(out(CX + 30, 1).alpha, OPAQUE) << "row 1 was finished";
    EXPECT_EQ(out(CX + 30, 2).alpha, 0) << "row 2 never started";
}

TEST_F(RadialStretcherTest, MissingSamplingSuiteThrowsTheSuiteError) {
    host.probes().hideSuite("PF SamplingFloat Suite", 1);
    AEGP_SuiteHandler fresh(in_data.pica_basicP);
    try {
        std::unique_ptr<RadialStretcher>(
            generateRadialStretcher(&in_data, fresh, Lumora::BPC_FLOAT, input.get(), output.get(), &block));
        ADD_FAILURE() << "no error";
    } catch (int err) {
        EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
    }
    host.probes().restoreSuite("PF SamplingFloat Suite", 1);
}

}  // namespace
