// The linear fitting transition filter: its colour tests, its blocks, and the
// runs it paints on small worlds at each depth, run against the host's suites.
#include "linear_fitting_transition/LinearFittingTransition.h"
#include "linear_fitting_transition/LumoraParams.h"

#include "lumora/easing/easing.h"
#include "lumora_host/host.h"
#include "support/host_fixture.h"
#include "support/pixel_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace FittingTransition;
using Lumora::Color;
using lumora::host::World;

namespace {

// ---- colour tests ------------------------------------------------------------------

bool passes(int channel, float tolerance, Color<float> const& first, Color<float> const& candidate) {
    // Builds parameters with only the channel set. The channel function is curried: it takes the
    // channel settings, then the first colour, then answers for a candidate colour and a
    // tolerance.
    LinearFittingTransitionParameters p;
    p.channel = channel;
    return createChannelFunction(p)(first)(candidate, tolerance);
}

// Every pass is strict. Equal colours fail at tolerance 0. A red gap of exactly 0.25 fails at
// tolerance 0.25. Black to white is sqrt 3 apart in RGB, which equals sqrt 3 × 1, so it fails at
// tolerance 1.
TEST(FittingTransitionChannelTests, EachChannelStrictlyWithinTheTolerance) {
    struct Case {
        char const* what;
        int channel;
        float tolerance;
        Color<float> first;
        Color<float> candidate;
        bool pass;
    };
    // Colours are written alpha first, then red, green and blue, so both of these are opaque.
    Color<float> const black{1, 0, 0, 0};
    Color<float> const grey{1, 0.5f, 0.5f, 0.5f};
    // In the alpha-weighted case the candidate has half alpha and double red, and it passes a
    // tolerance of 0.01. The luminance pair shows that black to half red lies between 0.14 and
    // 0.16 on that channel. Channel 9 is outside the named channels and passes even at tolerance
    // 0.
    Case const cases[] = {
        {"RGB: equal colours fail at tolerance 0", CHANNEL_RGB, 0, grey, grey, false},
        {"RGB: within sqrt 3 x tolerance", CHANNEL_RGB, 0.11f, grey, {1, 0.6f, 0.6f, 0.6f}, true},
        {"RGB: the bound itself fails", CHANNEL_RGB, 1, black, {1, 1, 1, 1}, false},
        {"RGB is alpha-weighted", CHANNEL_RGB, 0.01f, {1, 0.5f, 0, 0}, {0.5f, 1, 0, 0}, true},
        {"Luminance", CHANNEL_LUMINANCE, 0.16f, black, {1, 0.5f, 0, 0}, true},
        {"Luminance beyond", CHANNEL_LUMINANCE, 0.14f, black, {1, 0.5f, 0, 0}, false},
        {"Red", CHANNEL_RED, 0.3f, {1, 0.5f, 0, 0}, {1, 0.75f, 0, 0}, true},
        {"Red at exactly the difference", CHANNEL_RED, 0.25f, {1, 0.5f, 0, 0}, {1, 0.75f, 0, 0}, false},
        {"Green", CHANNEL_GREEN, 0.3f, {1, 0, 0.5f, 0}, {1, 0, 0.75f, 0}, true},
        {"Blue", CHANNEL_BLUE, 0.2f, {1, 0, 0, 0.5f}, {1, 0, 0, 0.75f}, false},
        {"Hue is channel 6: opposite hues pass above 2t = 1",
         CHANNEL_HUE,
         0.51f,
         {1, 1, 0, 0},
         {1, 0, 1, 1},
         true},
        {"Hue: opposite hues fail at 2t = 1", CHANNEL_HUE, 0.5f, {1, 1, 0, 0}, {1, 0, 1, 1}, false},
        {"Lightness", CHANNEL_LIGHTNESS, 0.3f, {1, 1, 0, 0}, {1, 1, 1, 0}, true},
        {"Saturation", CHANNEL_SATURATION, 0.5f, {1, 1, 0, 0}, {1, 1, 1, 1}, false},
        {"Unknown channel: always, even at 0", 9, 0, black, {1, 1, 1, 1}, true},
    };
    // Each failure reports its case's label, so one failing row is named without stopping the
    // loop.
    for (Case const& c : cases)
        EXPECT_EQ(passes(c.channel, c.tolerance, c.first, c.candidate), c.pass) << c.what;
}

// ---- sources --------------------------------------------------------------------------

TEST(FittingTransitionSources, PopupsNameTheLayerRows) {
    // Only the ids are copied from PARAM_DEFS and every value stays zeroed. The answer can
    // therefore come only from looking rows up by id.
    Lumora::Plugin::ParameterValue values[PARAM_COUNT] = {};
    for (int r = 0; r < PARAM_COUNT; ++r) values[r].id = PARAM_DEFS[r].id;
    struct Case {
        int popup, id;
    };
    // The input source, popup 2 and the out-of-range popups 0, 8 and -3 all answer 0. Popup 5
    // names the LAYER_3 row.
    for (Case c : {Case{SOURCE_INPUT, 0}, Case{2, 0}, Case{SOURCE_LAYER_1, LAYER_1}, Case{5, LAYER_3},
                   Case{SOURCE_LAYER_5, LAYER_5}, Case{0, 0}, Case{8, 0}, Case{-3, 0}}) {
        EXPECT_EQ(selectLayerParam(values, c.popup), c.id) << c.popup;
    }
}

// ---- the filter ------------------------------------------------------------------------

using ColumnColor = std::function<Color<float>(int x)>;

// Each test edits settings before calling make. The filter gets pointers to settings and in_data,
// which are fixture members and so live as long as the filter does.
class FittingTransitionTest : public lumora::test::HostTest {
protected:
    void SetUp() override {
        in_data = inData();
        // Transition Length 0 means a run takes its ends' colours with no blend across its
        // columns.
        settings.easingType = 1;  // Linear
        settings.transitionLength = 0;
    }
    // Clears injected faults so that a failure set up by one test cannot reach the next.
    void release() override { host.probes().faults().clear(); }

    // Points settings.to at the To world before building the filter. From and output are passed
    // directly.
    LinearFittingTransition make(World& from, World& to, World& output, Lumora::Bpc bpc = Lumora::BPC_8) {
        settings.to = to.get();
        return LinearFittingTransition(&in_data, suites(), bpc, from.get(), output.get(), &settings);
    }

    // A width x height transition whose From column x is from(x) and To
    // column x to(x) on every row, at each depth; answers the output's rows
    // at 8 bits and checks that every depth gives the same.
    std::vector<std::vector<PF_Pixel>> run(int width, int height, ColumnColor const& from,
                                           ColumnColor const& to) {
        // The first depth's rows become the reference. Each later depth must match them exactly
        // after conversion to 8 bits.
        std::vector<std::vector<PF_Pixel>> first;
        for (PF_PixelFormat format : {PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB64, PF_PixelFormat_ARGB128}) {
            auto const got = runAt(format, width, height, from, to);
            if (first.empty()) {
                first = got;
            } else {
                EXPECT_EQ(got, first) << "format " << format;
            }
        }
        return first;
    }

    // Every row gets the same columns, so all rows of a block sample alike whatever the sampling
    // mode.
    std::vector<std::vector<PF_Pixel>> runAt(PF_PixelFormat format, int width, int height,
                                             ColumnColor const& from, ColumnColor const& to) {
        World f(host, width, height, format);
        World t(host, width, height, format);
        World output(host, width, height, format, true);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                set(f, format, x, y, from(x));
                set(t, format, x, y, to(x));
            }
        }
        // Maps the pixel format to its depth: ARGB32 to 8 bits, ARGB64 to 16 bits, anything else
        // to float.
        Lumora::Bpc const bpc = format == PF_PixelFormat_ARGB32   ? Lumora::BPC_8
                                : format == PF_PixelFormat_ARGB64 ? Lumora::BPC_16
                                                                  : Lumora::BPC_FLOAT;
        LinearFittingTransition filter = make(f, t, output, bpc);
        // Two iterations of a count of 2 together paint the whole frame. Both must succeed.
        EXPECT_EQ(filter.filter(0, 2), PF_Err_NONE);
        EXPECT_EQ(filter.filter(1, 2), PF_Err_NONE);
        // Reads the output back as 8-bit pixels, so deeper formats are compared after rounding to
        // bytes.
        std::vector<std::vector<PF_Pixel>> rows(static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                rows[static_cast<std::size_t>(y)].push_back(
                    Lumora::toPixel<PF_Pixel>(get(output, format, x, y)));
        }
        return rows;
    }

    // Writes with the pixel type that matches the format: PF_Pixel for ARGB32, PF_Pixel16 for
    // ARGB64 and PF_PixelFloat otherwise.
    static void set(World& w, PF_PixelFormat format, int x, int y, Color<float> const& c) {
        if (format == PF_PixelFormat_ARGB32) *w.pixel<PF_Pixel>(x, y) = Lumora::toPixel<PF_Pixel>(c);
        else if (format == PF_PixelFormat_ARGB64) *w.pixel<PF_Pixel16>(x, y) = Lumora::toPixel<PF_Pixel16>(c);
        else *w.pixel<PF_PixelFloat>(x, y) = Lumora::toPixel<PF_PixelFloat>(c);
    }
    static Color<float> get(World& w, PF_PixelFormat format, int x, int y) {
        if (format == PF_PixelFormat_ARGB32) return Lumora::toFloat(*w.pixel<PF_Pixel>(x, y));
        if (format == PF_PixelFormat_ARGB64) return Lumora::toFloat(*w.pixel<PF_Pixel16>(x, y));
        return Lumora::toFloat(*w.pixel<PF_PixelFloat>(x, y));
    }

    // One world serves as From, To and output. Only the block states set up by the constructor are
    // read; filter is never called.
    std::vector<BlockState> blocksOf(int width, int height) {
        World world(host, width, height, PF_PixelFormat_ARGB32, true);
        return make(world, world, world).blocks;
    }

    PF_InData in_data{};
    LinearFittingTransitionParameters settings;
};

// Green and blue default to 0, so opaque(r) is an opaque pure red of byte r.
PF_Pixel opaque(int red, int green = 0, int blue = 0) {
    return {255, static_cast<A_u_char>(red), static_cast<A_u_char>(green), static_cast<A_u_char>(blue)};
}

// The block count is the height divided by the block height, rounded up. 100/30 gives 4, 90/30
// gives 3, 1/20 gives 1 and 0/20 gives none.
TEST_F(FittingTransitionTest, BlocksCoverTheFrame) {
    struct Case {
        int height, blockHeight;
        std::size_t blocks;
    };
    for (Case c : {Case{100, 30, 4}, Case{90, 30, 3}, Case{1, 20, 1}, Case{0, 20, 0}}) {
        settings.blockHeight = c.blockHeight;
        EXPECT_EQ(blocksOf(10, c.height).size(), c.blocks) << c.height << "/" << c.blockHeight;
    }
    // The last, short block is painted too: 30, 30, 30 and 10 rows, each one
    // run in column 0's green (column 1's own is 102).
    settings.blockHeight = 30;
    // Column 0's green is 0.5, which is 128 in 8 bits. Column 1's is 0.4, which is 102, so 128 in
    // column 1 shows the run's colour rather than its own.
    settings.completion = 0.25;
    settings.channel = CHANNEL_RED;
    auto const rows = run(
        4, 100,
        [](int x) {
            return Color<float>{1, 0.1f * x, 0.5f - 0.1f * x, 0};
        },
        [](int) {
            return Color<float>{1, 0, 0, 1};
        });
    // Rows 29 and 30 sit either side of the first block boundary. Rows 90 and 99 lie in the 10-row
    // last block.
    for (int y : {0, 29, 30, 90, 99}) EXPECT_EQ(rows[static_cast<std::size_t>(y)][1].green, 128) << y;
}

// The expected phases follow 2 × completion while forward, below 0.5. From 0.5 on they follow 2 ×
// (1 − completion), and forward turns false.
TEST_F(FittingTransitionTest, PhaseRisesAndFallsWithTheProgress) {
    // One block: its progress is the completion.
    settings.blockHeight = 10;
    struct Case {
        double completion;
        bool forward;
        double phase;
    };
    for (Case c : {Case{0, true, 0}, Case{0.25, true, 0.5}, Case{0.5, false, 1}, Case{0.75, false, 0.5},
                   Case{1, false, 0}}) {
        settings.completion = c.completion;
        auto const blocks = blocksOf(100, 10);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].forward, c.forward) << c.completion;
        EXPECT_DOUBLE_EQ(blocks[0].phase, c.phase) << c.completion;
        // Without the limit a run may span the whole 100-column width.
        EXPECT_EQ(blocks[0].length, 100) << "no limit";
    }
    settings.limitMaximumLength = true;
    struct Limit {
        double completion;
        int length;
    };
    // With the limit, length follows phase × width. Completion 0.15 gives 0.3 × 100 = 30.
    // Completion 0.002 gives 0.4 columns, which is 0. Completion 0.5 gives 100.
    for (Limit l : {Limit{0.15, 30}, Limit{0.002, 0}, Limit{0.5, 100}}) {
        settings.completion = l.completion;
        EXPECT_EQ(blocksOf(100, 10)[0].length, l.length) << l.completion;
    }
}

TEST_F(FittingTransitionTest, StartsAndDirectionModes) {
    // 0.25 of width 20 is column 5. With block height 1 there is one block per row, and every
    // block shares the start.
    settings.start = 0.25;
    settings.blockHeight = 1;
    for (BlockState const& b : blocksOf(20, 4)) EXPECT_EQ(b.start, 5);
    settings.start = -0.25;  // wraps
    for (BlockState const& b : blocksOf(20, 4)) EXPECT_EQ(b.start, 15);
    settings.start = 0.99;  // rounds to the width, held at the last column
    for (BlockState const& b : blocksOf(20, 4)) EXPECT_EQ(b.start, 19);

    struct Mode {
        int mode;
        std::vector<bool> reverse;
    };
    // Alternate begins forward on block 0 and Alternate 2 begins reversed. Each then flips from
    // block to block.
    for (Mode m : {Mode{DIRECTION_MODE_NORMAL, {false, false, false, false}},
                   Mode{DIRECTION_MODE_INVERSE, {true, true, true, true}},
                   Mode{DIRECTION_MODE_ALTERNATE, {false, true, false, true}},
                   Mode{DIRECTION_MODE_ALTERNATE_2, {true, false, true, false}}}) {
        settings.directionMode = m.mode;
        std::vector<bool> got;
        for (BlockState const& b : blocksOf(20, 4)) got.push_back(b.reverse);
        EXPECT_EQ(got, m.reverse) << m.mode;
    }
    // "Random": seeded, so the same seed gives the same directions.
    settings.directionMode = DIRECTION_MODE_RANDOM;
    settings.directionSeed = 7;
    std::vector<bool> first;
    // Sixty-four blocks are enough for the check that both directions occur.
    for (BlockState const& b : blocksOf(20, 64)) first.push_back(b.reverse);
    std::vector<bool> again;
    for (BlockState const& b : blocksOf(20, 64)) again.push_back(b.reverse);
    EXPECT_EQ(first, again);
    EXPECT_NE(std::count(first.begin(), first.end(), true), 0);
    EXPECT_NE(std::count(first.begin(), first.end(), false), 0);
}

// With one-row blocks, the block index and its position in the order coincide before noise.
TEST_F(FittingTransitionTest, OrderNoiseMovesABlockWithinItsReach) {
    // With a delay the progress falls from block to block (all in their
    // first half here); noise 2 moves a block's position by up to two
    // blocks, clamped to the ends.
    settings.blockHeight = 1;
    settings.completion = 0.2;
    settings.delay = 0.01;
    settings.orderNoise = 2;
    int const n = 10;
    World world(host, 4, n, PF_PixelFormat_ARGB32, true);
    LinearFittingTransition const f = make(world, world, world);
    // The progress function is taken from a filter built before the seed loop. It maps an order
    // position to progress, which falls as the position rises.
    auto const progress = f.createProgressFunction(n);
    for (int seed = 0; seed < 20; ++seed) {
        settings.orderSeed = seed;
        auto const blocks = blocksOf(4, n);
        auto within = [&](int i, double low, double high) {
            // While forward, phase is twice the progress, so half the phase is the block's
            // progress. It must lie between the progress at the lowest and highest positions the
            // noise allows, with 1e-12 for rounding.
            double const D = blocks[static_cast<std::size_t>(i)].phase / 2;
            EXPECT_LE(D, progress(low) + 1e-12) << "seed " << seed << " block " << i;
            EXPECT_GE(D, progress(high) - 1e-12) << "seed " << seed << " block " << i;
        };
        // Block 0 can move only to positions 0 to 2, and block 9 only to positions 7 to 9, because
        // noise is clamped at the ends.
        within(0, 0, 2);
        within(9, 7, 9);
    }
}

// The reader's fixture: W = 4, one row, "Red", From red 0, 51, 230, 255 on
// black, To opaque blue, "Transition Length" so short that runs take their
// ends' colour alone.
TEST_F(FittingTransitionTest, RunsTakeTheirEndsColours) {
    settings.channel = CHANNEL_RED;
    ColumnColor const from = [](int x) {
        // The reds are bytes divided by 255, so they convert back to exactly those bytes.
        float const red[] = {0, 51, 230, 255};
        return Color<float>{1, red[x] / 255.0f, 0, 0};
    };
    ColumnColor const blue = [](int) { return Color<float>{1, 0, 0, 1}; };
    struct Case {
        double completion, mid;
        std::vector<PF_Pixel> row;
    };
    // Mid 0 paints each run in its From end's colour and Mid 1 in To's blue. At completion 0.75
    // the walk runs leftward on To, and every column takes column 0's red 0.
    for (Case const& c : {
             // Phase 0.5 rightward from column 0: runs {0, 1} and {2, 3}.
             Case{0.25, 0, {opaque(0), opaque(0), opaque(230), opaque(230)}},
             Case{0.25, 1, {opaque(0, 0, 255), opaque(0, 0, 255), opaque(0, 0, 255), opaque(0, 0, 255)}},
             // Second half, leftward 3, 2, 1, 0 on To: one run whose From
             // end is column 0.
             Case{0.75, 0, {opaque(0), opaque(0), opaque(0), opaque(0)}},
         }) {
        settings.completion = c.completion;
        settings.midColor = c.mid;
        EXPECT_EQ(run(4, 1, from, blue)[0], c.row) << c.completion << " mid " << c.mid;
    }
    // Half way between the ends.
    settings.completion = 0.25;
    // Half of red 0 with blue 255 is 127.5, which the 8-bit conversion writes as 128.
    settings.midColor = 0.5;
    EXPECT_EQ(run(4, 1, from, blue)[0][0], opaque(0, 0, 128));
}

TEST_F(FittingTransitionTest, ShortRunsKeepTheirFirstColour) {
    // t = j / transition pixels: a run of two in a transition of eight
    // columns keeps three quarters of its first colour.
    settings.channel = CHANNEL_RED;
    // Transition Length 1 spreads the blend over 8 columns of the 8-wide row.
    settings.transitionLength = 1;  // 8 columns
    settings.limitMaximumLength = true;
    settings.completion = 0.0625;  // phase 1/8: runs of at most 2
    // Green is x/8, so each column is distinct while red, the tested channel, is the same
    // everywhere.
    ColumnColor const from = [](int x) { return Color<float>{1, 0.5f, x * 0.125f, 0}; };
    ColumnColor const to = [](int) { return Color<float>{1, 0, 0, 1}; };
    auto const row = run(8, 1, from, to)[0];
    // Runs {0, 1}: q = From(0), ends = From(0) (Mid 0), so From(0) itself.
    EXPECT_EQ(row[0], Lumora::toPixel<PF_Pixel>(from(0)));
    EXPECT_EQ(row[1], Lumora::toPixel<PF_Pixel>(from(0)));
    // With "Mid Color" 100 the run leans a quarter toward To's blue.
    settings.midColor = 1;
    auto const leaning = run(8, 1, from, to)[0];
    // One step of eight out of a run of two moves the colour a quarter of the way to To, so lerp
    // at 0.25. to(1) equals to(x) for any x.
    EXPECT_EQ(leaning[0], Lumora::toPixel<PF_Pixel>(Lumora::lerp(from(0), to(1), 0.25f)));
}

TEST_F(FittingTransitionTest, WalksVisitTheRowFromTheStartAroundIt) {
    // Red is equal everywhere, so every column joins until the length limit
    // (5) ends a run; each run takes the green of its From end, the column
    // it started at in the first half.
    settings.channel = CHANNEL_RED;
    settings.limitMaximumLength = true;
    // Phase 0.25 of width 20 gives the run limit of 5.
    settings.completion = 0.125;  // phase 0.25: length 5
    settings.start = 0.5;         // column 10
    // Green x/255 converts back to byte x, so each output green names the column whose colour a
    // run took.
    ColumnColor const from = [](int x) { return Color<float>{1, 0.5f, x / 255.0f, 0}; };
    ColumnColor const to = [](int) { return Color<float>{1, 0, 0, 1}; };
    auto greens = [&] {
        std::vector<int> g;
        auto const rows = run(20, 1, from, to);
        for (PF_Pixel const& p : rows[0]) g.push_back(p.green);
        return g;
    };
    // Rightward: runs 10..14, 15..19, 0..4, 5..9.
    EXPECT_EQ(greens(),
              (std::vector<int>{0, 0, 0, 0, 0, 5, 5, 5, 5, 5, 10, 10, 10, 10, 10, 15, 15, 15, 15, 15}));
    // Leftward: runs 9..5, 4..0, 19..15, 14..10.
    settings.directionMode = DIRECTION_MODE_INVERSE;
    EXPECT_EQ(greens(),
              (std::vector<int>{4, 4, 4, 4, 4, 9, 9, 9, 9, 9, 14, 14, 14, 14, 14, 19, 19, 19, 19, 19}));
}

TEST_F(FittingTransitionTest, BlocksAtTheEndsAreTheirSources) {
    // Progress 0 copies From and progress 1 To exactly, whatever the colours.
    ColumnColor const from = [](int x) {
        // From's alpha rises from 0.5 to 0.9375 across the columns, so exactness is also checked
        // for partly transparent pixels.
        return Color<float>{0.5f + x * 0.0625f, x * 0.125f, 0.25f, 0.375f};
    };
    ColumnColor const to = [](int x) { return Color<float>{1, 0.875f, x * 0.125f, 0.125f}; };
    // Iterates every channel from CHANNEL_RGB to CHANNEL_SATURATION inclusive, which relies on
    // those constants being consecutive.
    for (int channel = CHANNEL_RGB; channel <= CHANNEL_SATURATION; ++channel) {
        settings.channel = channel;
        settings.completion = 0;
        auto const start = run(8, 3, from, to);
        settings.completion = 1;
        auto const end = run(8, 3, from, to);
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(start[1][static_cast<std::size_t>(x)], Lumora::toPixel<PF_Pixel>(from(x))) << channel;
            EXPECT_EQ(end[1][static_cast<std::size_t>(x)], Lumora::toPixel<PF_Pixel>(to(x))) << channel;
        }
    }
}

TEST_F(FittingTransitionTest, AverageSamplingDividesByTheBlocksRows) {
    // Two rows, red 0 and 1: the average 0.5 joins a column of red 0.5.
    settings.channel = CHANNEL_RED;
    // Block height 2 makes both rows a single block, and filter(0, 1) paints it in one iteration.
    settings.blockHeight = 2;
    settings.completion = 0.05;  // phase 0.1
    settings.sampling = SAMPLING_AVERAGE;
    // From also serves as To. The output is a separate float world, so the 0.5 average is not
    // rounded to a byte.
    World f(host, 2, 2, PF_PixelFormat_ARGB128);
    World out(host, 2, 2, PF_PixelFormat_ARGB128, true);
    *f.pixel<PF_PixelFloat>(0, 0) = {1, 0, 0, 0};
    *f.pixel<PF_PixelFloat>(0, 1) = {1, 1, 0, 0};
    *f.pixel<PF_PixelFloat>(1, 0) = {1, 0.5f, 0, 0};
    *f.pixel<PF_PixelFloat>(1, 1) = {1, 0.5f, 0, 0};
    LinearFittingTransition filter = make(f, f, out, Lumora::BPC_FLOAT);
    ASSERT_EQ(filter.filter(0, 1), PF_Err_NONE);
    // One run of two, in the average colour.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x)
            EXPECT_FLOAT_EQ(out.pixel<PF_PixelFloat>(x, y)->red, 0.5f) << x << "," << y;
    }
    // "Center" reads row 1 of 2: red 1 and 0.5 do not join, columns stay.
    settings.sampling = SAMPLING_CENTER;
    LinearFittingTransition centre = make(f, f, out, Lumora::BPC_FLOAT);
    ASSERT_EQ(centre.filter(0, 1), PF_Err_NONE);
    EXPECT_FLOAT_EQ(out.pixel<PF_PixelFloat>(0, 0)->red, 0.0f);
    EXPECT_FLOAT_EQ(out.pixel<PF_PixelFloat>(0, 1)->red, 1.0f);
}

TEST_F(FittingTransitionTest, AbortStopsTheFirstIterationOnly) {
    settings.completion = 0.3;
    World f(host, 8, 8, PF_PixelFormat_ARGB32, true);
    World out(host, 8, 8, PF_PixelFormat_ARGB32, true);
    LinearFittingTransition filter = make(f, f, out);
    // The cancel is injected into the abort poll. The expected log of two polls shows the first
    // iteration stops at the failing poll and returns the cancel.
    host.probes().faults().fail("abort", 2, PF_Interrupt_CANCEL);
    EXPECT_EQ(filter.filter(0, 1), PF_Interrupt_CANCEL);
    EXPECT_EQ(host.probes().log().count("abort"), 2u);
    host.probes().faults().clear();
    host.probes().faults().fail("abort", 1, PF_Interrupt_CANCEL);
    // With a fresh fault armed, iteration 1 still succeeds, so the later iteration never polls for
    // abort.
    EXPECT_EQ(filter.filter(1, 2), PF_Err_NONE) << "only iteration 0 polls";
}

TEST_F(FittingTransitionTest, WorldsSmallerThanFromAreRefused) {
    settings.completion = 0.3;
    World f(host, 8, 8, PF_PixelFormat_ARGB32, true);
    World small(host, 8, 7, PF_PixelFormat_ARGB32, true);
    World out(host, 8, 8, PF_PixelFormat_ARGB32, true);
    // An output one row shorter than From is refused, and so is a To that short.
    EXPECT_EQ(make(f, f, small).filter(0, 1), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(make(f, small, out).filter(0, 1), PF_Err_BAD_CALLBACK_PARAM);
    World empty(host, 0, 0, PF_PixelFormat_ARGB32, true);
    // A 0 × 0 frame has no blocks and finishes without error.
    EXPECT_EQ(make(empty, empty, empty).filter(0, 1), PF_Err_NONE);
}

}  // namespace
