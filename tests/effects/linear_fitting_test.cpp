// The linear fitting filter: its colour tests, its strip layout and its row
// kernel on small rows at each depth, run against the host's suites.
#include "linear_fitting/LinearFitting.h"
#include "linear_fitting/LumoraParams.h"

#include "lumora_host/host.h"
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "support/host_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Fitting;
using Lumora::Color;
using lumora::host::EffectInstance;
using lumora::host::Host;
using lumora::host::Module;
using lumora::host::World;

namespace {

// ---- colour tests ------------------------------------------------------------------

bool passes(int channel, float tolerance, Color<float> const& first, Color<float> const& candidate) {
    // Sets only channel and tolerance on default parameters; createChannelFunction gives a
    // function that binds the first colour and returns the test a candidate colour must pass.
    LinearFittingParameters p;
    p.channel = channel;
    p.tolerance = tolerance;
    return createChannelFunction(p)(first)(candidate);
}

TEST(FittingChannelTests, EachChannelAgainstItsTolerance) {
    struct Case {
        char const* what;
        int channel;
        float tolerance;
        Color<float> first;
        Color<float> candidate;
        bool pass;
    };
    // Colours list alpha first, then red, green and blue, so black here is opaque black and white
    // opaque white.
    Color<float> const black{1, 0, 0, 0};
    Color<float> const white{1, 1, 1, 1};
    // Half red at full alpha and full red at half alpha weigh to the same 0.5, so the
    // alpha-weighted cases pass at tolerance 0; green passing a 0.25 difference at 0.25 while blue
    // fails it at 0.24 shows that a difference equal to the tolerance passes; half a turn of hue
    // passes at 0.5 but not at 0.49; channel 0 or an unknown channel 10 accepts anything.
    Case const cases[] = {
        {"RGB: the unit cube's diagonal at tolerance 1", CHANNEL_RGB, 1, black, white, true},
        {"RGB: exact colours only at tolerance 0",
         CHANNEL_RGB,
         0,
         {1, 0.5f, 0.5f, 0.5f},
         {1, 0.5f, 0.5f, 0.51f},
         false},
        {"RGB: equal colours at tolerance 0",
         CHANNEL_RGB,
         0,
         {1, 0.5f, 0.5f, 0.5f},
         {1, 0.5f, 0.5f, 0.5f},
         true},
        {"RGB is alpha-weighted", CHANNEL_RGB, 0, {1, 0.5f, 0, 0}, {0.5f, 1, 0, 0}, true},
        {"Luminance within", CHANNEL_LUMINANCE, 0.2f, black, {1, 0.5f, 0, 0}, true},
        {"Luminance beyond", CHANNEL_LUMINANCE, 0.1f, black, {1, 0.5f, 0, 0}, false},
        {"Red is alpha-weighted", CHANNEL_RED, 0, {1, 0.5f, 0, 0}, {0.5f, 1, 0, 0}, true},
        {"Green", CHANNEL_GREEN, 0.25f, {1, 0, 0.5f, 0}, {1, 0, 0.75f, 0}, true},
        {"Blue", CHANNEL_BLUE, 0.24f, {1, 0, 0, 0.5f}, {1, 0, 0, 0.75f}, false},
        {"Alpha", CHANNEL_ALPHA, 0.5f, {1, 0, 0, 0}, {0.5f, 1, 1, 1}, true},
        {"Hue: greys of equal lightness", CHANNEL_HUE, 0, {1, 0.3f, 0.3f, 0.3f}, {1, 0.3f, 0.3f, 0.3f}, true},
        {"Hue: opposite hues pass at 2t = 1", CHANNEL_HUE, 0.5f, {1, 1, 0, 0}, {1, 0, 1, 1}, true},
        {"Hue: opposite hues fail below", CHANNEL_HUE, 0.49f, {1, 1, 0, 0}, {1, 0, 1, 1}, false},
        {"Lightness", CHANNEL_LIGHTNESS, 0.25f, {1, 1, 0, 0}, {1, 1, 1, 0}, true},
        {"Saturation of black and white is 0", CHANNEL_SATURATION, 0, black, white, true},
        {"Saturation differs", CHANNEL_SATURATION, 0.5f, {1, 1, 0, 0}, white, false},
        {"No channel: always", 0, 0, black, white, true},
        {"Unknown channel: always", 10, 0, black, white, true},
    };
    for (Case const& c : cases)
        EXPECT_EQ(passes(c.channel, c.tolerance, c.first, c.candidate), c.pass) << c.what;
}

// ---- the filter on small worlds ---------------------------------------------------

using MapFunction = std::function<Color<float>(int x, int y)>;

// Runs the filter inside the test host of HostTest, whose host member and suites() every World and
// LinearFitting below are built from.
class LinearFittingTest : public lumora::test::HostTest {
protected:
    // Tolerance 0 joins only equal map colours, and a maximum length of 1 lets a run reach the
    // whole row, so a test that sets nothing else gets runs exactly where the map's colour
    // changes.
    void SetUp() override {
        in_data = inData();
        settings.tolerance = 0;  // "Threshold" 100 %
        settings.maximumLength = 1;
    }
    // Clears the faults queued on the host's probes, such as the abort failure that
    // AbortStopsIterationZeroOnly sets.
    void release() override { host.probes().faults().clear(); }

    // The rows are read straight after construction with no call to filter: the strip layout comes
    // from the settings as they stand when the filter is built, so each case sets them before
    // calling this.
    std::vector<FittingRow> layout(int width, int height) {
        World world(host, width, height, PF_PixelFormat_ARGB32, true);
        LinearFitting f(&in_data, suites(), Lumora::BPC_8, world.get(), world.get(), &settings);
        return f.rows;
    }

    // Fits a width x height layer whose input column c has red c / 255 at
    // the depth of `format`, with map colour map(x, y), and answers for every
    // output pixel the input column its run started at, or -1 where nothing
    // was painted. Also checks that every depth gives the same answer.
    std::vector<int> fit(int width, int height, MapFunction const& map) {
        // The 8-bit result is the reference; the 16-bit and float runs must match it exactly.
        std::vector<int> first;
        for (PF_PixelFormat format : {PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB64, PF_PixelFormat_ARGB128}) {
            std::vector<int> const got = fitAt(format, width, height, map);
            if (first.empty()) {
                first = got;
            } else {
                EXPECT_EQ(got, first) << "format " << format;
            }
        }
        return first;
    }

    // Input red is column / 255, with green 0.25 and blue 0.5 at full alpha, so rounding an output
    // pixel's red times 255 gives back the input column its colour came from; this holds only for
    // widths up to 256.
    std::vector<int> fitAt(PF_PixelFormat format, int width, int height, MapFunction const& map) {
        World input(host, width, height, format);
        World mapWorld(host, width, height, format);
        World output(host, width, height, format, true);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                set(input, format, x, y, {1, x / 255.0f, 0.25f, 0.5f});
                set(mapWorld, format, x, y, map(x, y));
            }
        }
        // settings.map must point at this call's map world; the world from the previous call has
        // been destroyed by now.
        settings.map = mapWorld.get();
        Lumora::Bpc const bpc = format == PF_PixelFormat_ARGB32   ? Lumora::BPC_8
                                : format == PF_PixelFormat_ARGB64 ? Lumora::BPC_16
                                                                  : Lumora::BPC_FLOAT;
        LinearFitting f(&in_data, suites(), bpc, input.get(), output.get(), &settings);
        // Both iterations of a two-iteration render; AbortStopsIterationZeroOnly shows that the
        // index must stay below the count.
        EXPECT_EQ(f.filter(0, 2), PF_Err_NONE);
        EXPECT_EQ(f.filter(1, 2), PF_Err_NONE);
        std::vector<int> columns;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                Color<float> const c = get(output, format, x, y);
                // Alpha 0 means the filter painted nothing there, as in a horizontal gap or under
                // a transparent map column.
                columns.push_back(c.alpha == 0 ? -1 : static_cast<int>(std::lround(c.red * 255)));
            }
        }
        return columns;
    }

    // Converts the float colour to the pixel type of the world's depth and stores it at (x, y);
    // get does the reverse.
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

    // Zeroed here, then replaced by the base's inData() in SetUp.
    PF_InData in_data{};
    LinearFittingParameters settings;
};

// A map whose columns fall into groups of the given lengths, each group one
// colour (red 0.1, 0.2, ...), so that at tolerance 0 the runs are the groups.
MapFunction groups(std::vector<int> lengths) {
    return [lengths](int x, int) {
        int group = 0;
        // Walks the group ends until x lies before one; the last group takes every column past the
        // sum. For {3, 4, 2} and x = 5: end 3, 5 ≥ 3 so group 1 and end 7, then 5 < 7 stops the
        // walk, giving red 0.2.
        for (int end = lengths[0]; x >= end && group + 1 < static_cast<int>(lengths.size());) {
            end += lengths[static_cast<std::size_t>(++group)];
        }
        return Color<float>{1, 0.1f * static_cast<float>(group + 1), 0, 0};
    };
}

// Every column is equal, so at tolerance 0 only the length, gap and start settings cut runs.
Color<float> uniform(int, int) { return {1, 0.5f, 0.5f, 0.5f}; }

// Map red 10 10 20 20 20 30 (of 255).
Color<float> sixColumns(int x, int) {
    // x must be below 6.
    float const red[] = {10, 10, 20, 20, 20, 30};
    return {1, red[x] / 255.0f, 0, 0};
}

// Strips are 20 rows high and odd strip indices are reversed. Offset 0.5 puts strip -1 half above
// the frame, so 10 of its rows show, and being odd it is reversed. With gap 10 and offset 1/6,
// strip 0 starts at row 5 and strip 1 at row 35 (pitch 30), while strip -1 would lie wholly above
// the frame and is dropped. The third FittingRow field is not compared here.
TEST_F(LinearFittingTest, StripLayout) {
    settings.blockHeight = 20;
    settings.directionMode = DIRECTION_MODE_ALTERNATE;  // odd strip indices reversed
    struct Case {
        char const* what;
        double offset;
        int gap;
        int height;
        std::vector<FittingRow> rows;
    };
    Case const cases[] = {
        {"offset 0", 0.0, 0, 60, {{0, 20, 0, false}, {20, 20, 0, true}, {40, 20, 0, false}}},
        {"offset half a turn: strip -1 shows its lower half",
         0.5,
         0,
         50,
         {{0, 10, 0, true}, {10, 20, 0, false}, {30, 20, 0, true}}},
        {"offset -90 degrees: e = (int)-4.5 = -4", -0.25, 0, 36, {{0, 16, 0, false}, {16, 20, 0, true}}},
        {"a strip wholly in the gap above the frame is skipped",
         1.0 / 6.0,
         10,
         60,
         {{5, 20, 0, false}, {35, 20, 0, true}}},
        {"a frame shorter than one strip", 0.0, 0, 5, {{0, 5, 0, false}}},
        {"a strip above the frame never shows more rows than the frame has", -0.25, 0, 5, {{0, 5, 0, false}}},
        {"no strips on a frame of no rows", -0.25, 0, 0, {}},
    };
    // Block height and alternate directions stay fixed across the cases; only the gap and the
    // offset change.
    for (Case const& c : cases) {
        settings.verticalGap = c.gap;
        settings.offset = c.offset;
        std::vector<FittingRow> const rows = layout(10, c.height);
        ASSERT_EQ(rows.size(), c.rows.size()) << c.what;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].top, c.rows[i].top) << c.what << " strip " << i;
            EXPECT_EQ(rows[i].height, c.rows[i].height) << c.what << " strip " << i;
            EXPECT_EQ(rows[i].reverse, c.rows[i].reverse) << c.what << " strip " << i;
        }
    }
}

TEST_F(LinearFittingTest, StartColumnsAndDirections) {
    settings.blockHeight = 1;
    settings.start = 0.5;
    for (FittingRow const& row : layout(100, 4)) EXPECT_EQ(row.startColumn, 50);
    settings.start = 1.0;  // fmod gives 0
    for (FittingRow const& row : layout(100, 4)) EXPECT_EQ(row.startColumn, 0);
    settings.start = -0.25;
    for (FittingRow const& row : layout(100, 4)) EXPECT_EQ(row.startColumn, 75);

    // Noise spreads the starts over the row, the same for the same seed.
    settings.start = 0;
    // The same settings must give the same starts on a second layout, every start must lie inside
    // the row, and more than 16 of the 32 strips must start somewhere other than strip 0.
    settings.startNoise = 1;
    std::vector<FittingRow> const noisy = layout(100, 32);
    std::vector<FittingRow> const again = layout(100, 32);
    int distinct = 0;
    for (std::size_t i = 0; i < noisy.size(); ++i) {
        EXPECT_EQ(noisy[i].startColumn, again[i].startColumn);
        EXPECT_GE(noisy[i].startColumn, 0);
        EXPECT_LT(noisy[i].startColumn, 100);
        distinct += noisy[i].startColumn != noisy[0].startColumn ? 1 : 0;
    }
    EXPECT_GT(distinct, 16);

    // first and second are the expected reverse flags of strips 0 and 1: none for normal, both for
    // inverse, the odd strip for alternate, the even strip for the second alternate, and none for
    // the unknown mode 9, as for normal.
    struct Mode {
        int mode;
        bool first;
        bool second;
    };
    for (Mode m : {Mode{DIRECTION_MODE_NORMAL, false, false}, Mode{DIRECTION_MODE_INVERSE, true, true},
                   Mode{DIRECTION_MODE_ALTERNATE, false, true}, Mode{DIRECTION_MODE_ALTERNATE_2, true, false},
                   Mode{9, false, false}}) {
        settings.directionMode = m.mode;
        std::vector<FittingRow> const rows = layout(10, 2);
        EXPECT_EQ(rows[0].reverse, m.first) << m.mode;
        EXPECT_EQ(rows[1].reverse, m.second) << m.mode;
    }
    // The seeded hashes: strips -1..3 (offset 0.6 of a 1-row pitch puts the
    // first strip at index -1).
    settings.offset = 0.6;
    settings.startNoise = 1;
    std::vector<int> starts;
    for (FittingRow const& row : layout(100, 5)) starts.push_back(row.startColumn);
    // These fixed values pin the seeded hash for strip indices -1 to 3, so a change in how starts
    // are hashed shows here.
    EXPECT_EQ(starts, (std::vector<int>{83, 71, 5, 66, 82}));
    // Random directions with seeds 0 and 1 must give these exact reverse patterns over the same
    // five strips.
    settings.directionMode = DIRECTION_MODE_RANDOM;
    for (auto [seed, pattern] : {std::pair{0, std::vector<bool>{true, false, false, false, false}},
                                 std::pair{1, std::vector<bool>{true, true, false, true, true}}}) {
        settings.directionSeed = seed;
        std::vector<bool> reversedStrips;
        for (FittingRow const& row : layout(100, 5)) reversedStrips.push_back(row.reverse);
        EXPECT_EQ(reversedStrips, pattern) << "seed " << seed;
    }
    settings.offset = 0;
    settings.directionSeed = 0;
    int reversed = 0;
    // Seed 0 over 64 strips must reverse between 17 and 47 of them, a loose check that neither
    // direction dominates.
    for (FittingRow const& row : layout(10, 64)) reversed += row.reverse ? 1 : 0;
    EXPECT_GT(reversed, 16);
    EXPECT_LT(reversed, 48);
}

// All four cases fit mergeCount = 2^(floor(span) - 1), held at 2^62, with spanFraction = span -
// floor(span): span 2.5 gives 2^1 and 0.5, span 40 gives 2^39, and span 100 stops at 2^62 instead
// of 2^99.
TEST_F(LinearFittingTest, SpanGivesMergeCountAndFraction) {
    World world(host, 4, 4, PF_PixelFormat_ARGB32, true);
    struct Case {
        double span;
        std::int64_t mergeCount;
        double fraction;
    };
    for (Case c : {Case{1, 1, 0}, Case{2.5, 2, 0.5}, Case{40, std::int64_t{1} << 39, 0},
                   Case{100, std::int64_t{1} << 62, 0}}) {
        settings.span = c.span;
        // Span is read from the settings when the filter is built, so each case builds a new
        // filter.
        LinearFitting f(&in_data, suites(), Lumora::BPC_8, world.get(), world.get(), &settings);
        EXPECT_EQ(f.mergeCount, c.mergeCount) << c.span;
        EXPECT_EQ(f.spanFraction, c.fraction) << c.span;
    }
}

// Each case starts from default settings with block height 1, tolerance 0 and maximum length 1,
// applies its own change and fits one row; the expected vector gives, for each column, the input
// column whose colour was painted there, or -1.
TEST_F(LinearFittingTest, RowKernelRuns) {
    settings.blockHeight = 1;
    using V = std::vector<int>;
    struct Case {
        char const* what;
        std::function<void(LinearFittingParameters&)> set;
        int width;
        MapFunction map;
        V expected;
    };
    // sixColumns has runs {0,2} {2,3} {5,1}. Reversed from column 0, the row is read from column 5
    // down, so the runs start at 5, 4 and 1. Starting at column 3 gives 3-4, then 5, then wraps to
    // 0-1, leaving column 2 last and alone. Span 1.5 stretches the first run by half of the next
    // run's length to {0,3}, but the shortened second run still shows column 2's colour.
    Case const cases[] = {
        {"one colour, tolerance 0: the whole row is one run", [](auto&) {}, 8, uniform, V(8, 0)},
        {"start column 4: one run from there round the row", [](auto& p) { p.start = 0.5; }, 8, uniform,
         V(8, 4)},
        {"maximum length 0: every run one column", [](auto& p) { p.maximumLength = 0; }, 6, uniform,
         V{0, 1, 2, 3, 4, 5}},
        {"minimum length 3 where no columns pass each other", [](auto& p) { p.minimumLength = 3; }, 8,
         [](int x, int) {
             // Every column differs, so only the minimum length forms runs; the last run is two
             // long because the row ends there.
             return Color<float>{1, x * 0.1f, 0, 0};
         },
         V{0, 0, 0, 3, 3, 3, 6, 6}},
        {"horizontal gap 2 after every run",
         [](auto& p) {
             // Runs of 6 columns (0.3 of 20), each followed by two unpainted ones: 0-5, gap 6-7,
             // 8-13, gap 14-15, then 16-19, cut to four by the row's end.
             p.horizontalGap = 2;
             p.maximumLength = 0.3;  // 6 of 20
         },
         20, uniform, V{0, 0, 0, 0, 0, 0, -1, -1, 8, 8, 8, 8, 8, 8, -1, -1, 16, 16, 16, 16}},
        {"start column 10 of 20: runs wrap from 19 to 0 but never past 9",
         [](auto& p) {
             // The first run takes columns 10-19 and wraps to 0-1, twelve in all; the next starts
             // at 2 and stops at 9, just before the start column.
             p.start = 0.5;
             p.maximumLength = 0.6;  // 12 of 20
         },
         20, uniform, V{10, 10, 2, 2, 2, 2, 2, 2, 2, 2, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}},
        {"reverse from start column 0 begins at column 19",
         [](auto& p) {
             // Reversed from start column 0, the first run begins at column 19 and goes down, so
             // each run of five is marked by its highest column.
             p.directionMode = DIRECTION_MODE_INVERSE;
             p.maximumLength = 0.25;  // 5 of 20
         },
         20, uniform, V{4, 4, 4, 4, 4, 9, 9, 9, 9, 9, 14, 14, 14, 14, 14, 19, 19, 19, 19, 19}},
        {"a transparent map starts no run", [](auto&) {}, 5, [](int, int) { return Color<float>{}; },
         V(5, -1)},
        {"a transparent map column ends a run and is skipped", [](auto&) {}, 6,
         [](int x, int) {
             // Column 2 stays unpainted, and the run after it starts at column 3.
             return x == 2 ? Color<float>{} : Color<float>{1, 0.5f, 0, 0};
         },
         V{0, 0, -1, 3, 3, 3}},
        {"span 2 merges runs {0,3} {3,4} {7,2} into {0,7} {7,2}", [](auto& p) { p.span = 2; }, 9,
         groups({3, 4, 2}), V{0, 0, 0, 0, 0, 0, 0, 7, 7}},
        {"span 1.5: runs {0,4} {4,4} become {0,6} {6,2}", [](auto& p) { p.span = 1.5; }, 8, groups({4, 4}),
         V{0, 0, 0, 0, 0, 0, 4, 4}},
        {"span 1.5 reverse: runs {7,4} {3,4} become {7,6} {1,2}",
         [](auto& p) {
             // Reversed, groups {4,4} give runs 7-4 and 3-0; the first grows by half of the
             // second's four columns to 7-2, yet columns 1-0 still show column 3's colour, just as
             // columns 6-7 show column 4's in the forward case.
             p.span = 1.5;
             p.directionMode = DIRECTION_MODE_INVERSE;
         },
         8, groups({4, 4}), V{3, 3, 7, 7, 7, 7, 7, 7}},
        {"span 40 merges every run of the row", [](auto& p) { p.span = 40; }, 9, groups({3, 4, 2}), V(9, 0)},
        {"red 10 10 20 20 20 30, normal from 0", [](auto&) {}, 6, sixColumns, V{0, 0, 2, 2, 2, 5}},
        {"the same, reverse from 0", [](auto& p) { p.directionMode = DIRECTION_MODE_INVERSE; }, 6, sixColumns,
         V{1, 1, 4, 4, 4, 5}},
        {"the same, normal from 3", [](auto& p) { p.start = 0.5; }, 6, sixColumns, V{0, 0, 2, 3, 3, 5}},
        {"the same, gap 1", [](auto& p) { p.horizontalGap = 1; }, 6, sixColumns, V{0, 0, -1, 3, 3, -1}},
        {"the same, span 2", [](auto& p) { p.span = 2; }, 6, sixColumns, V{0, 0, 0, 0, 0, 5}},
        {"the same, span 1.5", [](auto& p) { p.span = 1.5; }, 6, sixColumns, V{0, 0, 0, 2, 2, 5}},
        {"all different, minimum length 2", [](auto& p) { p.minimumLength = 2; }, 6,
         [](int x, int) {
             // All colours differ, so minimum length 2 pairs the columns.
             return Color<float>{1, (10 + 10 * x) / 255.0f, 0, 0};
         },
         V{0, 0, 2, 2, 4, 4}},
    };
    for (Case const& c : cases) {
        // Resets the settings so that no case inherits the previous case's changes.
        settings = {};
        settings.blockHeight = 1;
        settings.tolerance = 0;
        settings.maximumLength = 1;
        c.set(settings);
        EXPECT_EQ(fit(c.width, 1, c.map), c.expected) << c.what;
    }
}

// One strip covers all three rows.
TEST_F(LinearFittingTest, SamplingReadsTheCentreRowOrTheAverage) {
    settings.blockHeight = 3;
    // Rows 0 and 2 of the map are one colour across, row 1 alternates: the
    // centre row cuts runs of one, the average joins nothing either, but
    // with the middle row equal across, both give one run.
    auto const map = [](int x, int y) { return Color<float>{1, y == 1 ? 0.1f * (x % 2) : 0.5f, 0, 0}; };
    settings.sampling = SAMPLING_CENTER;
    std::vector<int> const centre = fit(4, 3, map);
    EXPECT_EQ(centre, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));
    settings.sampling = SAMPLING_AVERAGE;
    EXPECT_EQ(fit(4, 3, map), centre);
    auto const steady = [](int, int y) { return Color<float>{1, 0.2f * y, 0, 0}; };
    settings.sampling = SAMPLING_AVERAGE;
    // Each row is uniform across, so whatever the sampling reads is equal in all four columns, and
    // each row is one run from column 0.
    EXPECT_EQ(fit(4, 3, steady), std::vector<int>(12, 0));
    settings.sampling = 7;  // no sampling: every colour reads transparent, no run starts
    EXPECT_EQ(fit(4, 3, steady), std::vector<int>(12, -1));
}

// A uniform 3 x 3 map with block height 3 makes one run over all nine pixels, so at thickness 1
// the outer ring is edge and only (1, 1) is fill; the edge colour has green 1 and the input green
// 0.4, which tells the two apart.
TEST_F(LinearFittingTest, EdgesFrameEveryRun) {
    settings.blockHeight = 3;
    settings.edgeMode = EDGE_MODE_COLOR;
    settings.edgeColor = {1, 0, 1, 0};
    struct Case {
        int thickness;
        bool swap;
    };
    // Without edges the whole run shows the fill colour, or the edge colour
    // when the two are swapped.
    for (Case const k : {Case{1, false}, Case{1, true}, Case{0, false}, Case{0, true}}) {
        bool const swap = k.swap;
        settings.edgeThickness = k.thickness;
        settings.swapColors = swap;
        for (PF_PixelFormat format : {PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB64, PF_PixelFormat_ARGB128}) {
            World input(host, 3, 3, format);
            World output(host, 3, 3, format, true);
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 3; ++x) set(input, format, x, y, {0.5f, 0.2f, 0.4f, 0.6f});
            }
            settings.map = input.get();
            Lumora::Bpc const bpc = format == PF_PixelFormat_ARGB32   ? Lumora::BPC_8
                                    : format == PF_PixelFormat_ARGB64 ? Lumora::BPC_16
                                                                      : Lumora::BPC_FLOAT;
            LinearFitting f(&in_data, suites(), bpc, input.get(), output.get(), &settings);
            ASSERT_EQ(f.filter(0, 1), PF_Err_NONE);
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 3; ++x) {
                    bool const centre = x == 1 && y == 1;
                    // At thickness 1 a pixel shows the edge colour when it is the centre and the
                    // colours are swapped, or when it is on the ring and they are not; at
                    // thickness 0 all nine pixels follow the swap alone.
                    bool const edge = k.thickness > 0 ? centre == swap : swap;
                    Color<float> const c = get(output, format, x, y);
                    // "Color" edges keep the run's alpha.
                    EXPECT_NEAR(c.alpha, 0.5f, 0.003f);
                    // 0.003 allows for 8-bit rounding: alpha 0.5 is stored as 127 or 128 of 255,
                    // about 0.002 away.
                    EXPECT_NEAR(c.green, edge ? 1.0f : 0.4f, 0.003f)
                        << x << "," << y << " thickness " << k.thickness << " swap " << swap;
                }
            }
        }
    }
}

// Edge mode 3 is none of the named modes, and with thickness 1 the ring as well as the centre
// keeps the input red of 90.
TEST_F(LinearFittingTest, AnEdgeModeThePopupCannotHoldPaintsTheFill) {
    settings.blockHeight = 3;
    settings.edgeThickness = 1;
    settings.edgeMode = 3;
    World input(host, 3, 3, PF_PixelFormat_ARGB32);
    World output(host, 3, 3, PF_PixelFormat_ARGB32, true);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) *input.pixel<PF_Pixel>(x, y) = {255, 90, 60, 30};
    }
    settings.map = input.get();
    LinearFitting f(&in_data, suites(), Lumora::BPC_8, input.get(), output.get(), &settings);
    ASSERT_EQ(f.filter(0, 1), PF_Err_NONE);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) EXPECT_EQ(output.pixel<PF_Pixel>(x, y)->red, 90);
    }
}

// Turning pure red's hue by 120 degrees gives pure green on the ring pixel (0, 0), while the
// centre (1, 1) keeps the fill's red.
TEST_F(LinearFittingTest, HlsEdgesShiftTheRunColour) {
    settings.blockHeight = 3;
    settings.edgeThickness = 1;
    settings.edgeMode = EDGE_MODE_HLS;
    settings.edgeHue = 120;  // red turns green
    World input(host, 3, 3, PF_PixelFormat_ARGB128);
    World output(host, 3, 3, PF_PixelFormat_ARGB128, true);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) *input.pixel<PF_PixelFloat>(x, y) = {1, 1, 0, 0};
    }
    settings.map = input.get();
    LinearFitting f(&in_data, suites(), Lumora::BPC_FLOAT, input.get(), output.get(), &settings);
    ASSERT_EQ(f.filter(0, 1), PF_Err_NONE);
    PF_PixelFloat const edge = *output.pixel<PF_PixelFloat>(0, 0);
    PF_PixelFloat const fill = *output.pixel<PF_PixelFloat>(1, 1);
    EXPECT_NEAR(edge.green, 1.0f, 1e-5f);
    EXPECT_NEAR(edge.red, 0.0f, 1e-5f);
    EXPECT_EQ(fill.red, 1.0f);
}

TEST_F(LinearFittingTest, AbortStopsIterationZeroOnly) {
    settings.blockHeight = 1;
    World world(host, 8, 8, PF_PixelFormat_ARGB32, true);
    settings.map = world.get();
    LinearFitting f(&in_data, suites(), Lumora::BPC_8, world.get(), world.get(), &settings);
    // Queues a cancel on the host's abort probe.
    host.probes().faults().fail("abort", 1, PF_Interrupt_CANCEL);
    long const polls = host.probes().abortPolls();
    // Iteration 1 never polls for abort, so the queued cancel stays untouched and the poll count
    // does not change.
    EXPECT_EQ(f.filter(1, 2), PF_Err_NONE);
    EXPECT_EQ(host.probes().abortPolls(), polls);
    // Iteration 0 polls once and returns the cancel.
    EXPECT_EQ(f.filter(0, 2), PF_Interrupt_CANCEL);
    EXPECT_EQ(host.probes().abortPolls(), polls + 1);
    // An iteration index equal to the count is refused.
    EXPECT_EQ(f.filter(2, 2), PF_Err_BAD_CALLBACK_PARAM);
}

}  // namespace
