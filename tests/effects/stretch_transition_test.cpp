// The stretch transition filter: the band's geometry against a brute force
// over the frame's corners, the wrap functions, the blocks, and the pixels of
// small frames, run against the host's suites.
#include "stretch_transition/LumoraParams.h"
#include "stretch_transition/StretchTransition.h"

#include "lumora/utility/math.h"
#include "lumora_host/host.h"
#include "support/host_fixture.h"
#include "support/pixel_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace StretchTransitionEffect;
using Lumora::Color;
using lumora::host::World;

namespace {

constexpr double DEG = Lumora::DEG_TO_RAD;

class StretchTransitionTest : public lumora::test::HostTest {
protected:
    void SetUp() override { in_data = inData(); }
    void release() override { host.probes().faults().clear(); }

    BandGeometry geometryOf(double degrees, int w, int h, double center = 0.5, double width = 1) {
        return computeBandGeometry(in_data.utils->ansi, degrees * DEG, w, h, center, width);
    }

    // A w x h transition from a From of one colour to a To of another, at 8
    // bits; answers the output.
    std::vector<std::vector<PF_Pixel>> render(int w, int h, PF_Pixel from, PF_Pixel to, int bands = 1) {
        World f(host, w, h, PF_PixelFormat_ARGB32);
        World t(host, w, h, PF_PixelFormat_ARGB32);
        World out(host, w, h, PF_PixelFormat_ARGB32, true);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                *f.pixel<PF_Pixel>(x, y) = from;
                *t.pixel<PF_Pixel>(x, y) = to;
            }
        }
        settings.to = t.get();
        StretchTransition filter(&in_data, suites(), Lumora::BPC_8, f.get(), out.get(), &settings);
        for (int i = 0; i < bands; ++i) EXPECT_EQ(filter.filter(i, bands), PF_Err_NONE);
        std::vector<std::vector<PF_Pixel>> rows(static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                rows[static_cast<std::size_t>(y)].push_back(*out.pixel<PF_Pixel>(x, y));
        }
        return rows;
    }

    std::vector<TransitionBlock> blocksOf(int w, int h) {
        World world(host, w, h, PF_PixelFormat_ARGB32, true);
        settings.to = world.get();
        return StretchTransition(&in_data, suites(), Lumora::BPC_8, world.get(), world.get(), &settings)
            .blocks;
    }

    PF_InData in_data{};
    StretchTransitionParameters settings;
};

PF_Pixel const RED{255, 255, 0, 0};
PF_Pixel const BLUE{255, 0, 0, 255};

TEST_F(StretchTransitionTest, GeometryMatchesTheFramesCorners) {
    // The corner table against the extremes of corner . d and corner . across
    // over the four corners, for directions all round and odd frames.
    for (int w : {100, 7, 1920}) {
        for (int h : {100, 1081, 3}) {
            for (double degrees = -360; degrees <= 720; degrees += 7.5) {
                BandGeometry const g = geometryOf(degrees, w, h);
                Point const corners[] = {{0, 0}, {w - 1.0, 0}, {0, h - 1.0}, {w - 1.0, h - 1.0}};
                double lowAlong = std::numeric_limits<double>::max(), highAlong = -lowAlong;
                double lowAcross = lowAlong, highAcross = -lowAlong;
                for (Point const& c : corners) {
                    lowAlong = std::min(lowAlong, c.dot(g.direction));
                    highAlong = std::max(highAlong, c.dot(g.direction));
                    lowAcross = std::min(lowAcross, c.dot(g.across));
                    highAcross = std::max(highAcross, c.dot(g.across));
                }
                SCOPED_TRACE(testing::Message() << w << "x" << h << " at " << degrees);
                EXPECT_NEAR(g.axisStart.dot(g.direction), lowAlong, 1e-9);
                EXPECT_NEAR(g.axisEnd.dot(g.direction), highAlong, 1e-9);
                EXPECT_NEAR(g.acrossStart.dot(g.across), lowAcross, 1e-9);
                EXPECT_NEAR(g.acrossEnd.dot(g.across), highAcross, 1e-9);
                EXPECT_NEAR(g.axisLength, highAlong - lowAlong, 1e-9);
                EXPECT_NEAR(g.halfWidth, (highAcross - lowAcross) / 2 + 0.5, 1e-9);
            }
        }
    }
}

TEST_F(StretchTransitionTest, GeometryAndBlockCounts) {
    struct Case {
        double degrees;
        int w, h;
        double center, width, blockHeight;
        Point axisStart, axisEnd;
        double length, halfWidth;
        int blocks;
    };
    Case const cases[] = {
        {90, 100, 100, 0.5, 1, 30, {0, 0}, {99, 99}, 99, 50, 4},
        {45, 100, 100, 0.5, 1, 30, {0, 99}, {99, 0}, 140.00714267493641, 70.50357133746821, 5},
        {180, 100, 100, 0.5, 1, 30, {99, 0}, {0, 99}, 99, 50, 4},
        {270, 100, 100, 0.5, 1, 30, {99, 99}, {0, 0}, 99, 50, 4},
        {0, 100, 100, 0.5, 1, 30, {0, 99}, {99, 0}, 99, 50, 4},
        {90, 1920, 1081, 0.5, 0.2, 30, {0, 0}, {1919, 1080}, 1919, 107.7, 8},
        // Wider than the frame: half the frame plus (width - 1) of it.
        {90, 100, 100, 0.5, 3, 30, {0, 0}, {99, 99}, 99, 2 * 49.5 + 50, 10},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.degrees);
        BandGeometry const g = geometryOf(c.degrees, c.w, c.h, c.center, c.width);
        EXPECT_EQ(g.axisStart, c.axisStart);
        EXPECT_EQ(g.axisEnd, c.axisEnd);
        EXPECT_NEAR(g.axisLength, c.length, 1e-9);
        EXPECT_NEAR(g.halfWidth, c.halfWidth, 1e-9);
        EXPECT_EQ(blockCountOf(g.halfWidth, c.blockHeight), c.blocks);
    }
    // A band at most half a pixel wide has no blocks; narrower ones have a
    // negative half width.
    EXPECT_EQ(blockCountOf(0.25, 30), 0);
    EXPECT_EQ(blockCountOf(geometryOf(90, 100, 1080, 0.5, 0.001).halfWidth, 4), 0);
    EXPECT_EQ(blockCountOf(std::nan(""), 4), 0);
}

TEST(StretchTransitionWrap, FoldsPointsIntoTheWorld) {
    struct Case {
        double x, mirror, repeat;
    };
    for (Case c :
         {Case{-1, 1, 99}, Case{100, 99, 0}, Case{199, 1, 99}, Case{100.5, 99, 0.5}, Case{-0.5, 0.5, 99},
          Case{250, 50, 50}, Case{42.25, 42.25, 42.25}, Case{0, 0, 0}, Case{99.5, 99, 99}}) {
        EXPECT_DOUBLE_EQ(mirrorWrap(c.x, 100), c.mirror) << c.x;
        EXPECT_DOUBLE_EQ(repeatWrap(c.x, 100), c.repeat) << c.x;
    }
    Point const outside{-3, 150};
    EXPECT_EQ(createWrapFunction(Lumora::WRAP_NONE, 100, 50)(outside), outside);
    EXPECT_EQ(createWrapFunction(7, 100, 50)(outside), outside);
    EXPECT_EQ(createWrapFunction(Lumora::WRAP_EDGE, 100, 50)(outside), (Point{0, 49}));
    EXPECT_EQ(createWrapFunction(Lumora::WRAP_MIRROR, 100, 50)(outside), (Point{3, 49}));
    EXPECT_EQ(createWrapFunction(Lumora::WRAP_REPEAT, 100, 50)(outside), (Point{97, 0}));
    // The popup has no repeat: its items are none, edge and mirror.
    EXPECT_EQ(wrapFromPopup(WRAP_ITEM_NONE), Lumora::WRAP_NONE);
    EXPECT_EQ(wrapFromPopup(WRAP_ITEM_EDGE), Lumora::WRAP_EDGE);
    EXPECT_EQ(wrapFromPopup(WRAP_ITEM_MIRROR), Lumora::WRAP_MIRROR);
    EXPECT_EQ(wrapFromPopup(9), Lumora::WRAP_NONE);
}

// The folds as the remainder of the C library gives them, to the bit, near
// the world and far from it.
TEST(StretchTransitionWrap, FoldsAsTheRemainderDoes) {
    auto mirrorByRemainder = [](double x, double w) {
        if (x >= 0 && x < w) return std::min(x, w - 1);
        double r = std::fmod(x, 2 * w);
        if (r < 0) r += 2 * w;
        if (r > w) r = 2 * w - r;
        return std::min(r, w - 1);
    };
    auto repeatByRemainder = [](double x, double w) {
        if (x >= 0 && x < w) return std::min(x, w - 1);
        double r = std::fmod(x, w);
        if (r < 0) r += w;
        return std::min(r, w - 1);
    };
    auto same = [](double a, double b) {
        return (std::isnan(a) && std::isnan(b)) ||
               std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    std::vector<double> xs{-0.0,
                           1e-300,
                           -1e-300,
                           1e300,
                           -1e300,
                           std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
    for (double x = -700; x <= 700; x += 0.375) xs.push_back(x);
    for (double w : {1.0, 3.0, 100.0, 0.0}) {
        for (double k : {-4.0, -2.0, -1.0, 1.0, 2.0, 3.0, 4.0}) {
            xs.push_back(k * w);
            xs.push_back(std::nextafter(k * w, 0.0));
            xs.push_back(std::nextafter(k * w, k * 1e9));
        }
        for (double x : xs) {
            EXPECT_PRED2(same, mirrorWrap(x, w), mirrorByRemainder(x, w)) << x << " in " << w;
            EXPECT_PRED2(same, repeatWrap(x, w), repeatByRemainder(x, w)) << x << " in " << w;
        }
    }
}

TEST_F(StretchTransitionTest, BlocksFollowTheirProgress) {
    settings.direction = 90 * DEG;
    settings.blockHeight = 30;
    struct Case {
        double completion;
        bool inverse;
        bool firstHalf;
        double halfProgress;
        Point fromPoint, toPoint;
    };
    for (Case const& c : {
             Case{0, false, true, 0, {0, 0}, {0, 0}},
             Case{0.25, false, true, 0.5, {49.5, 49.5}, {0, 0}},
             Case{0.5, false, false, 0, {99, 99}, {0, 0}},
             Case{1, false, false, 1, {99, 99}, {99, 99}},
             Case{0.25, true, true, 0.5, {49.5, 49.5}, {99, 99}},
             Case{0.75, true, false, 0.5, {0, 0}, {49.5, 49.5}},
         }) {
        settings.completion = c.completion;
        settings.directionMode = c.inverse ? DIRECTION_MODE_INVERSE : DIRECTION_MODE_NORMAL;
        auto const blocks = blocksOf(100, 100);
        ASSERT_EQ(blocks.size(), 4u);
        for (TransitionBlock const& b : blocks) {
            SCOPED_TRACE(testing::Message() << c.completion << (c.inverse ? " inverse" : ""));
            EXPECT_EQ(b.inverse, c.inverse);
            EXPECT_EQ(b.firstHalf, c.firstHalf);
            EXPECT_DOUBLE_EQ(b.halfProgress, c.halfProgress);
            EXPECT_EQ(b.fromPoint, c.fromPoint);
            EXPECT_EQ(b.toPoint, c.toPoint);
        }
    }
    settings.directionMode = DIRECTION_MODE_ALTERNATE;
    std::vector<bool> inverse;
    for (TransitionBlock const& b : blocksOf(100, 100)) inverse.push_back(b.inverse);
    EXPECT_EQ(inverse, (std::vector<bool>{false, true, false, true}));
}

TEST_F(StretchTransitionTest, TheFrontStretchesFromsFrontColumnIntoTosFirst) {
    // Direction 90, one row of five, half way through the first half: the
    // front stands at column 2; behind it From's column 2 blends toward To's
    // column 0 by the distance behind the front over the axis length.
    settings.direction = 90 * DEG;
    settings.completion = 0.25;
    World f(host, 5, 1, PF_PixelFormat_ARGB32);
    World t(host, 5, 1, PF_PixelFormat_ARGB32);
    World out(host, 5, 1, PF_PixelFormat_ARGB32, true);
    for (int x = 0; x < 5; ++x) {
        *f.pixel<PF_Pixel>(x, 0) = {255, static_cast<A_u_char>(40 * x), 0, 0};
        *t.pixel<PF_Pixel>(x, 0) = {255, 0, static_cast<A_u_char>(200 - 40 * x), 0};
    }
    settings.to = t.get();
    StretchTransition filter(&in_data, suites(), Lumora::BPC_8, f.get(), out.get(), &settings);
    ASSERT_EQ(filter.filter(0, 1), PF_Err_NONE);
    PF_Pixel const expected[] = {
        {255, 40, 100, 0}, {255, 60, 50, 0}, {255, 80, 0, 0}, {255, 120, 0, 0}, {255, 160, 0, 0}};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(*out.pixel<PF_Pixel>(x, 0), expected[x]) << x;
}

TEST_F(StretchTransitionTest, BlocksAtTheEndsShowTheirSources) {
    settings.direction = 30 * DEG;
    settings.blockHeight = 7;
    for (int mode = DIRECTION_MODE_NORMAL; mode <= DIRECTION_MODE_RANDOM; ++mode) {
        settings.directionMode = mode;
        settings.completion = 0;
        for (auto const& row : render(23, 17, RED, BLUE))
            for (PF_Pixel const& p : row) ASSERT_EQ(p, RED) << mode;
        settings.completion = 1;
        for (auto const& row : render(23, 17, RED, BLUE))
            for (PF_Pixel const& p : row) ASSERT_EQ(p, BLUE) << mode;
    }
}

TEST_F(StretchTransitionTest, SeamsAndBandEdgesBlendOverHalfAPixel) {
    // Four rows in two blocks of two, the band's centre moved to row 2 so
    // that row 2 lies on the seam; block 0 done (To), block 1 not started
    // (From). Row 0 lies at the band's edge, half faded to From.
    settings.direction = 90 * DEG;
    settings.blockHeight = 2;
    settings.center = 2.0 / 3.0;
    settings.delay = 1;
    settings.completion = 0.5;
    auto const rows = render(3, 4, RED, BLUE);
    PF_Pixel const half{255, 128, 0, 128};
    PF_Pixel const expected[] = {half, BLUE, half, RED};
    for (int y = 0; y < 4; ++y) EXPECT_EQ(rows[static_cast<std::size_t>(y)][1], expected[y]) << y;
}

TEST_F(StretchTransitionTest, TheBandEdgeMixesPremultiplied) {
    // The layout of the seam test: row 0 lies at the band's edge (half faded
    // to From), rows 1 to 3 inside it; one block, done, so To shows.
    settings.direction = 90 * DEG;
    settings.blockHeight = 100;
    settings.center = 2.0 / 3.0;
    settings.completion = 1;
    PF_Pixel const clearMagenta{0, 255, 0, 255};
    PF_Pixel const clearGreen{0, 0, 255, 0};
    PF_Pixel const rust{255, 106, 26, 24};
    struct Case {
        const char* what;
        PF_Pixel from, to, edge;
    } const cases[] = {
        {"colour hidden under alpha 0 stays hidden", clearMagenta, rust, {128, 106, 26, 24}},
        {"over a transparent To", RED, clearGreen, {128, 255, 0, 0}},
        {"half-transparent From", {128, 255, 0, 0}, BLUE, {192, 85, 0, 170}},
        {"opaque sources as ever", RED, BLUE, {255, 128, 0, 128}},
        {"both transparent: the colours as they are", clearMagenta, clearGreen, {0, 128, 128, 128}},
    };
    for (Case const& c : cases) {
        auto const rows = render(3, 4, c.from, c.to);
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(rows[0][static_cast<std::size_t>(x)], c.edge) << c.what << " " << x;
            EXPECT_EQ(rows[1][static_cast<std::size_t>(x)], c.to) << c.what << " " << x;
        }
    }
    // Every kernel fades the same way: over a transparent From, the edge row
    // keeps the colour of the row inside the band at half its alpha.
    for (double completion : {0.2, 0.4, 0.6, 0.8}) {
        settings.completion = completion;
        auto const rows = render(9, 4, clearMagenta, rust);
        for (std::size_t x = 0; x < 9; ++x) {
            PF_Pixel const edge = rows[0][x];
            PF_Pixel const inside = rows[1][x];
            SCOPED_TRACE(testing::Message() << "completion " << completion << " column " << x);
            EXPECT_NEAR(edge.alpha, inside.alpha / 2.0, 1.0);
            if (inside.alpha == 0) continue;
            EXPECT_NEAR(edge.red, inside.red, 1);
            EXPECT_NEAR(edge.green, inside.green, 1);
            EXPECT_NEAR(edge.blue, inside.blue, 1);
        }
    }
}

TEST_F(StretchTransitionTest, DegenerateBandsAndAxes) {
    // A band without blocks leaves From; a frame one pixel wide along the
    // direction has no axis length, and the stretch takes one end alone.
    settings.direction = 90 * DEG;
    settings.completion = 0.3;
    settings.width = 0.0001;
    for (auto const& row : render(8, 1080, RED, BLUE))
        for (PF_Pixel const& p : row) ASSERT_EQ(p, RED);
    settings.width = 1;
    for (double completion : {0.2, 0.7}) {
        settings.completion = completion;
        for (auto const& row : render(1, 6, RED, BLUE)) {
            for (PF_Pixel const& p : row) {
                EXPECT_TRUE(p == RED || p == BLUE) << completion;
            }
        }
    }
}

TEST_F(StretchTransitionTest, ASampleFailureBlanksTheRestOfItsRowAndEndsTheBand) {
    settings.direction = 90 * DEG;
    settings.completion = 0.3;
    World f(host, 6, 4, PF_PixelFormat_ARGB32, true);
    World out(host, 6, 4, PF_PixelFormat_ARGB32);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) *out.pixel<PF_Pixel>(x, y) = {9, 9, 9, 9};
    }
    settings.to = f.get();
    StretchTransition filter(&in_data, suites(), Lumora::BPC_8, f.get(), out.get(), &settings);
    host.probes().faults().fail("subpixel_sample", 1, PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(filter.filter(0, 1), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(host.probes().log().count("abort"), 0u) << "the band ends before polling";
    // Row 0 is written to its end (the failing pixel and those after it
    // transparent); the rows below are not touched.
    for (int x = 0; x < 6; ++x) EXPECT_NE(out.pixel<PF_Pixel>(x, 0)->alpha, 9) << x;
    EXPECT_EQ(out.pixel<PF_Pixel>(5, 0)->alpha, 0);
    EXPECT_EQ(out.pixel<PF_Pixel>(0, 1)->alpha, 9);
}

TEST_F(StretchTransitionTest, AbortStopsBandZero) {
    settings.completion = 0.3;
    World f(host, 6, 8, PF_PixelFormat_ARGB32, true);
    World out(host, 6, 8, PF_PixelFormat_ARGB32, true);
    settings.to = f.get();
    StretchTransition filter(&in_data, suites(), Lumora::BPC_8, f.get(), out.get(), &settings);
    host.probes().faults().fail("abort", 3, PF_Interrupt_CANCEL);
    EXPECT_EQ(filter.filter(0, 2), PF_Interrupt_CANCEL);
    EXPECT_EQ(host.probes().log().count("abort"), 3u);
    EXPECT_EQ(filter.filter(1, 2), PF_Err_NONE);
    EXPECT_EQ(host.probes().log().count("abort"), 3u) << "only band 0 polls";
}

TEST_F(StretchTransitionTest, SourcesSmallerThanTheOutputAreRefused) {
    settings.completion = 0.3;
    World f(host, 6, 8, PF_PixelFormat_ARGB32, true);
    World small(host, 6, 7, PF_PixelFormat_ARGB32, true);
    World narrow(host, 5, 8, PF_PixelFormat_ARGB32, true);
    World out(host, 6, 8, PF_PixelFormat_ARGB32, true);
    // From and To are read at every output pixel: each must cover the output.
    for (World* to : {&small, &narrow}) {
        settings.to = to->get();
        StretchTransition filter(&in_data, suites(), Lumora::BPC_8, f.get(), out.get(), &settings);
        EXPECT_EQ(filter.filter(0, 1), PF_Err_BAD_CALLBACK_PARAM);
    }
    settings.to = f.get();
    for (World* from : {&small, &narrow}) {
        StretchTransition filter(&in_data, suites(), Lumora::BPC_8, from->get(), out.get(), &settings);
        EXPECT_EQ(filter.filter(0, 1), PF_Err_BAD_CALLBACK_PARAM);
    }
}

TEST_F(StretchTransitionTest, AnOutputSmallerThanItsSourcesShowsTheirFramesCorner) {
    // The band lies in From's frame; a smaller output gets the pixels of that
    // frame it holds, To larger than From is read where From is.
    settings.direction = 30 * DEG;
    settings.completion = 0.3;
    settings.blockHeight = 3;
    World f(host, 9, 8, PF_PixelFormat_ARGB32);
    World t(host, 11, 10, PF_PixelFormat_ARGB32);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 11; ++x) {
            PF_Pixel const p{255, static_cast<A_u_char>(20 * x), static_cast<A_u_char>(25 * y), 90};
            if (x < 9 && y < 8) *f.pixel<PF_Pixel>(x, y) = p;
            *t.pixel<PF_Pixel>(x, y) = {255, 90, static_cast<A_u_char>(25 * y),
                                        static_cast<A_u_char>(20 * x)};
        }
    }
    settings.to = t.get();
    World whole(host, 9, 8, PF_PixelFormat_ARGB32, true);
    World part(host, 6, 5, PF_PixelFormat_ARGB32, true);
    EXPECT_EQ(
        StretchTransition(&in_data, suites(), Lumora::BPC_8, f.get(), whole.get(), &settings).filter(0, 1),
        PF_Err_NONE);
    EXPECT_EQ(
        StretchTransition(&in_data, suites(), Lumora::BPC_8, f.get(), part.get(), &settings).filter(0, 1),
        PF_Err_NONE);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(*part.pixel<PF_Pixel>(x, y), *whole.pixel<PF_Pixel>(x, y)) << x << "," << y;
    }
}

}  // namespace
