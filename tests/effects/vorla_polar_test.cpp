// The smear's polar geometry, its unwrap and wrap-back filters and their ray
// sampler, run against the real host's sampling suites.
#include "vorla/Polar.h"

#include "lumora/utility/iterate_generic.h"
#include "lumora/utility/math.h"

#include "lumora_host/host.h"
#include "support/host_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using Filter::createPolarParameters;
using Filter::PolarParameters;
using Filter::polarWorldSize;
using Lumora::Rect;
using Lumora::TWO_PI;
using Lumora::Vector2;
using lumora::host::World;

namespace {

constexpr double DEGREES = 180.0 / Lumora::PI;

// ---- geometry -------------------------------------------------------------------

// The angle range a centre off the rectangle sees, by brute force: the angles
// of dense points along the pixel-centre rectangle's border, measured around
// the direction to its middle (less than half a turn away from every one).
struct SeenAngles {
    double from, to;
};
SeenAngles seenAngles(double X, double Y, Vector2<double> c) {
    double const middle = std::atan2(Y / 2 - c.y, X / 2 - c.x);
    double lo = 10, hi = -10;
    int const steps = 20000;
    for (int i = 0; i <= steps; ++i) {
        double const t = static_cast<double>(i) / steps;
        for (Vector2<double> p : {Vector2<double>{t * X, 0}, Vector2<double>{t * X, Y},
                                  Vector2<double>{0, t * Y}, Vector2<double>{X, t * Y}}) {
            double a = std::atan2(p.y - c.y, p.x - c.x) - middle;
            a = std::remainder(a, TWO_PI);
            lo = std::min(lo, a);
            hi = std::max(hi, a);
        }
    }
    return {middle + lo, middle + hi};
}

// A centre in each of the nine regions, on a corner and on edges: the radii
// and angles against a brute-force computation.
TEST(PolarGeometry, EachRegionAgainstBruteForce) {
    Rect<int> const rect{0, 0, 100, 50};
    double const X = 99, Y = 49;
    Vector2<double> const centres[] = {{50, 25},  {0, 0},    {99, 10},  {37, 49},   {120, 25},
                                       {-30, 10}, {50, -10}, {40, 70},  {-10, -10}, {130, -5},
                                       {-7, 60},  {110, 80}, {99.5, 0}, {-1e-9, 3}};
    for (Vector2<double> const c : centres) {
        SCOPED_TRACE(testing::Message() << "centre " << c.x << "," << c.y);
        PolarParameters const p = createPolarParameters(rect, c, false);
        double const nx = std::clamp(c.x, 0.0, X), ny = std::clamp(c.y, 0.0, Y);
        double const nearest = std::hypot(c.x - nx, c.y - ny);
        double farthest = 0;
        for (Vector2<double> k :
             {Vector2<double>{0, 0}, Vector2<double>{X, 0}, Vector2<double>{X, Y}, Vector2<double>{0, Y}}) {
            farthest = std::max(farthest, std::hypot(k.x - c.x, k.y - c.y));
        }
        EXPECT_NEAR(p.minRadius, nearest, 1e-9);
        EXPECT_NEAR(p.maxRadius, farthest, 1e-9);
        EXPECT_EQ(p.center, c);
        EXPECT_LE(p.startAngle, p.endAngle);
        EXPECT_LE(p.endAngle, p.startAngle + TWO_PI);
        bool const inside = c.x >= 0 && c.x <= X && c.y >= 0 && c.y <= Y;
        if (inside) {
            EXPECT_EQ(p.startAngle, 0);
            EXPECT_EQ(p.endAngle, TWO_PI);
        } else {
            SeenAngles const seen = seenAngles(X, Y, c);
            EXPECT_NEAR(std::remainder(p.startAngle - seen.from, TWO_PI), 0, 1e-9);
            EXPECT_NEAR(p.endAngle - p.startAngle, seen.to - seen.from, 1e-9);
        }
    }
    EXPECT_TRUE(createPolarParameters(rect, {1, 2}, true).inward);
    EXPECT_FALSE(createPolarParameters(rect, {1, 2}, false).inward);
}

// Worked values: radii, angles in degrees and the polar world's size.
TEST(PolarGeometry, WorkedExamplesAndTheirSizes) {
    struct Case {
        Vector2<double> centre;
        double minRadius, maxRadius, start, end;
        int width, height;
    };
    Case const cases[] = {
        {{50, 25}, 0, 55.9017, 0, 360, 56, 351},
        {{0, 0}, 0, 110.4627, 0, 360, 110, 694},
        {{120, 25}, 21, 122.5765, 131.186, 229.970, 102, 211},
        {{50, -10}, 10, 77.3369, 11.535, 168.690, 67, 212},
        {{-10, -10}, 14.1421, 123.9435, 5.242, 80.380, 110, 163},
    };
    Rect<int> const rect{0, 0, 100, 50};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "centre " << c.centre.x << "," << c.centre.y);
        PolarParameters const p = createPolarParameters(rect, c.centre, false);
        EXPECT_NEAR(p.minRadius, c.minRadius, 1e-4);
        EXPECT_NEAR(p.maxRadius, c.maxRadius, 1e-4);
        EXPECT_NEAR(p.startAngle * DEGREES, c.start, 1e-3);
        EXPECT_NEAR(p.endAngle * DEGREES, c.end, 1e-3);
        Filter::PolarSize const size = polarWorldSize(p, rect);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        EXPECT_EQ(size.columnsPerPixel, 1.0);
    }
}

// The bounds that cap the size (radius span at most the diagonal d, arc at
// most 2 pi d) never change the size of a centre the arithmetic holds for,
// near or far.
TEST(PolarGeometry, SizeBoundsHoldForEveryCentre) {
    std::mt19937 random(7);
    for (int i = 0; i < 4000; ++i) {
        int const w = 1 + static_cast<int>(random() % 300);
        int const h = 1 + static_cast<int>(random() % 300);
        double const reach = std::pow(10.0, std::uniform_real_distribution<double>(0, 5)(random));
        std::uniform_real_distribution<double> around(-reach, reach);
        Vector2<double> const c{w / 2.0 + around(random), h / 2.0 + around(random)};
        PolarParameters const p = createPolarParameters({0, 0, w, h}, c, false);
        double const d = std::hypot(w - 1.0, h - 1.0);
        ASSERT_LE(p.maxRadius - p.minRadius, d * (1 + 1e-12) + 1e-9) << c.x << "," << c.y;
        ASSERT_LE((p.endAngle - p.startAngle) * p.maxRadius, TWO_PI * d * (1 + 1e-12) + 1e-9)
            << w << "x" << h << " centre " << c.x << "," << c.y;
    }
}

// Sizes that the geometry alone would take from an unbounded value are
// bounded: nothing to unwrap gives 0 x 0, rounding at far-away centres is held
// to the layer's own bounds, and no side passes MAX_POLAR_SIDE.
TEST(PolarGeometry, PolarWorldSizeIsNeverUnbounded) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    struct Case {
        char const* what;
        Rect<int> rect;
        Vector2<double> centre;
        int maxWidth, maxHeight;
    };
    Case const cases[] = {
        {"a one-pixel layer", {0, 0, 1, 1}, {0, 0}, 0, 0},
        {"an empty layer", {0, 0, 0, 40}, {0, 0}, 0, 0},
        {"a centre not a number", {0, 0, 100, 50}, {nan, 3}, 0, 0},
        {"an infinite centre", {0, 0, 100, 50}, {inf, 3}, 0, 0},
        {"a centre far away", {0, 0, 100, 50}, {1e300, 7}, 111, 697},
        {"a centre far away on a diagonal", {0, 0, 100, 50}, {-3e15, -1e15}, 111, 697},
        {"a huge layer around its corner",
         {0, 0, 30000, 30000},
         {0, 0},
         Filter::MAX_POLAR_SIDE,
         Filter::MAX_POLAR_SIDE},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Filter::PolarSize const size = polarWorldSize(createPolarParameters(c.rect, c.centre, false), c.rect);
        EXPECT_GE(size.width, 0);
        EXPECT_GE(size.height, 0);
        EXPECT_LE(size.width, c.maxWidth);
        EXPECT_LE(size.height, c.maxHeight);
        EXPECT_GT(size.columnsPerPixel, 0);
        EXPECT_LE(size.columnsPerPixel, 1);
    }
    Filter::PolarSize const huge =
        polarWorldSize(createPolarParameters({0, 0, 30000, 30000}, {0, 0}, false), {0, 0, 30000, 30000});
    EXPECT_EQ(huge.width, Filter::MAX_POLAR_SIDE);
    EXPECT_NEAR(huge.columnsPerPixel, Filter::MAX_POLAR_SIDE / std::hypot(29999.0, 29999.0), 1e-12);
}

// ---- the sector rows ----------------------------------------------------------------

double hostFmod(double a, double b) { return std::fmod(a, b); }

// Rows of a full turn, one per degree from angle 0 (+x, y down): the weight of
// the row at each angle from the sector's axis, whatever turn "Direction" is
// given in.
TEST(PolarSector, RowWeightsAroundTheDirection) {
    PolarParameters p;
    p.startAngle = 0;
    p.endAngle = TWO_PI;
    int const rows = 360;
    // "Direction" and the row at its axis: 90 is +x (row 0), 0 up (270), 180
    // down (90), 270 left (180), -90 and 450 wrapped.
    struct Axis {
        double direction;
        int row;
    };
    for (Axis a : {Axis{90, 0}, Axis{0, 270}, Axis{180, 90}, Axis{270, 180}, Axis{-90, 180}, Axis{450, 0}}) {
        SCOPED_TRACE(a.direction);
        // Central Angle 50 %: 90 degrees each way; Softness 50 %: the outer
        // half of that falls off.
        Filter::RowInfoFunction const rowInfo =
            Filter::sectorRows(p, rows, 4, 17, a.direction, 50, 50, hostFmod);
        struct Case {
            int offset;  // degrees from the axis
            float weight;
        };
        for (Case c : {Case{0, 1}, Case{30, 1}, Case{-44, 1}, Case{60, 1 - 15 / 45.0f},
                       Case{-75, 1 - 30 / 45.0f}, Case{90, 0}, Case{100, 0}, Case{-135, 0}, Case{180, 0}}) {
            Filter::RowInfo const info = rowInfo((a.row + c.offset + rows) % rows);
            EXPECT_NEAR(info.weight, c.weight, 1e-5) << c.offset;
            EXPECT_EQ(info.start, 4);
            EXPECT_EQ(info.end, 17);
        }
    }
    // The whole circle without softness: every row at full weight.
    Filter::RowInfoFunction const whole = Filter::sectorRows(p, rows, 0, 9, 37, 100, 0, hostFmod);
    for (int y = 0; y < rows; ++y) ASSERT_EQ(whole(y).weight, 1.0f) << y;
    // No central angle: only the row exactly at the axis.
    Filter::RowInfoFunction const none = Filter::sectorRows(p, rows, 0, 9, 90, 0, 0, hostFmod);
    EXPECT_EQ(none(0).weight, 1.0f);
    EXPECT_EQ(none(1).weight, 0.0f);
    EXPECT_EQ(none(359).weight, 0.0f);
}

// A polar world over a range of angles that runs across the half turn (a
// centre to the right of the layer): its rows keep their angles.
TEST(PolarSector, RowsOfARangeAcrossTheHalfTurn) {
    PolarParameters const p = createPolarParameters({0, 0, 100, 50}, {120, 25}, false);
    int const rows = 211;
    // "Direction" 270 (left, angle pi) lies inside the range.
    Filter::RowInfoFunction const rowInfo = Filter::sectorRows(p, rows, 0, 5, 270, 2, 0, hostFmod);
    int full = 0;
    for (int y = 0; y < rows; ++y) {
        double const theta = y * (p.endAngle - p.startAngle) / rows + p.startAngle;
        bool const within = std::fabs(theta - Lumora::PI) <= 0.02 * Lumora::PI;
        EXPECT_EQ(rowInfo(y).weight, within ? 1.0f : 0.0f) << y;
        full += within;
    }
    EXPECT_GT(full, 0);
}

// ---- the filters ------------------------------------------------------------------

class PolarTest : public lumora::test::HostTest {
protected:
    void SetUp() override { in_data = inData({W, H}); }
    void release() override {
        layer = World();
        polar = World();
        back = World();
    }

    // A float layer whose red is x and green y (bilinear sampling gives the
    // sampled point back), alpha 1.
    void positions() {
        layer = World(host, W, H, PF_PixelFormat_ARGB128);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) *layer.pixel<PF_PixelFloat>(x, y) = {1, float(x), float(y), 0.5f};
    }

    // A smooth float layer.
    static PF_PixelFloat smooth(double x, double y) {
        return {1, static_cast<float>(0.5 + 0.4 * std::sin(x / 13.0) * std::cos(y / 17.0)),
                static_cast<float>(0.5 + 0.3 * std::cos((x + y) / 19.0)),
                static_cast<float>(0.2 + x / W * 0.6)};
    }

    template <class F>
    PF_Err run(World& src, World& dst, PolarParameters& p) {
        F filter(&in_data, suites(), Lumora::BPC_FLOAT, src.get(), dst.get(), &p);
        return Lumora::iterate(&in_data, suites(), filter);
    }

    void unwrap(PolarParameters& p) {
        Filter::PolarSize const size = polarWorldSize(p, {0, 0, W, H});
        polar = World(host, size.width, size.height, PF_PixelFormat_ARGB128);
        ASSERT_EQ(run<Filter::Polar>(layer, polar, p), PF_Err_NONE);
    }

    // Each `xStep`-th pixel of each `yStep`-th row of the polar world:
    // fn(x, y, point, direction) with the point at the row's angle and the
    // column's radius from `centre`, and the row's direction.
    template <class Fn>
    void forEachPolarPoint(PolarParameters const& p, Vector2<double> centre, bool inward, int xStep,
                           int yStep, Fn fn) {
        int const pw = polar.get()->width, ph = polar.get()->height;
        double const r0 = inward ? p.maxRadius : p.minRadius;
        double const dr = inward ? p.minRadius - p.maxRadius : p.maxRadius - p.minRadius;
        for (int y = 0; y < ph && !HasFailure(); y += yStep) {  // the first failing row is enough
            double const theta = y * (p.endAngle - p.startAngle) / ph + p.startAngle;
            Vector2<double> const u{std::cos(theta), std::sin(theta)};
            for (int x = 0; x < pw; x += xStep) {
                double const r = x * dr / pw + r0;
                fn(x, y, Vector2<double>{centre.x + r * u.x, centre.y + r * u.y}, u);
            }
        }
    }
    static constexpr int W = 120;
    static constexpr int H = 80;
    PF_InData in_data{};
    World layer, polar, back;
};

TEST_F(PolarTest, SamplerMovesAPointAlongItsRayOntoTheWorld) {
    positions();
    Filter::RadialSampler sampler(&in_data, suites(), layer.get());
    struct Case {
        Vector2<double> direction, point, want;
        bool onWorld;
    };
    double const X = W - 1, Y = H - 1;
    Case const cases[] = {
        {{1, 0}, {30, 40}, {30, 40}, true},                // on the world: kept
        {{1e-7, 1}, {-5, 90}, {-5, Y}, false},             // x of the ray below 1e-6: only y clamped
        {{1, -1e-7}, {130, -3}, {X, -3}, false},           // y below 1e-6: only x clamped
        {{0.6, 0.8}, {-6, 2}, {0, 10}, true},              // before the world: forward
        {{0.6, 0.8}, {X + 6, 50}, {X, 42}, true},          // beyond it: back
        {{-0.8, -0.6}, {X + 8, Y + 3}, {X, Y - 3}, true},  // before, the other way
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "point " << c.point.x << "," << c.point.y);
        double x = c.point.x, y = c.point.y;
        sampler.wrap(x, y, c.direction);
        EXPECT_NEAR(x, c.want.x, 1e-9);
        EXPECT_NEAR(y, c.want.y, 1e-9);
        PF_PixelFloat p{};
        ASSERT_EQ(sampler.sample(c.point.x, c.point.y, c.direction, &p), PF_Err_NONE);
        if (c.onWorld) {
            EXPECT_NEAR(p.red, c.want.x, 1e-4);
            EXPECT_NEAR(p.green, c.want.y, 1e-4);
        } else {
            EXPECT_EQ(p.alpha, 0) << "the host's answer off the world";
        }
    }
    // A ray that misses the world leaves the point off it: the host's
    // sampler answers transparent there.
    double x = -30, y = 200;
    sampler.wrap(x, y, {0.6, 0.8});
    EXPECT_TRUE(x < 0 || y > Y);
    PF_PixelFloat p{};
    ASSERT_EQ(sampler.sample(-30, 200, {0.6, 0.8}, &p), PF_Err_NONE);
    EXPECT_EQ(p.alpha, 0);
}

// Every polar pixel shows the point at its row's angle and its column's
// radius, moved back onto the layer along the ray where it lies off it;
// inward, column 0 lies at the largest radius.
TEST_F(PolarTest, UnwrapShowsEachRayAlongItsRow) {
    positions();
    for (bool inward : {false, true}) {
        for (Vector2<double> centre : {Vector2<double>{47, 31}, Vector2<double>{150, 20}}) {
            SCOPED_TRACE(testing::Message()
                         << "inward " << inward << " centre " << centre.x << "," << centre.y);
            PolarParameters p = createPolarParameters({0, 0, W, H}, centre, inward);
            unwrap(p);
            Filter::RadialSampler ray(&in_data, suites(), layer.get());
            forEachPolarPoint(p, centre, inward, 5, 7, [&](int x, int y, Vector2<double> point, auto u) {
                double px = point.x, py = point.y;
                ray.wrap(px, py, u);
                PF_PixelFloat const got = *polar.pixel<PF_PixelFloat>(x, y);
                ASSERT_NEAR(got.red, px, 2e-3) << x << "," << y;
                ASSERT_NEAR(got.green, py, 2e-3) << x << "," << y;
            });
        }
    }
}

// Every polar pixel, bit for bit, is the sampler's sample of its point along
// its ray, for centres on the layer, on its edges and corners and off it on
// every side, outward and inward.
TEST_F(PolarTest, UnwrapIsTheSamplersSampleOfEveryPoint) {
    positions();
    Filter::RadialSampler ray(&in_data, suites(), layer.get());
    Vector2<double> const centres[] = {{47, 31},  {0, 0},    {W - 1, 40}, {60, H - 1}, {150, 20},
                                       {-30, 40}, {60, -25}, {60, 200},   {-500, -300}};
    for (bool inward : {false, true}) {
        for (Vector2<double> const& centre : centres) {
            SCOPED_TRACE(testing::Message()
                         << "inward " << inward << " centre " << centre.x << "," << centre.y);
            PolarParameters p = createPolarParameters({0, 0, W, H}, centre, inward);
            unwrap(p);
            forEachPolarPoint(p, centre, inward, 1, 1, [&](int x, int y, Vector2<double> point, auto u) {
                PF_PixelFloat want{};
                ASSERT_EQ(ray.sample(point.x, point.y, u, &want), PF_Err_NONE);
                PF_PixelFloat const got = *polar.pixel<PF_PixelFloat>(x, y);
                ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << x << "," << y;
            });
        }
    }
}

// Unwrapped and wrapped back, a smooth layer comes back within 0.002 (of a
// channel range of 1) more than 3 pixels from the centre and inside the
// layer's border. On the border, next to rays that leave the layer, the
// wrap-back mixes in rows whose points the unwrap moved back along their ray
// onto the layer: within 0.08 (about two pixels of this layer's steepest
// slope); with the centre on an edge or a corner, the rays beyond that edge
// all end at the centre, and the layer's own pixels on it take up to a row of
// them.
TEST_F(PolarTest, RoundTripGivesASmoothLayerBack) {
    constexpr double INTERIOR = 0.002;
    constexpr double BORDER = 0.08;
    constexpr double NEAR_CENTRE = 3;
    layer = World(host, W, H, PF_PixelFormat_ARGB128);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) *layer.pixel<PF_PixelFloat>(x, y) = smooth(x, y);
    struct Case {
        Vector2<double> centre;
        bool borderToo;
    };
    Case const cases[] = {{{47.3, 31.8}, true}, {{90, 12}, true},    {{0, 0}, false},
                          {{119, 40}, false},   {{-25.5, 12}, true}, {{60, 140}, true}};
    for (bool inward : {false, true}) {
        for (Case const& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "inward " << inward << " centre " << c.centre.x << "," << c.centre.y);
            PolarParameters p = createPolarParameters({0, 0, W, H}, c.centre, inward);
            unwrap(p);
            back = World(host, W, H, PF_PixelFormat_ARGB128);
            ASSERT_EQ(run<Filter::PolarBack>(polar, back, p), PF_Err_NONE);
            double interior = 0, border = 0;
            for (int y = 0; y < H; ++y) {
                for (int x = 0; x < W; ++x) {
                    if (std::hypot(x - c.centre.x, y - c.centre.y) <= NEAR_CENTRE) continue;
                    PF_PixelFloat const a = *back.pixel<PF_PixelFloat>(x, y);
                    PF_PixelFloat const b = smooth(x, y);
                    double const e =
                        std::max<double>({std::fabs(a.red - b.red), std::fabs(a.green - b.green),
                                          std::fabs(a.blue - b.blue), std::fabs(a.alpha - b.alpha)});
                    bool const onBorder = x == 0 || y == 0 || x == W - 1 || y == H - 1;
                    (onBorder ? border : interior) = std::max(onBorder ? border : interior, e);
                }
            }
            EXPECT_LT(interior, INTERIOR);
            if (c.borderToo) {
                EXPECT_LT(border, BORDER);
            }
        }
    }
}

// The rows one pixel covers: 0.1 far out, up to 100 near the centre, never
// past the first or the last row (also in a polar world of fewer than 201
// rows).
TEST_F(PolarTest, RowRadiusGrowsTowardTheCentreAndStaysInTheWorld) {
    positions();
    struct Case {
        int rows;
        double r, v;
        PF_Fixed radius;
    };
    double const far = 55.9017;  // about the largest radius of the centre below
    Case const cases[] = {
        {400, far, 200, 6554},       // 0.1
        {400, 0.01, 200, 6553600},   // 100
        {400, 0, 250, 6553600},      // the centre itself: 100
        {400, 0, 3, 3 * 65536},      // near the first row
        {400, 0, 398.5, 32768},      // near the last row
        {50, 1, 45, 4 * 65536},      // a short world: the last row bounds it too
        {50, 1, 0, 6554},            // on the first row: 0.1
        {400, far / 3, 200, 65536},  // (3 - 1) / 2 = 1 row
    };
    for (Case const& c : cases) {
        PolarParameters p = createPolarParameters({0, 0, W, H}, {50, 25}, false);
        p.maxRadius = far;
        polar = World(host, 10, c.rows, PF_PixelFormat_ARGB128);
        back = World(host, W, H, PF_PixelFormat_ARGB128);
        Filter::PolarBack filter(&in_data, suites(), Lumora::BPC_FLOAT, polar.get(), back.get(), &p);
        EXPECT_EQ(filter.rowRadius(c.r, c.v), c.radius) << c.rows << " rows, r " << c.r << ", v " << c.v;
    }
}

// An opaque polar world wraps back opaque everywhere: also where a pixel near
// the centre covers more than one row next to the last row of a polar world
// of fewer than 201 rows.
TEST_F(PolarTest, WrapBackOfAnOpaqueWorldIsOpaque) {
    struct Case {
        Rect<int> layer;
        Vector2<double> centre;
    };
    Case const cases[] = {{{0, 0, 30, 20}, {32, 10}},
                          {{0, 0, W, H}, {135, 40}},
                          {{0, 0, W, H}, {60, 40}},
                          {{0, 0, W, H}, {-4, -3}}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "centre " << c.centre.x << "," << c.centre.y);
        PolarParameters p = createPolarParameters(c.layer, c.centre, false);
        Filter::PolarSize const size = polarWorldSize(p, c.layer);
        polar = World(host, size.width, size.height, PF_PixelFormat_ARGB128);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) *polar.pixel<PF_PixelFloat>(x, y) = {1, 0.5f, 0.5f, 0.5f};
        back = World(host, c.layer.right, c.layer.bottom, PF_PixelFormat_ARGB128);
        ASSERT_EQ(run<Filter::PolarBack>(polar, back, p), PF_Err_NONE);
        for (int y = 0; y < c.layer.bottom; ++y) {
            for (int x = 0; x < c.layer.right; ++x) {
                ASSERT_NEAR(back.pixel<PF_PixelFloat>(x, y)->alpha, 1, 1e-6) << x << "," << y;
            }
        }
    }
}

// A host sampling error ends the band at once: no further sample is taken.
TEST_F(PolarTest, SamplingErrorEndsTheBand) {
    positions();
    host.setThreads(1);
    host.probes().log().setSampleRecording(true);
    PolarParameters p = createPolarParameters({0, 0, W, H}, {47, 31}, false);
    Filter::PolarSize const size = polarWorldSize(p, {0, 0, W, H});
    polar = World(host, size.width, size.height, PF_PixelFormat_ARGB128);
    host.probes().log().clear();
    host.probes().faults().fail("subpixel_sample_float", 50, PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(run<Filter::Polar>(layer, polar, p), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(host.probes().log().count("subpixel_sample_float"), 50u);
    host.probes().faults().clear();

    back = World(host, W, H, PF_PixelFormat_ARGB128);
    host.probes().log().clear();
    host.probes().faults().fail("area_sample_float", 70, PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(run<Filter::PolarBack>(polar, back, p), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(host.probes().log().count("area_sample_float"), 70u);
    host.probes().faults().clear();
    host.probes().log().setSampleRecording(false);
}

// Every band of a polar filter writes only its own rows: one band or several
// make the same world.
TEST_F(PolarTest, SameWorldsForOneAndSeveralThreads) {
    layer = World(host, W, H, PF_PixelFormat_ARGB128);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) *layer.pixel<PF_PixelFloat>(x, y) = smooth(x, y);
    PolarParameters p = createPolarParameters({0, 0, W, H}, {47.3, 31.8}, false);
    std::vector<float> first;
    for (int threads : {1, 5}) {
        host.setThreads(threads);
        unwrap(p);
        back = World(host, W, H, PF_PixelFormat_ARGB128);
        ASSERT_EQ(run<Filter::PolarBack>(polar, back, p), PF_Err_NONE);
        std::vector<float> values;
        for (World* w : {&polar, &back}) {
            for (int y = 0; y < w->get()->height; ++y) {
                for (int x = 0; x < w->get()->width; ++x) {
                    PF_PixelFloat const q = *w->pixel<PF_PixelFloat>(x, y);
                    values.insert(values.end(), {q.alpha, q.red, q.green, q.blue});
                }
            }
        }
        if (first.empty()) {
            first = values;
        } else {
            EXPECT_EQ(values, first);
        }
    }
}

}  // namespace
