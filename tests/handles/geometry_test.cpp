// The handles' shared geometry and hit regions as pure functions.
#include "handles/Geometry.h"
#include "handles/HitTests.h"
#include "support/ansi_maths.h"
#include "lumora/custom_ui/fixed_point.h"
#include "lumora/utility/math.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

using UI::Vec;
using namespace UI;

PF_ANSICallbacks const M = lumora::test::libraryMaths();
constexpr double kDeg = Lumora::DEG_TO_RAD;
constexpr double kTol = 1e-9;

void expectNear(Vec a, Vec b, char const* what) {
    EXPECT_NEAR(a.x, b.x, kTol) << what;
    EXPECT_NEAR(a.y, b.y, kTol) << what;
}

TEST(HandleGeometry, DirectionsFollowTheHostConvention) {
    struct Case {
        double degrees;
        Vec dir;
    };
    // 0 points up, angles turn clockwise on screen with y down.
    for (Case c : {Case{0, {0, -1}}, Case{90, {1, 0}}, Case{180, {0, 1}}, Case{270, {-1, 0}}}) {
        expectNear(direction(M, c.degrees * kDeg), c.dir, "direction");
        // The normal is the direction a quarter turn further clockwise.
        expectNear(normal(M, c.degrees * kDeg), direction(M, (c.degrees + 90) * kDeg), "normal");
    }
    EXPECT_NEAR(angleFromMouse(M, {10, 0}, {10, 10}), 0, kTol);
    EXPECT_NEAR(angleFromMouse(M, {20, 10}, {10, 10}), Lumora::HALF_PI, kTol);
    EXPECT_NEAR(angleFromMouse(M, {0, 10}, {10, 10}), -Lumora::HALF_PI, kTol);
    EXPECT_NEAR(std::fabs(angleFromMouse(M, {10, 20}, {10, 10})), Lumora::PI, kTol);
}

TEST(HandleGeometry, LinearFigureCorners) {
    Vec const c{100, 200};
    struct Case {
        char const* what;
        double theta, edge;  // degrees; edge is the host-convention angle of the start edge
        double width, length;
        bool fixedEnd;
        Lines expected;  // P+, Q+, C, End, P-, Q-
    };
    Case const cases[] = {
        // Direction 0, relative Edge Angle 90: e = -90, E = (-1, 0), s = -1; P+ to the right.
        {"up, straight edge",
         0,
         -90,
         40,
         50,
         false,
         {{{120, 200}, {120, 150}, c, {100, 150}, {80, 200}, {80, 150}}}},
        {"right, straight edge",
         90,
         0,
         40,
         50,
         false,
         {{{100, 220}, {150, 220}, c, {150, 200}, {100, 180}, {150, 180}}}},
        // A 45 degree slant: the start edge runs along (1, -1), the width measured along N.
        {"up, slanted",
         0,
         45,
         40,
         50,
         false,
         {{{120, 180}, {120, 130}, c, {100, 150}, {80, 220}, {80, 170}}}},
        // Fixed End: the far edge is perpendicular to D through End.
        {"up, slanted, fixed end",
         0,
         45,
         40,
         50,
         true,
         {{{120, 180}, {120, 150}, c, {100, 150}, {80, 220}, {80, 150}}}},
        // No width: every start point is C and both far corners End.
        {"no width", 0, -90, 0, 50, false, {{c, {100, 150}, c, {100, 150}, c, {100, 150}}}},
    };
    for (Case const& k : cases) {
        double const t = k.theta * kDeg;
        Lines const got = calculateLines(c, direction(M, t), normal(M, t), direction(M, k.edge * kDeg),
                                         k.width, k.length, k.fixedEnd);
        for (int i = 0; i < LINE_POINT_COUNT; ++i) expectNear(got[i], k.expected[i], k.what);
        // P+ always lies on the +N side, half the width away.
        EXPECT_NEAR((got[P_PLUS] - c).dot(normal(M, t)), k.width / 2, kTol) << k.what;
    }
}

TEST(HandleGeometry, UnwrapKeepsTheWholeTurnsOfTheReference) {
    auto oracle = [](double alpha, double ref) {
        return alpha + Lumora::TWO_PI * std::round((ref - alpha) / Lumora::TWO_PI);
    };
    double const alphas[] = {-3.0, -0.5, 0, 0.1, 2.9, 3.1};
    double const refs[] = {-40.0, -7.0, -1.0, 0, 0.2, 6.0, 12.7, 725 * kDeg};
    for (double a : alphas) {
        for (double r : refs) {
            double const u = unwrap(M, a, r);
            EXPECT_NEAR(u, oracle(a, r), 1e-12) << a << " to " << r;
            EXPECT_LE(std::fabs(u - r), Lumora::PI + 1e-12);
        }
    }
    // A direction of 725 degrees dragged to the same screen angle stays 725.
    EXPECT_NEAR(unwrap(M, 5 * kDeg, 725 * kDeg) / kDeg, 725, 1e-9);
}

TEST(HandleGeometry, ShiftSnapsToFortyFiveDegreesHalvesAwayFromZero) {
    struct Case {
        double in, out;
    };
    for (Case c : {Case{100, 90}, Case{-100, -90}, Case{22.5, 45}, Case{-22.5, -45}, Case{22.4, 0},
                   Case{67.5, 90}, Case{0, 0}, Case{725, 720}, Case{-337.5, -360}}) {
        EXPECT_EQ(snapDegrees(M, c.in), c.out) << c.in;
    }
    EXPECT_EQ(storedAngle(M, 100 * kDeg, true), 90 * 65536);
    EXPECT_EQ(storedAngle(M, 100 * kDeg, false), 100 * 65536);
}

TEST(HandleGeometry, FixedPointConversionsAreDefinedForEveryInput) {
    struct Case {
        double in;
        PF_Fixed out;
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    for (Case c : {Case{1.5, 98304}, Case{-1.5, -98304}, Case{0.5 / 65536, 1}, Case{-0.5 / 65536, -1},
                   Case{0.49 / 65536, 0}, Case{1e10, INT_MAX}, Case{-1e10, INT_MIN}, Case{inf, INT_MAX},
                   Case{-inf, INT_MIN}, Case{nan, 0}, Case{32767.99999, INT_MAX}}) {
        EXPECT_EQ(Lumora::toFixed(c.in), c.out) << c.in;
    }
    EXPECT_EQ(Lumora::fixedFromInt(-3), -3 * 65536);
    EXPECT_EQ(Lumora::fixedFromInt(40000), INT_MAX);
    EXPECT_EQ(Lumora::fixedFromInt(-40000), INT_MIN);
    EXPECT_EQ(Lumora::intFromFixed(-98304), -2);
    EXPECT_EQ(Lumora::intFromFixed(98304), 1);
}

TEST(HandleHitTests, SegmentsCirclesAndTheQuadrilateral) {
    Vec const a{10, 10};
    Vec const right{1, 0};
    struct SegmentCase {
        Vec mouse;
        bool hit;
    };
    // Along (1, 0) from (10, 10) for 20, radius 5: a distance of exactly 5 still hits.
    for (SegmentCase c :
         {SegmentCase{{10, 10}, true}, SegmentCase{{30, 10}, true}, SegmentCase{{20, 15}, true},
          SegmentCase{{20, 5}, true}, SegmentCase{{20, 15.001}, false}, SegmentCase{{9.99, 10}, false},
          SegmentCase{{30.01, 10}, false}}) {
        EXPECT_EQ(nearSegment(c.mouse, a, right, 20, 5), c.hit) << c.mouse.x << "," << c.mouse.y;
        EXPECT_EQ(nearSegmentTo(M, c.mouse, a, {30, 10}, 5), c.hit) << c.mouse.x << "," << c.mouse.y;
    }
    // A segment without length is a point.
    EXPECT_TRUE(nearSegmentTo(M, {13, 14}, a, a, 5));
    EXPECT_FALSE(nearSegmentTo(M, {13, 14.01}, a, a, 5));
    EXPECT_FALSE(nearSegmentTo(M, {100, 10}, a, a, 5));

    EXPECT_TRUE(nearCircle(95, 100, 5));
    EXPECT_TRUE(nearCircle(105, 100, 5));
    EXPECT_FALSE(nearCircle(105.01, 100, 5));

    // The linear figure of Direction 0: P+ (120, 200), P- (80, 200), Q- (80, 150), Q+ (120, 150).
    Vec const pp{120, 200}, pm{80, 200}, qm{80, 150}, qp{120, 150};
    EXPECT_TRUE(insideQuad({100, 175}, pp, pm, qm, qp));
    EXPECT_TRUE(insideQuad({120, 150}, pp, pm, qm, qp));  // a corner is inside
    EXPECT_FALSE(insideQuad({100, 201}, pp, pm, qm, qp));
    EXPECT_FALSE(insideQuad({79, 175}, pp, pm, qm, qp));
    EXPECT_FALSE(insideQuad({100, 149}, pp, pm, qm, qp));
}

}  // namespace
