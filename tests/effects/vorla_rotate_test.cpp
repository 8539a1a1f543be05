// Lumora::Matrix3 and the smear effect's rotate filter, run against the real
// host's sampling suites.
#include "vorla/Rotate.h"

#include "lumora/matrix/matrix3.h"
#include "lumora/utility/iterate_generic.h"

#include "lumora_host/host.h"
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "support/host_fixture.h"
#include "support/pixel_traits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using Lumora::Matrix3;
using Lumora::Vector2;
using lumora::host::EffectInstance;
using lumora::host::Host;
using lumora::host::Module;
using lumora::host::World;
using lumora::test::PixelTraits;

namespace {

constexpr double DEG = 0.017453292519943295;

// ---- Matrix3 ----------------------------------------------------------------------

void expectMatrix(Matrix3 const& m, std::vector<std::vector<double>> const& rows, double tol = 0) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(m(i, j), rows[i][j], tol) << i << "," << j;
    }
}

TEST(Matrix3Test, Builders) {
    expectMatrix(Matrix3(), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    expectMatrix(Matrix3::identity(), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    expectMatrix(Matrix3::translation(2.5, -4), {{1, 0, 0}, {0, 1, 0}, {2.5, -4, 1}});
    double const t = 30 * DEG;
    expectMatrix(Matrix3::rotation(t),
                 {{std::cos(t), std::sin(t), 0}, {-std::sin(t), std::cos(t), 0}, {0, 0, 1}});
    expectMatrix(Matrix3{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
}

TEST(Matrix3Test, PointsAreRowVectors) {
    struct Case {
        char const* what;
        Matrix3 m;
        Vector2<double> p;
        Vector2<double> expected;
    };
    Case const cases[] = {
        {"identity", Matrix3(), {3, -2}, {3, -2}},
        {"translation", Matrix3::translation(10, 20), {3, -2}, {13, 18}},
        {"quarter turn: +x goes to +y (clockwise with y down)", Matrix3::rotation(90 * DEG), {1, 0}, {0, 1}},
        {"quarter turn: +y goes to -x", Matrix3::rotation(90 * DEG), {0, 1}, {-1, 0}},
        {"30 degrees",
         Matrix3::rotation(30 * DEG),
         {2, 1},
         {2 * std::cos(30 * DEG) - std::sin(30 * DEG), 2 * std::sin(30 * DEG) + std::cos(30 * DEG)}},
        {"translate first, then turn",
         Matrix3::translation(1, 2) * Matrix3::rotation(90 * DEG),
         {0, 0},
         {-2, 1}},
        {"turn first, then translate",
         Matrix3::rotation(90 * DEG) * Matrix3::translation(1, 2),
         {0, 0},
         {1, 2}},
        {"general third row", Matrix3{{1, 2, 0}, {3, 4, 0}, {5, 6, 1}}, {1, 1}, {9, 12}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Vector2<double> const q = c.p * c.m;
        EXPECT_NEAR(q.x, c.expected.x, 1e-12);
        EXPECT_NEAR(q.y, c.expected.y, 1e-12);
    }
}

TEST(Matrix3Test, ProductSumsOverTheInnerIndex) {
    Matrix3 const a{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    Matrix3 const b{{9, 8, 7}, {6, 5, 4}, {3, 2, 1}};
    expectMatrix(a * b, {{30, 24, 18}, {84, 69, 54}, {138, 114, 90}});
    expectMatrix(b * a, {{90, 114, 138}, {54, 69, 84}, {18, 24, 30}});
    Matrix3 c = a;
    c *= Matrix3::identity();
    EXPECT_EQ(c, a);
}

TEST(Matrix3Test, OnlyThreeRowsOfThree) {
    auto const expectThrow = [](auto make, char const* what) {
        SCOPED_TRACE(what);
        try {
            make();
            ADD_FAILURE() << "no throw";
        } catch (std::invalid_argument const& e) {
            EXPECT_STREQ(e.what(), "invalid initializer_list");
        }
    };
    expectThrow([] { return Matrix3{{1, 0, 0}, {0, 1, 0}}; }, "two rows");
    expectThrow([] { return Matrix3{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}; }, "four rows");
    expectThrow([] { return Matrix3{{1, 0}, {0, 1, 0}, {0, 0, 1}}; }, "a row of two");
    expectThrow([] { return Matrix3{{1, 0, 0}, {0, 1, 0}, {0, 0, 1, 0}}; }, "a row of four");
    expectThrow([] { return Matrix3(std::initializer_list<std::initializer_list<double>>{}); }, "no rows");
}

TEST(Matrix3Test, FloatMatrixIsRowByRow) {
    PF_FloatMatrix const f = (Matrix3{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}).toFloatMatrix();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_EQ(f.mat[i][j], 3 * i + j + 1);
    }
    PF_FloatMatrix const t = Matrix3::translation(5, 7).toFloatMatrix();
    EXPECT_EQ(t.mat[2][0], 5);
    EXPECT_EQ(t.mat[2][1], 7);
    PF_FloatMatrix const r = Matrix3::rotation(0.5).toFloatMatrix();
    EXPECT_EQ(r.mat[0][1], std::sin(0.5));
    EXPECT_EQ(r.mat[1][0], -std::sin(0.5));
}

// ---- turned size ------------------------------------------------------------------

// The size of the world a layer of iw x ih is turned into by a radians.
Vector2<int> turnedSize(int iw, int ih, double a) {
    double const c = std::fabs(std::cos(a));
    double const s = std::fabs(std::sin(a));
    return {static_cast<int>(iw * c + ih * s + 1.5), static_cast<int>(iw * s + ih * c + 1.5)};
}

TEST(TurnedSizeTest, BoundingBoxPlusOneAndAHalf) {
    struct Case {
        int iw, ih;
        double degrees;
        int rw, rh;
    };
    Case const cases[] = {
        {7, 5, 0, 8, 6},      {7, 5, 30, 10, 9},    {7, 5, 90, 6, 8},
        {7, 5, 180, 8, 6},    {7, 5, 270, 6, 8},    {8, 6, 123.4, 10, 11},
        {33, 20, 30, 40, 35}, {33, 20, 45, 38, 38}, {3840, 2160, 30, 4407, 3792},
    };
    for (auto const& c : cases) {
        Vector2<int> const s = turnedSize(c.iw, c.ih, c.degrees * DEG);
        EXPECT_EQ(s.x, c.rw) << c.iw << "x" << c.ih << " at " << c.degrees;
        EXPECT_EQ(s.y, c.rh) << c.iw << "x" << c.ih << " at " << c.degrees;
    }
}

// ---- the rotate filter --------------------------------------------------------------

// Every pixel different, opaque (8-bit steps, scaled to the depth).
template <class P>
P patternAt(int x, int y) {
    return PixelTraits<P>::fromEightBit(255, (10 + 14 * x) & 255, (20 + 30 * y) & 255,
                                        (200 + 7 * x + 11 * y) & 255);
}

// Channels as doubles in 8-bit steps.
template <class P>
std::vector<double> steps(P const& p) {
    double const u = PixelTraits<P>::eightBitStep;
    return {p.alpha / u, p.red / u, p.green / u, p.blue / u};
}

// Equal within tol 8-bit steps per channel (float depth: 1e-4 steps for exact).
template <class P>
::testing::AssertionResult near(P const& got, P const& want, double tol = 0) {
    if constexpr (std::is_same_v<P, PF_PixelFloat>) tol = std::max(tol, 1e-4);
    auto const g = steps(got);
    auto const w = steps(want);
    for (int c = 0; c < 4; ++c) {
        if (!(std::fabs(g[c] - w[c]) <= tol)) {
            return ::testing::AssertionFailure()
                   << "got {" << g[0] << ", " << g[1] << ", " << g[2] << ", " << g[3] << "} want {" << w[0]
                   << ", " << w[1] << ", " << w[2] << ", " << w[3] << "} (8-bit steps)";
        }
    }
    return ::testing::AssertionSuccess();
}

class HostFixture : public lumora::test::HostTest {
protected:
    void SetUp() override { in_data = inData({64, 64}); }
    void release() override { host.probes().faults().clear(); }

    template <class P>
    World patternWorld(int w, int h) {
        World world(host, w, h, PixelTraits<P>::format);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) *world.pixel<P>(x, y) = patternAt<P>(x, y);
        }
        return world;
    }

    // Runs the filter over n bands, stopping at the first error.
    template <class P>
    PF_Err turn(World& src, World& dst, double radians, int bands = 1) {
        Filter::RotateParameters params{radians};
        Filter::Rotate rotate(&in_data, suites(), PixelTraits<P>::bpc, src.get(), dst.get(), &params);
        for (int i = 0; i < bands; ++i) {
            if (PF_Err err = rotate.filter(i, bands)) return err;
        }
        return PF_Err_NONE;
    }

    PF_InData in_data{};
};

class RotateTest : public HostFixture {};

template <class P>
class RotateDepthTest : public HostFixture {};
TYPED_TEST_SUITE(RotateDepthTest, lumora::test::PixelTypes, lumora::test::PixelTypeNames);

TYPED_TEST(RotateDepthTest, AngleZeroWithEqualSizesCopies) {
    using P = TypeParam;
    World src = this->template patternWorld<P>(7, 5);
    World dst(this->host, 7, 5, PixelTraits<P>::format, true);
    ASSERT_EQ(this->template turn<P>(src, dst, 0.0, 3), PF_Err_NONE);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x)
            EXPECT_TRUE(near(*dst.pixel<P>(x, y), patternAt<P>(x, y))) << x << "," << y;
    }
}

TYPED_TEST(RotateDepthTest, QuarterTurnsMovePixelsExactly) {
    using P = TypeParam;
    struct Case {
        double degrees;
        int dw, dh;
        Vector2<int> (*source)(int x, int y);  // the source pixel destination (x, y) shows
    };
    // Source 7 x 5: a turn by a shows the content turned by -a.
    Case const cases[] = {
        {90, 5, 7, [](int x, int y) { return Vector2<int>(6 - y, x); }},
        {180, 7, 5, [](int x, int y) { return Vector2<int>(6 - x, 4 - y); }},
        {270, 5, 7, [](int x, int y) { return Vector2<int>(y, 4 - x); }},
        {-90, 5, 7, [](int x, int y) { return Vector2<int>(y, 4 - x); }},
    };
    World src = this->template patternWorld<P>(7, 5);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.degrees);
        World dst(this->host, c.dw, c.dh, PixelTraits<P>::format, true);
        ASSERT_EQ(this->template turn<P>(src, dst, c.degrees * DEG, 2), PF_Err_NONE);
        for (int y = 0; y < c.dh; ++y) {
            for (int x = 0; x < c.dw; ++x) {
                Vector2<int> const s = c.source(x, y);
                EXPECT_TRUE(near(*dst.pixel<P>(x, y), patternAt<P>(s.x, s.y))) << x << "," << y;
            }
        }
    }
}

TYPED_TEST(RotateDepthTest, CornersOfATurnedWorldRepeatTheEdges) {
    using P = TypeParam;
    // A single-colour layer: with clamped source points every pixel of the
    // turned world, the corners outside the layer included, has that colour.
    P const colour = PixelTraits<P>::fromEightBit(200, 40, 90, 160);
    World src(this->host, 9, 6, PixelTraits<P>::format);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 9; ++x) *src.pixel<P>(x, y) = colour;
    }
    for (double degrees : {30.0, 45.0, 123.4}) {
        SCOPED_TRACE(degrees);
        Vector2<int> const size = turnedSize(9, 6, degrees * DEG);
        World dst(this->host, size.x, size.y, PixelTraits<P>::format, true);
        ASSERT_EQ(this->template turn<P>(src, dst, degrees * DEG, 3), PF_Err_NONE);
        for (int y = 0; y < size.y; ++y) {
            for (int x = 0; x < size.x; ++x) EXPECT_TRUE(near(*dst.pixel<P>(x, y), colour)) << x << "," << y;
        }
    }
}

TYPED_TEST(RotateDepthTest, SamplingErrorEndsTheBand) {
    using P = TypeParam;
    P const marker = PixelTraits<P>::fromEightBit(1, 2, 3, 4);
    World src = this->template patternWorld<P>(7, 5);
    World dst(this->host, 8, 6, PixelTraits<P>::format);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) *dst.pixel<P>(x, y) = marker;
    }
    this->host.probes().log().setSampleRecording(true);
    this->host.probes().faults().fail(PixelTraits<P>::subpixelSampleName, 3, PF_Err_OUT_OF_MEMORY);
    Filter::RotateParameters params{0.0};
    Filter::Rotate rotate(&this->in_data, this->suites(), PixelTraits<P>::bpc, src.get(), dst.get(), &params);
    EXPECT_EQ(rotate.filter(0, 2), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(this->host.probes().log().count(PixelTraits<P>::subpixelSampleName), 3u)
        << "no sample after the failing one";
    EXPECT_FALSE(near(*dst.pixel<P>(1, 0), marker));
    for (int y = 0; y < 3; ++y) {
        for (int x = y == 0 ? 2 : 0; x < 8; ++x)
            EXPECT_TRUE(near(*dst.pixel<P>(x, y), marker)) << x << "," << y;
    }
    // The other band is not affected.
    EXPECT_EQ(rotate.filter(1, 2), PF_Err_NONE);
    for (int x = 0; x < 8; ++x) EXPECT_FALSE(near(*dst.pixel<P>(x, 3), marker)) << x;
    this->host.probes().log().setSampleRecording(false);
}

TEST_F(RotateTest, MatrixAndColumnOffsets) {
    World src = patternWorld<PF_Pixel>(4, 3);
    struct Case {
        char const* what;
        int dw, dh;
        double degrees;
    };
    Case const cases[] = {{"equal sizes", 4, 3, 0}, {"one larger", 5, 4, 0}, {"30 degrees", 7, 6, 30}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        World dst(host, c.dw, c.dh, PF_PixelFormat_ARGB32);
        Filter::RotateParameters params{c.degrees * DEG};
        Filter::Rotate rotate(&in_data, suites(), Lumora::BPC_8, src.get(), dst.get(), &params);
        float const a = static_cast<float>(c.degrees * DEG);
        float const cs = std::cos(a), sn = std::sin(a);
        float const cdx = (c.dw - 1.0f) / 2.0f, cdy = (c.dh - 1.0f) / 2.0f;
        // T(-cd) * R(a) * T(cs) with the source centre (1.5, 1).
        float const want[9] = {
            cs, sn, 0, -sn, cs, 0, -cdx * cs + cdy * sn + 1.5f, -cdx * sn - cdy * cs + 1.0f, 1};
        for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(rotate.matrix[k], want[k]) << k;
        ASSERT_EQ(rotate.columnOffsets.size(), static_cast<std::size_t>(c.dw));
        for (int x = 0; x < c.dw; ++x) {
            EXPECT_EQ(rotate.columnOffsets[x].x,
                      static_cast<double>(static_cast<float>(x) * rotate.matrix[0]));
            EXPECT_EQ(rotate.columnOffsets[x].y,
                      static_cast<double>(static_cast<float>(x) * rotate.matrix[1]));
        }
    }
    // Angle 0, equal sizes: exactly the identity.
    World dst(host, 4, 3, PF_PixelFormat_ARGB32);
    Filter::RotateParameters params{0.0};
    Filter::Rotate rotate(&in_data, suites(), Lumora::BPC_8, src.get(), dst.get(), &params);
    float const identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(rotate.matrix[k], identity[k]) << k;
}

TEST_F(RotateTest, OnePixelLargerGivesHalfPixelBlends) {
    // Columns alternate red 255 / 0, rows green 255 / 0. The destination is
    // one pixel larger each way, so pixel (x, y) shows source (x - 0.5, y - 0.5),
    // clamped at the layer's edges.
    World src(host, 4, 3, PF_PixelFormat_ARGB32);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            *src.pixel<PF_Pixel>(x, y) = {255, static_cast<A_u_char>(x % 2 ? 0 : 255),
                                          static_cast<A_u_char>(y % 2 ? 0 : 255), 77};
        }
    }
    World dst(host, 5, 4, PF_PixelFormat_ARGB32, true);
    ASSERT_EQ(turn<PF_Pixel>(src, dst, 0.0), PF_Err_NONE);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            PF_Pixel const p = *dst.pixel<PF_Pixel>(x, y);
            // Inside, 255 next to 0 blends to 127.5, rounded up; the first and
            // last column (row) repeat the edge column (row).
            int const red = x == 0 ? 255 : x == 4 ? 0 : 128;
            int const green = y == 0 ? 255 : y == 3 ? 255 : 128;
            EXPECT_EQ(p.alpha, 255) << x << "," << y;
            EXPECT_EQ(p.red, red) << x << "," << y;
            EXPECT_EQ(p.green, green) << x << "," << y;
            EXPECT_EQ(p.blue, 77) << x << "," << y;
        }
    }
}

TEST_F(RotateTest, PointsOutsideTheLayerTakeTheNearestEdgePoint) {
    // 6 x 4 turned by 90 degrees into 5 x 7: pixel (x, y) shows source
    // (5.5 - y, x - 0.5); the corners fall outside and are clamped onto the
    // layer's corners.
    World src = patternWorld<PF_Pixel>(6, 4);
    World dst(host, 5, 7, PF_PixelFormat_ARGB32, true);
    ASSERT_EQ(turn<PF_Pixel>(src, dst, 90 * DEG), PF_Err_NONE);
    struct Case {
        int x, y, sx, sy;
    };
    Case const corners[] = {{0, 0, 5, 0}, {4, 0, 5, 3}, {0, 6, 0, 0}, {4, 6, 0, 3}};
    for (auto const& c : corners) {
        EXPECT_TRUE(near(*dst.pixel<PF_Pixel>(c.x, c.y), patternAt<PF_Pixel>(c.sx, c.sy)))
            << c.x << "," << c.y;
    }
}

TEST_F(RotateTest, NonFiniteAngleShowsTheFirstPixel) {
    World src = patternWorld<PF_Pixel>(4, 3);
    World dst(host, 5, 4, PF_PixelFormat_ARGB32, true);
    for (double angle : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        ASSERT_EQ(turn<PF_Pixel>(src, dst, angle), PF_Err_NONE);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x)
                EXPECT_TRUE(near(*dst.pixel<PF_Pixel>(x, y), patternAt<PF_Pixel>(0, 0)));
        }
    }
}

TEST_F(RotateTest, HostIterationMatchesOneBand) {
    World src = patternWorld<PF_Pixel>(33, 20);
    Vector2<int> const size = turnedSize(33, 20, 30 * DEG);
    World whole(host, size.x, size.y, PF_PixelFormat_ARGB32, true);
    ASSERT_EQ(turn<PF_Pixel>(src, whole, 30 * DEG), PF_Err_NONE);

    host.setThreads(4);
    World threaded(host, size.x, size.y, PF_PixelFormat_ARGB32, true);
    Filter::RotateParameters params{30 * DEG};
    Filter::Rotate rotate(&in_data, suites(), Lumora::BPC_8, src.get(), threaded.get(), &params);
    Lumora::IterateRefcon<Filter::Rotate> refcon{&in_data, &rotate};
    ASSERT_EQ(suites().Iterate8Suite1()->iterate_generic(PF_Iterations_ONCE_PER_PROCESSOR, &refcon,
                                                         Lumora::iterate_generic_func<Filter::Rotate>),
              PF_Err_NONE);
    for (int y = 0; y < size.y; ++y) {
        for (int x = 0; x < size.x; ++x) {
            EXPECT_TRUE(near(*threaded.pixel<PF_Pixel>(x, y), *whole.pixel<PF_Pixel>(x, y))) << x << "," << y;
        }
    }
}

TEST_F(RotateTest, MissingSamplingSuiteThrowsTheSuiteError) {
    World src = patternWorld<PF_Pixel>(4, 3);
    World dst(host, 4, 3, PF_PixelFormat_ARGB32, true);
    Filter::RotateParameters params{0.0};
    host.probes().hideSuite(kPFSamplingFloatSuite, kPFSamplingSuiteVersion1);
    AEGP_SuiteHandler fresh(in_data.pica_basicP);
    try {
        Filter::Rotate rotate(&in_data, fresh, Lumora::BPC_8, src.get(), dst.get(), &params);
        ADD_FAILURE() << "no throw";
    } catch (int err) {
        EXPECT_EQ(err, AEGP_SuiteHandler::MissingSuiteError);
    }
    host.probes().restoreSuite(kPFSamplingFloatSuite, kPFSamplingSuiteVersion1);
}

// ---- the round trip: turn with the filter, back with the host's world transform -----

template <class P>
class RoundTripTest : public HostFixture {
protected:
    // Turns src by a radians into a rw x rh world with the rotate filter (run
    // through the host's iteration), then brings it back into a cleared world
    // of src's size with F = T(-iw/2, -ih/2) * R(-a) * T(rw/2, rh/2) read as
    // destination-to-source, IN_FRONT at full opacity.
    World roundTrip(World& src, double a, int rw, int rh, PF_Quality quality = PF_Quality_HI) {
        int const iw = src.get()->width;
        int const ih = src.get()->height;
        World turned(this->host, rw, rh, PixelTraits<P>::format, true);
        Filter::RotateParameters params{a};
        {
            Filter::Rotate rotate(&this->in_data, this->suites(), PixelTraits<P>::bpc, src.get(),
                                  turned.get(), &params);
            Lumora::IterateRefcon<Filter::Rotate> refcon{&this->in_data, &rotate};
            EXPECT_EQ(
                this->suites().Iterate8Suite1()->iterate_generic(
                    PF_Iterations_ONCE_PER_PROCESSOR, &refcon, Lumora::iterate_generic_func<Filter::Rotate>),
                PF_Err_NONE);
        }
        Matrix3 const f = Matrix3::identity() * Matrix3::translation(-iw / 2.0, -ih / 2.0) *
                          Matrix3::rotation(-a) * Matrix3::translation(rw / 2.0, rh / 2.0);
        PF_FloatMatrix const matrix = f.toFloatMatrix();
        PF_CompositeMode mode{PF_Xfer_IN_FRONT, 0, 255, false, 32768};
        PF_Rect const rect{0, 0, iw, ih};
        World back(this->host, iw, ih, PixelTraits<P>::format, true);
        EXPECT_EQ(this->suites().WorldTransformSuite1()->transform_world(
                      this->in_data.effect_ref, quality, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME, turned.get(),
                      &mode, nullptr, &matrix, 1, false, &rect, back.get()),
                  PF_Err_NONE);
        return back;
    }
    World roundTrip(World& src, double a) {
        Vector2<int> const size = turnedSize(src.get()->width, src.get()->height, a);
        return roundTrip(src, a, size.x, size.y);
    }

    // A world whose channels are linear in x and y (even 8-bit steps, so
    // half-pixel blends stay whole).
    World ramp(int w, int h) {
        World world(this->host, w, h, PixelTraits<P>::format);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) *world.pixel<P>(x, y) = rampAt(x, y);
        }
        return world;
    }
    static P rampAt(int x, int y) {
        return PixelTraits<P>::fromEightBit(255, 20 + 6 * x, 20 + 8 * y, 100 + 2 * x + 2 * y);
    }
};
TYPED_TEST_SUITE(RoundTripTest, lumora::test::PixelTypes, lumora::test::PixelTypeNames);

struct Size {
    int w, h;
};
constexpr Size ROUND_TRIP_SIZES[] = {{7, 5}, {8, 6}, {33, 20}};

TYPED_TEST(RoundTripTest, RightAnglesWithEvenMarginsComeBackExactly) {
    // A turned world two pixels larger than the turned layer puts both centres
    // on whole pixels: every pixel comes back unchanged, edges included.
    using P = TypeParam;
    for (Size const size : ROUND_TRIP_SIZES) {
        World src = this->template patternWorld<P>(size.w, size.h);
        for (int degrees : {0, 90, 180, 270}) {
            SCOPED_TRACE(::testing::Message() << size.w << "x" << size.h << " at " << degrees);
            bool const across = degrees % 180 != 0;
            World back = this->roundTrip(src, degrees * DEG, (across ? size.h : size.w) + 2,
                                         (across ? size.w : size.h) + 2);
            for (int y = 0; y < size.h; ++y) {
                for (int x = 0; x < size.w; ++x) {
                    EXPECT_TRUE(near(*back.pixel<P>(x, y), patternAt<P>(x, y))) << x << "," << y;
                }
            }
        }
    }
}

TYPED_TEST(RoundTripTest, SmoothContentComesBackAtAnyAngle) {
    // With the render's turned size. Linear content survives both bilinear
    // passes: exactly at right angles, within one 8-bit step otherwise, on
    // pixels away from the layer's edge (whose neighbourhood is clamped).
    using P = TypeParam;
    struct Case {
        double degrees;
        int margin;
        double tolerance;
    };
    Case const cases[] = {{0, 1, 0}, {90, 1, 0}, {180, 1, 0}, {270, 1, 0}, {30, 2, 1}, {123.4, 2, 1}};
    for (Size const size : ROUND_TRIP_SIZES) {
        World src = this->ramp(size.w, size.h);
        for (auto const& c : cases) {
            SCOPED_TRACE(::testing::Message() << size.w << "x" << size.h << " at " << c.degrees);
            World back = this->roundTrip(src, c.degrees * DEG);
            for (int y = c.margin; y < size.h - c.margin; ++y) {
                for (int x = c.margin; x < size.w - c.margin; ++x) {
                    EXPECT_TRUE(near(*back.pixel<P>(x, y), this->rampAt(x, y), c.tolerance)) << x << "," << y;
                }
            }
        }
    }
}

TYPED_TEST(RoundTripTest, RenderSizeAtRightAnglesBlursByHalfAPixel) {
    // The render's turned size is one pixel larger than the turned layer at
    // right angles, so both passes sample half way between pixels: what comes
    // back is the input under a [1 2 1] / 4 blur along each axis.
    using P = TypeParam;
    for (Size const size : ROUND_TRIP_SIZES) {
        World src = this->template patternWorld<P>(size.w, size.h);
        for (int degrees : {0, 90, 180, 270}) {
            SCOPED_TRACE(::testing::Message() << size.w << "x" << size.h << " at " << degrees);
            World back = this->roundTrip(src, degrees * DEG);
            bool changed = false;
            for (int y = 1; y < size.h - 1; ++y) {
                for (int x = 1; x < size.w - 1; ++x) {
                    std::vector<double> blur(4, 0.0);
                    for (int j = -1; j <= 1; ++j) {
                        for (int i = -1; i <= 1; ++i) {
                            auto const s = steps(patternAt<P>(x + i, y + j));
                            double const w = (i == 0 ? 2 : 1) * (j == 0 ? 2 : 1) / 16.0;
                            for (int k = 0; k < 4; ++k) blur[k] += w * s[k];
                        }
                    }
                    auto const got = steps(*back.pixel<P>(x, y));
                    for (int k = 0; k < 4; ++k)
                        EXPECT_NEAR(got[k], blur[k], 1.0) << x << "," << y << " channel " << k;
                    changed = changed || !near(*back.pixel<P>(x, y), patternAt<P>(x, y), 0.5);
                }
            }
            EXPECT_TRUE(changed);
        }
    }
}

TYPED_TEST(RoundTripTest, ABrightPixelStaysInPlace) {
    // One white pixel on opaque black: its centroid after the round trip is
    // where it started, for odd and even sizes: at the layer's middle at any
    // angle, elsewhere at right angles. (Off the middle, bilinear weights on a
    // turned grid do not sum to one evenly, which moves a lone pixel's
    // centroid by up to about 0.13 px at 45 degrees; the ramp test above pins
    // the registration over the whole layer.)
    using P = TypeParam;
    for (Size const size : ROUND_TRIP_SIZES) {
        for (Vector2<int> const at : {Vector2<int>(size.w / 2, size.h / 2), Vector2<int>(size.w - 3, 2)}) {
            bool const middle = at.x == size.w / 2;
            World src(this->host, size.w, size.h, PixelTraits<P>::format);
            for (int y = 0; y < size.h; ++y) {
                for (int x = 0; x < size.w; ++x)
                    *src.pixel<P>(x, y) = PixelTraits<P>::fromEightBit(255, 0, 0, 0);
            }
            *src.pixel<P>(at.x, at.y) = PixelTraits<P>::fromEightBit(255, 255, 255, 255);
            for (double degrees : {0.0, 30.0, 45.0, 90.0, 123.4, 180.0, 270.0}) {
                if (!middle && std::fmod(degrees, 90.0) != 0) continue;
                SCOPED_TRACE(::testing::Message() << size.w << "x" << size.h << " pixel " << at.x << ","
                                                  << at.y << " at " << degrees);
                World back = this->roundTrip(src, degrees * DEG);
                double sum = 0, sx = 0, sy = 0;
                for (int y = 0; y < size.h; ++y) {
                    for (int x = 0; x < size.w; ++x) {
                        double const v = steps(*back.pixel<P>(x, y))[1];
                        sum += v;
                        sx += v * x;
                        sy += v * y;
                    }
                }
                ASSERT_GT(sum, 0);
                EXPECT_NEAR(sx / sum, at.x, 0.05);
                EXPECT_NEAR(sy / sum, at.y, 0.05);
            }
        }
    }
}

}  // namespace

namespace {

// A position of the input, carried into the turned world for the smear's
// start column and band, is the very point the rotate filter fills from it.
TEST(TurnedPosition, IsWhereTheRotateFilterReadsThePoint) {
    struct Layer {
        double w, h;
    };
    double const degrees[] = {0, 30, 90, 180, 270, -61, 123.4};
    for (Layer const s : {Layer{7, 5}, Layer{8, 6}, Layer{33, 20}, Layer{3840, 2160}}) {
        for (double const deg : degrees) {
            double const a = deg * 0.017453292519943295;
            double const c = std::fabs(std::cos(a)), si = std::fabs(std::sin(a));
            double const rw = static_cast<int>(s.w * c + s.h * si + 1.5);
            double const rh = static_cast<int>(s.w * si + s.h * c + 1.5);
            Lumora::Matrix3 const back = Filter::backTransform(s.w, s.h, rw, rh, a);
            for (Lumora::Vector2<double> const p :
                 {Lumora::Vector2<double>{2, 3}, Lumora::Vector2<double>{s.w / 2, s.h / 2},
                  Lumora::Vector2<double>{s.w - 1, 0}}) {
                Lumora::Vector2<double> const t = Filter::turnedPosition(back, p);
                // The rotate filter: source = R(a)(t - cd) + cs, centres at (size - 1) / 2.
                double const dx = t.x - (rw - 1) / 2, dy = t.y - (rh - 1) / 2;
                double const sx = dx * std::cos(a) - dy * std::sin(a) + (s.w - 1) / 2;
                double const sy = dx * std::sin(a) + dy * std::cos(a) + (s.h - 1) / 2;
                EXPECT_NEAR(sx, p.x, 1e-7) << s.w << "x" << s.h << " at " << deg;
                EXPECT_NEAR(sy, p.y, 1e-7) << s.w << "x" << s.h << " at " << deg;
            }
        }
    }
}

}  // namespace
