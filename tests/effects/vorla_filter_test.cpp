// The smear filter on small worlds, against a brute-force reference written
// from the selection rules and through the host's iterate suite.
#include "vorla/LumoraParams.h"
#include "vorla/Vorla.h"

#include "lumora/custom_data/color_expression.h"
#include "lumora/utility/iterate_generic.h"

#include "lumora_host/host.h"
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "support/host_fixture.h"
#include "support/pixel_traits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

using Filter::RowInfo;
using Filter::Vorla;
using Filter::VorlaParameters;
using enum Filter::Type;
using enum Filter::ColorMode;
using enum Stretcher::Channel;
using Lumora::Color;
using lumora::host::EffectInstance;
using lumora::host::Host;
using lumora::host::Module;
using lumora::host::World;
using lumora::test::PixelTraits;

namespace {

// Quiet NaN used to seed float rows with red NaN and to give rows a NaN weight; any ordered
// comparison with it is false.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

bool sameFloat(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

template <class Pixel>
bool samePixel(Pixel const& a, Pixel const& b) {
    // Exact per-channel comparison after widening to float; 8- and 16-bit values convert exactly,
    // so this is bitwise agreement on the stored levels.
    return sameFloat(static_cast<float>(a.alpha), static_cast<float>(b.alpha)) &&
           sameFloat(static_cast<float>(a.red), static_cast<float>(b.red)) &&
           sameFloat(static_cast<float>(a.green), static_cast<float>(b.green)) &&
           sameFloat(static_cast<float>(a.blue), static_cast<float>(b.blue));
}

// Tolerance comparison used against the reference; channels are checked in the order alpha, red,
// green, blue, and the message names the first failing index k.
template <class Pixel>
::testing::AssertionResult near(Pixel const& got, Pixel const& want, double tol) {
    double const g[] = {double(got.alpha), double(got.red), double(got.green), double(got.blue)};
    double const w[] = {double(want.alpha), double(want.red), double(want.green), double(want.blue)};
    for (int k = 0; k < 4; ++k) {
        // A NaN on one side only fails, because fabs yields NaN and NaN <= tol is false; NaN on
        // both sides passes.
        if (!(std::fabs(g[k] - w[k]) <= tol) && !(std::isnan(g[k]) && std::isnan(w[k]))) {
            return ::testing::AssertionFailure() << "channel " << k << ": got " << g[k] << ", want " << w[k];
        }
    }
    return ::testing::AssertionSuccess();
}

// ---- brute-force reference ----------------------------------------------------------
// Follows the selection rules column by column with plain loops over the row.

struct Choice {
    // Colour handed to the colour mode: a sample column's colour, or the window mean for Average.
    Color<float> colour;
    // Measure handed to the colour mode along with the colour.
    float value;
    // Time distance; divided by the length it becomes t.
    long dt;
    // Opacity distance; it moves the opacity from the start alpha toward the end alpha.
    long dop;
};

// Expected row for one row's colours and row information. Columns it never draws stay Pixel{}, all
// zero, which is how cleared columns are expected.
template <class Pixel>
std::vector<Pixel> reference(VorlaParameters const& p, std::vector<Color<float>> const& c, RowInfo ri) {
    int const w = static_cast<int>(c.size());
    std::vector<Pixel> out(c.size(), Pixel{});
    // A weight below 1e-6, or a NaN weight (the negated >= catches it), yields an all-cleared row.
    if (!(ri.weight >= 1e-6f) || (p.type < 1 || p.type > 7)) return out;
    // Effective length: infinite means 1000000 whatever amount says; otherwise negative amounts
    // clamp to 0, e.g. -7 gives 0.
    long const L = p.infinite ? 1000000 : std::max(p.amount, 0);
    int const start = std::clamp(ri.start, 0, w);
    // End -1 means the width; both ends are clamped into the row, so span {-4, 40} on 23 columns
    // becomes 0 to 23. A start at or after the end leaves every loop empty.
    int const end = ri.end == -1 ? w : std::clamp(ri.end, 0, w);
    auto const channel = Filter::generateChannelFunc(p);
    auto const mode = Filter::generateColorModeFunc<Pixel>(&p);
    auto const v = [&](int i) { return channel(c[i]); };
    // A column qualifies when its measure reaches the threshold and its alpha is above zero; a NaN
    // measure never qualifies.
    auto const qualifies = [&](int i) { return v(i) >= p.threshold && c[i].alpha > 0; };

    auto const draw = [&](Choice const& ch, int i) {
        // Dividing by max(L, 1) keeps L 0 from dividing by zero; with L 0 every distance is 0
        // anyway.
        float const Lf = static_cast<float>(std::max(L, 1L));
        float const t = static_cast<float>(ch.dt) / Lf;
        // Opacity ramps linearly from the start alpha to the end alpha over dop / L. With start 1,
        // end 0, L 4 and dop 1 it is 0.75.
        float o =
            p.startColor.alpha + (static_cast<float>(ch.dop) / Lf) * (p.endColor.alpha - p.startColor.alpha);
        // Clamped to 0..1 before the row weight applies. With start 2, end 0, L 4 and dop 1 the
        // value is 1.5, clamped to 1, then times the weight.
        o = o < 0 ? 0 : std::min(1.0f, o);
        mode(ch.colour, ch.value, t, o * ri.weight, out[i]);
    };

    // First and Last pick one sample for the whole span: the first or last qualifying column. They
    // smear it forward over at most L + 1 columns, cut at the span's end.
    if (p.type == TYPE_FIRST || p.type == TYPE_LAST) {
        int s = -1;
        for (int i = start; i < end; ++i) {
            // s is set only on the first hit for First, but on every hit for Last, so Last ends on
            // the final qualifying column.
            if (qualifies(i) && (s < 0 || p.type == TYPE_LAST)) s = i;
        }
        if (s < 0) return out;
        // E.g. First with L 3 and samples at 2 and 7 draws columns 2 to 5 from column 2, giving
        // "--2222------".
        for (long j = s; j < std::min<long>(s + L + 1, end); ++j) {
            // Over Threshold stops the smear at the first column whose measure is low; zero alpha
            // alone does not stop it.
            if (p.overThreshold && !(v(j) >= p.threshold)) break;
            draw({c[s], v(s), j - s, j - s}, static_cast<int>(j));
        }
        return out;
    }

    // Every other type decides per column from a window of qualifying columns ending at i.
    for (int i = start; i < end; ++i) {
        // The window: qualifying columns within L of i, after the last column
        // that failed when "Over Threshold" cuts the smear.
        int from = std::max<long>(start, i - L);
        // Over Threshold moves the window start past the last failing column at or before i. If i
        // itself fails, from becomes i + 1 and the window is empty.
        if (p.overThreshold) {
            for (int f = start; f <= i; ++f) {
                if (!qualifies(f)) from = std::max(from, f + 1);
            }
        }
        // Qualifying columns of the window in ascending order, so front() is the oldest and back()
        // the newest.
        std::vector<int> in;
        for (int k = from; k <= i; ++k) {
            if (qualifies(k)) in.push_back(k);
        }
        // Farthest looks at the latest qualifying column at or before i in the whole span, not
        // just the window, and draws it while it is at most L back. It uses that column's colour
        // but the measure of column i.
        if (p.type == TYPE_FARTHEST) {
            int latest = -1;
            for (int k = start; k <= i; ++k) {
                if (qualifies(k)) latest = k;
            }
            if (latest < 0 || i - latest > L) continue;
            // With Over Threshold, a failing column between the latest sample and i cuts it off.
            if (p.overThreshold && latest < from) continue;
            draw({c[latest], v(i), i - latest, i - latest}, i);
            continue;
        }
        // No qualifying column within L: the column stays cleared.
        if (in.empty()) continue;
        int const newest = in.back();
        // The pick starts at the oldest column, so a type that neither branch below touches draws
        // the oldest sample in the window.
        int pick = in.front();
        for (int k : in) {
            // Ties go to the newer column because of >= and <=. Intensest with samples 0 (.9) and
            // 3 (.5) and L 5 keeps 0 through column 5; at column 6 the window starts at 1 and only
            // 3 remains.
            if (p.type == TYPE_INTENSEST && v(k) >= v(pick)) pick = k;
            if (p.type == TYPE_WEAKEST && v(k) <= v(pick)) pick = k;
        }
        // Average takes the mean of colours and measures over the whole window, summed in double
        // and rebuilt for each column. dt counts from the oldest member and dop from the newest.
        if (p.type == TYPE_AVERAGE) {
            double s[4] = {0, 0, 0, 0};
            double sv = 0;
            for (int k : in) {
                s[0] += c[k].alpha;
                s[1] += c[k].red;
                s[2] += c[k].green;
                s[3] += c[k].blue;
                sv += v(k);
            }
            double const n = static_cast<double>(in.size());
            Color<float> const mean{float(s[0] / n), float(s[1] / n), float(s[2] / n), float(s[3] / n)};
            // E.g. samples 1 and 2 at column 2 give dt 1 and dop 0; at column 7 with L 5 only
            // column 2 remains, giving dt 5 and dop 5.
            draw({mean, float(sv / n), i - in.front(), i - newest}, i);
            continue;
        }
        // dt is measured from the picked column and dop from the newest qualifying one. Intensest
        // with samples 0 (.9) and 3 (.5) at column 5 gives dt 5 and dop 2.
        draw({c[pick], v(pick), i - pick, i - newest}, i);
    }
    return out;
}

// ---- fixture ------------------------------------------------------------------------

class VorlaFilterTest : public lumora::test::HostTest {
protected:
    void SetUp() override {
        // Host input data for a 32 x 8 frame from the fixture helper, then the defaults that each
        // test adjusts.
        in_data = inData({32, 8});
        // Red channel, passes from 0.1, the sample laid down as it is.
        p.type = TYPE_NEAREST;
        // Nearest with length 5, measured on red, passing from 0.1. A tag's red 0 never qualifies,
        // so only listed columns can be samples.
        p.amount = 5;
        p.channel = CHANNEL_RED;
        p.threshold = 0.1f;
        p.colorMode = COLOR_MODE_FILL;
        // Equal start and end alphas of 1 keep the opacity at 1 for every distance.
        p.startColor = {1, 1, 1, 1};
        p.endColor = {1, 1, 1, 1};
        p.blendWithOriginal = 1;
    }

    // Clears faults armed through the probes, so a cancel armed in one test does not reach
    // another.
    void release() override { host.probes().faults().clear(); }

    // A world of the given rows (all of one width), converted to Pixel.
    template <class Pixel>
    World makeWorld(std::vector<std::vector<Color<float>>> const& rows) {
        // Width comes from the first row, so all rows must have the same length.
        World w(host, static_cast<A_long>(rows[0].size()), static_cast<A_long>(rows.size()),
                PixelTraits<Pixel>::format);
        for (std::size_t y = 0; y < rows.size(); ++y) {
            for (std::size_t x = 0; x < rows[y].size(); ++x) {
                *w.pixel<Pixel>(A_long(x), A_long(y)) = Lumora::toPixel<Pixel>(rows[y][x]);
            }
        }
        // The world is returned by value, with every pixel set from rows[y][x].
        return w;
    }

    // Runs the filter over `world` as `bands` bands called in order.
    template <class Pixel>
    PF_Err run(World& world, int bands = 1) {
        // One filter object serves every band; the bands run in index order, and the first error
        // is returned without running the rest.
        Vorla filter(&in_data, suites(), PixelTraits<Pixel>::bpc, world.get(), nullptr, &p);
        for (int i = 0; i < bands; ++i) {
            if (PF_Err err = filter.filter(i, bands)) return err;
        }
        return PF_Err_NONE;
    }

    // Runs the filter through the host's iterate suite on `threads` threads.
    template <class Pixel>
    PF_Err iterate(World& world, int threads) {
        // The thread count is set before the filter is built. The iterate suite then calls the
        // filter through the refcon, which pairs in_data with the filter.
        host.setThreads(threads);
        Vorla filter(&in_data, suites(), PixelTraits<Pixel>::bpc, world.get(), nullptr, &p);
        Lumora::IterateRefcon<Vorla> refcon{&in_data, &filter};
        return suites().Iterate8Suite1()->iterate_generic(PF_Iterations_ONCE_PER_PROCESSOR, &refcon,
                                                          Lumora::iterate_generic_func<Vorla>);
    }

    template <class Pixel>
    std::vector<Pixel> rowOf(World& world, int y) {
        std::vector<Pixel> r;
        // Copies row y out so that worlds can be compared after they are changed.
        for (A_long x = 0; x < world.get()->width; ++x) r.push_back(*world.pixel<Pixel>(x, y));
        return r;
    }

    // The smear of one float row.
    std::vector<PF_PixelFloat> smear(std::vector<Color<float>> const& row) {
        // One-row float world run as a single band; a failure is recorded but the row is still
        // returned.
        World w = makeWorld<PF_PixelFloat>({row});
        EXPECT_EQ(run<PF_PixelFloat>(w), PF_Err_NONE);
        return rowOf<PF_PixelFloat>(w, 0);
    }

    // Value-initialised, handed to every filter by address.
    PF_InData in_data{};
    // The parameter block each test edits before building a filter; the filter reads it through a
    // pointer.
    VorlaParameters p;
};

// Column k of a tagged row: green k / 100 tells where a drawn colour came from.
Color<float> tag(int k, float red) { return {1, red, k / 100.0f, 0.5f}; }

// Every column gets red 0, so it fails the default threshold; the listed columns then get their
// red values and become samples. Alpha is 1 and blue 0.5 throughout.
std::vector<Color<float>> taggedRow(int w, std::vector<std::pair<int, float>> const& qualifying) {
    std::vector<Color<float>> row;
    for (int k = 0; k < w; ++k) row.push_back(tag(k, 0));
    for (auto [k, red] : qualifying) row[k] = tag(k, red);
    return row;
}

// Per column the source column of the drawn colour, '-' for a cleared pixel.
std::string sources(std::vector<PF_PixelFloat> const& row) {
    std::string s;
    for (auto const& px : row) {
        // Only an all-zero pixel reads as cleared; a drawn tag keeps alpha 1 even when green is 0
        // for column 0.
        if (px.alpha == 0 && px.red == 0 && px.green == 0 && px.blue == 0) {
            s += '-';
        } else {
            // lround undoes the float rounding of k / 100. Column 10 comes out as ':', the
            // character after '9'.
            s += static_cast<char>('0' + static_cast<int>(std::lround(px.green * 100)));
        }
    }
    return s;
}

// ---- selection rules ----------------------------------------------------------------

TEST_F(VorlaFilterTest, SelectionRulesOnPinnedRows) {
    // Each case is a type, a length, the Over Threshold flag, the sample columns with their red,
    // and the expected source string over 12 columns.
    struct Case {
        char const* what;
        int type;
        int L;
        bool over;
        std::vector<std::pair<int, float>> qualifying;
        std::string drawn;
    };
    // E.g. "runs alone": column 2 fails, so column 3 starts a fresh run; column 4 prefers its own
    // .9 over 3's .5, and column 5 fails and is cleared.
    Case const cases[] = {
        {"Intensest, strong then weak", TYPE_INTENSEST, 5, false, {{0, .9f}, {3, .5f}}, "000000333---"},
        {"Intensest, weak then strong", TYPE_INTENSEST, 5, false, {{0, .5f}, {3, .9f}}, "000333333---"},
        {"Intensest, equal values: the newest",
         TYPE_INTENSEST,
         5,
         false,
         {{0, .5f}, {2, .5f}},
         "00222222----"},
        {"Weakest, weak then strong", TYPE_WEAKEST, 5, false, {{0, .5f}, {3, .9f}}, "000000333---"},
        {"Weakest, strong then weak", TYPE_WEAKEST, 5, false, {{0, .9f}, {3, .5f}}, "000333333---"},
        {"Weakest, equal values: the newest", TYPE_WEAKEST, 5, false, {{0, .5f}, {2, .5f}}, "00222222----"},
        {"Nearest", TYPE_NEAREST, 5, false, {{0, .5f}, {3, .5f}}, "000000333---"},
        {"Farthest", TYPE_FARTHEST, 5, false, {{0, .5f}, {3, .5f}}, "000333333---"},
        {"Nearest, Over Threshold", TYPE_NEAREST, 5, true, {{0, .5f}, {3, .5f}}, "0--3--------"},
        {"Farthest, Over Threshold", TYPE_FARTHEST, 5, true, {{0, .5f}, {3, .5f}}, "0--3--------"},
        {"Intensest, Over Threshold: runs alone",
         TYPE_INTENSEST,
         5,
         true,
         {{0, .9f}, {1, .5f}, {3, .5f}, {4, .9f}},
         "00-34-------"},
        {"First", TYPE_FIRST, 3, false, {{2, .5f}, {7, .5f}}, "--2222------"},
        {"Last", TYPE_LAST, 3, false, {{2, .5f}, {7, .5f}}, "-------7777-"},
        {"Last, cut by the row's end", TYPE_LAST, 3, false, {{2, .5f}, {10, .5f}}, "----------00"},
        {"First, Over Threshold stops on a low value",
         TYPE_FIRST,
         5,
         true,
         {{2, .5f}, {3, .5f}, {7, .5f}},
         "--22--------"},
        {"L 0: each sample draws itself", TYPE_NEAREST, 0, false, {{2, .5f}, {3, .5f}}, "--23--------"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        p.type = c.type;
        p.amount = c.L;
        p.overThreshold = c.over;
        // Only the fields each case varies are set; the colour mode, opacities and channel stay as
        // SetUp left them.
        std::string got = sources(smear(taggedRow(12, c.qualifying)));
        // Two-digit tags print past '9'; map column 10 to '0' for the table.
        for (char& ch : got) {
            if (ch == ':') ch = '0';
        }
        EXPECT_EQ(got, c.drawn);
    }
}

// Length 3, samples at 1 (red .4, alpha .5) and 2 (red .6). Column 1 sees only column 1, columns 2
// to 4 see both, column 5 sees only column 2, and column 6 has an empty window.
TEST_F(VorlaFilterTest, AverageIsTheMeanOfTheWindow) {
    p.type = TYPE_AVERAGE;
    p.amount = 3;
    auto row = taggedRow(8, {{1, .4f}, {2, .6f}});
    row[1].alpha = 0.5f;
    auto const out = smear(row);
    // The mean of columns a and b as a float pixel; its alpha is scaled by alphaScale, left at 1
    // in every call here.
    auto const mean = [&](int a, int b, float alphaScale) {
        return PF_PixelFloat{(row[a].alpha + row[b].alpha) / 2 * alphaScale, (row[a].red + row[b].red) / 2,
                             (row[a].green + row[b].green) / 2, 0.5f};
    };
    EXPECT_TRUE(near(out[0], PF_PixelFloat{}, 0));
    EXPECT_TRUE(near(out[1], PF_PixelFloat{0.5f, row[1].red, row[1].green, 0.5f}, 1e-6));
    for (int i = 2; i <= 4; ++i) EXPECT_TRUE(near(out[i], mean(1, 2, 1), 1e-6)) << i;  // alpha in the mean
    EXPECT_TRUE(near(out[5], PF_PixelFloat{1, row[2].red, row[2].green, 0.5f}, 1e-6));
    EXPECT_TRUE(near(out[6], PF_PixelFloat{}, 0));
}

TEST_F(VorlaFilterTest, AverageStartsAfreshOnceItsWindowEmpties) {
    // Three samples whose greens leave a float residue when added and taken
    // away again; once they have all expired, the next sample's mean is that
    // sample to the bit.
    p.type = TYPE_AVERAGE;
    // Length 2, so by column 5 the window 3 to 5 holds no sample and column 7's window holds only
    // itself. Exact equality is required, not a tolerance.
    p.amount = 2;
    std::vector<Color<float>> row(9, Color<float>{1, 0, 0, 0});
    row[0] = {1, 0.5f, 0.915f, 0.25f};
    row[1] = {1, 0.5f, 0.793f, 0.25f};
    row[2] = {1, 0.5f, 0.335f, 0.25f};
    row[7] = {0.75f, 0.5f, 0.001f, 0.125f};
    auto const out = smear(row);
    EXPECT_TRUE(near(out[5], PF_PixelFloat{}, 0)) << "the window is empty";
    EXPECT_EQ(out[7].alpha, 0.75f);
    EXPECT_EQ(out[7].red, 0.5f);
    EXPECT_EQ(out[7].green, 0.001f);
    EXPECT_EQ(out[7].blue, 0.125f);
}

// "Fill 2" from black to white shows t as grey, and an opacity ramp from 1 to
// 0 shows the opacity distance.
TEST_F(VorlaFilterTest, TimeAndOpacityDistances) {
    // Blend 0 lets the mode's output stand alone. The black-to-white ramp puts t in red, and the
    // alpha ramp from 1 to 0 makes alpha 1 - dop / 5.
    p.colorMode = COLOR_MODE_FILL_2;
    p.blendWithOriginal = 0;
    p.startColor = {1, 0, 0, 0};
    p.endColor = {0, 1, 1, 1};
    // Each case names the column to inspect and the dt and dop the selection rules predict there,
    // with length 5.
    struct Case {
        char const* what;
        int type;
        std::vector<std::pair<int, float>> qualifying;
        int column;
        float dt, dop;
    };
    // E.g. Last with samples 2 and 4 smears from 4, so column 8 has dt = dop = 4; Farthest at
    // column 2 still uses sample 0.
    Case const cases[] = {
        {"Intensest: dt from the sample, dop from the latest", TYPE_INTENSEST, {{0, .9f}, {3, .5f}}, 5, 5, 2},
        {"Intensest after the strong one expired", TYPE_INTENSEST, {{0, .9f}, {3, .5f}}, 7, 4, 4},
        {"Nearest", TYPE_NEAREST, {{0, .5f}, {3, .5f}}, 5, 5, 2},
        {"Weakest", TYPE_WEAKEST, {{0, .5f}, {3, .9f}}, 4, 4, 1},
        {"Farthest", TYPE_FARTHEST, {{0, .5f}, {3, .5f}}, 2, 2, 2},
        {"Average: dt from the oldest", TYPE_AVERAGE, {{1, .5f}, {2, .5f}}, 2, 1, 0},
        {"Average after the oldest left", TYPE_AVERAGE, {{1, .5f}, {2, .5f}}, 7, 5, 5},
        {"First", TYPE_FIRST, {{2, .5f}, {4, .5f}}, 6, 4, 4},
        {"Last", TYPE_LAST, {{2, .5f}, {4, .5f}}, 8, 4, 4},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        p.type = c.type;
        p.amount = 5;
        auto const out = smear(taggedRow(12, c.qualifying));
        // t is dt / 5, e.g. dt 5 gives red 1.
        EXPECT_NEAR(out[c.column].red, c.dt / 5.0f, 1e-6f);
        EXPECT_NEAR(out[c.column].alpha, 1 - c.dop / 5.0f, 1e-6f);
    }
}

// One sample at column 0, smeared by Nearest with length 4. Alpha per column is the clamped ramp
// at dop = column, times the row weight; column 5 lies outside the length and is cleared.
TEST_F(VorlaFilterTest, OpacityRampAndRowWeight) {
    struct Case {
        float startOpacity, endOpacity, weight;
        std::vector<float> alphas;  // columns 0..5
    };
    Case const cases[] = {
        {1, 0, 1, {1, .75f, .5f, .25f, 0, 0}},    {1, 0, .5f, {.5f, .375f, .25f, .125f, 0, 0}},
        {2, 0, 1, {1, 1, 1, .5f, 0, 0}},  // clamped before the weight
        {2, 0, .5f, {.5f, .5f, .5f, .25f, 0, 0}}, {0, -1, 1, {0, 0, 0, 0, 0, 0}},
    };
    p.amount = 4;
    for (auto const& c : cases) {
        p.startColor.alpha = c.startOpacity;
        p.endColor.alpha = c.endOpacity;
        // The weight is captured by value; the row index is ignored, so every row gets the whole
        // span.
        p.rowInfoFunction = [w = c.weight](int) { return RowInfo{0, -1, w}; };
        auto const out = smear(taggedRow(6, {{0, .5f}}));
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(out[i].alpha, c.alphas[i], 1e-6f) << c.startOpacity << " " << i;
    }
}

// Infinite length replaces amount 2 with 1000000. The single sample reaches all 12 columns, and t
// and the opacity distance move by only i / 1000000.
TEST_F(VorlaFilterTest, InfiniteLengthBarelyMoves) {
    p.colorMode = COLOR_MODE_FILL_2;
    p.blendWithOriginal = 0;
    p.startColor = {1, 0, 0, 0};
    p.endColor = {0, 1, 1, 1};
    p.infinite = true;
    p.amount = 2;
    auto const out = smear(taggedRow(12, {{0, .5f}}));
    for (int i = 0; i < 12; ++i) {
        EXPECT_FLOAT_EQ(out[i].red, i / 1000000.0f) << i;
        EXPECT_FLOAT_EQ(out[i].alpha, 1 - i / 1000000.0f) << i;
    }
}

TEST_F(VorlaFilterTest, TransparentPixelsNeverQualify) {
    using Lumora::ColorExpressionData::Expression;
    using Lumora::ColorExpressionData::VariableExpression;
    // "Custom" r: a transparent pixel can have a high value and fail on alpha only.
    p.channel = CHANNEL_CUSTOM;
    // The custom expression is the variable r alone, so it measures red without looking at alpha.
    p.expression = Expression(VariableExpression('r'));
    p.threshold = 0.5f;
    p.amount = 10;
    struct Case {
        char const* what;
        int type;
        bool over;
        std::string drawn;
    };
    // Columns: 1 passes, 2 fails on alpha, 3 passes, 4 fails on value, 5 passes, 6 fails on alpha.
    Case const cases[] = {
        {"Nearest", TYPE_NEAREST, false, "-1111111111"},
        {"Nearest, Over Threshold: alpha 0 cuts", TYPE_NEAREST, true, "-1-3-5-----"},
        {"First, Over Threshold: stops on value only", TYPE_FIRST, true, "-111-------"},
        {"Last, Over Threshold", TYPE_LAST, true, "-----55----"},
    };
    // Columns 2 and 6 have a high red but zero alpha, so they fail only on alpha, as the column
    // comment says.
    auto row = taggedRow(11, {{1, .9f}, {2, .9f}, {3, .9f}, {5, .9f}, {6, .9f}});
    row[2].alpha = 0;
    row[6].alpha = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        p.type = c.type;
        p.overThreshold = c.over;
        // E.g. Last with Over Threshold smears from 5: column 6 has alpha 0 but a high value, so
        // it is drawn; column 7's red 0 stops the smear.
        EXPECT_EQ(sources(smear(row)), c.drawn);
    }
}

TEST_F(VorlaFilterTest, AMeasureThatIsNotANumberQualifiesNowhere) {
    namespace CE = Lumora::ColorExpressionData;
    // "Custom" r * b / b: the red of the column, and 0 / 0 where blue is 0.
    p.channel = CHANNEL_CUSTOM;
    // r * b divided by b returns red wherever blue is nonzero; tags have blue 0.5.
    auto const rb = CE::makeExpression<CE::BinaryExpression>('*', CE::Expression(CE::VariableExpression('r')),
                                                             CE::Expression(CE::VariableExpression('b')));
    p.expression =
        CE::makeExpression<CE::BinaryExpression>('/', rb, CE::Expression(CE::VariableExpression('b')));
    p.threshold = 0.5f;
    p.amount = 10;
    struct Case {
        char const* what;
        int type;
        bool over;
        std::string drawn;
    };
    // Columns 1 to 6 are red; column 4 measures 0 / 0.
    Case const cases[] = {
        {"Nearest", TYPE_NEAREST, false, "-1111111111"},
        {"Nearest, Over Threshold: it cuts", TYPE_NEAREST, true, "-111-55----"},
        {"Farthest, Over Threshold", TYPE_FARTHEST, true, "-123-56----"},
        {"Average, Over Threshold: means of 1 to 3, 5 and 6", TYPE_AVERAGE, true, "-122-56----"},
        {"First, Over Threshold: it ends the run", TYPE_FIRST, true, "-111-------"},
        {"Last, Over Threshold", TYPE_LAST, true, "------6----"},
    };
    auto row = taggedRow(11, {{1, .9f}, {2, .9f}, {3, .9f}, {4, .9f}, {5, .9f}, {6, .9f}});
    // Blue 0 at column 4 makes the measure 0 / 0, a NaN that fails the threshold like a low value.
    row[4].blue = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        p.type = c.type;
        p.overThreshold = c.over;
        EXPECT_EQ(sources(smear(row)), c.drawn);
    }
}

// Random rows against the reference: every type, thresholds, lengths, "Over
// Threshold", spans and weights; NaN and transparent samples in float rows.
class VorlaReferenceTest : public VorlaFilterTest {
protected:
    // Fixed seed, so every run sees the same 9 rows of 23 columns.
    template <class Pixel>
    void compare(double averageTolerance) {
        constexpr int W = 23;
        constexpr int H = 9;
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        std::vector<std::vector<Color<float>>> rows(H);
        for (auto& row : rows) {
            for (int x = 0; x < W; ++x) {
                float const r = u(rng);
                // About 15% of samples get alpha 0 and so cannot qualify. The braced list
                // evaluates the draws left to right.
                Color<float> c{u(rng) < 0.15f ? 0.0f : u(rng), u(rng), u(rng), u(rng)};
                // NaN red only for float worlds, since 8- and 16-bit pixels cannot store it.
                if (r < 0.1f && PixelTraits<Pixel>::bpc == Lumora::BPC_FLOAT) c.red = NaN;
                row.push_back(c);
            }
        }
        // One entry per row: the whole row, an inner span, an empty span, an out-of-range span at
        // half weight, a weight under 1e-6, an open end from column 7, start after end, a NaN
        // weight, and a nearly full span.
        std::vector<RowInfo> const infos = {{0, -1, 1},     {3, 19, 1},     {5, 5, 1},
                                            {-4, 40, 0.5f}, {0, -1, 5e-7f}, {7, -1, .8f},
                                            {12, 2, 1},     {0, 23, NaN},   {1, 22, 1}};
        // The vector is copied into the lambda, so the function does not depend on this frame's
        // locals.
        p.rowInfoFunction = [infos](int y) { return infos[static_cast<std::size_t>(y)]; };
        p.startColor = {1, 0.2f, 0.9f, 0.4f};
        p.midColor = {1, 0.5f, 0.1f, 0.7f};
        p.endColor = {0.1f, 0.8f, 0.3f, 0.1f};
        p.blendPower = 1.7f;

        struct Mode {
            int colorMode;
            float blend;
        };
        // The sweep covers 7 types x 3 thresholds x 5 lengths x 2 Over Threshold settings x 3 mode
        // and blend pairs, 630 runs. L -1 stands for infinite, with amount 4 then ignored.
        for (int type = 1; type <= 7; ++type) {
            for (float threshold : {0.0f, 0.3f, 0.55f}) {
                for (int L : {0, 1, 3, 6, -1}) {
                    for (bool over : {false, true}) {
                        for (Mode m : {Mode{4, 1}, Mode{5, 0.3f}, Mode{7, 0.2f}}) {
                            p.type = type;
                            // Threshold 0.55 switches the channel index from 1 to 2, so more than
                            // one measure is covered.
                            p.channel = threshold == 0.55f ? 2 : 1;
                            p.threshold = threshold;
                            p.infinite = L < 0;
                            p.amount = L < 0 ? 4 : L;
                            p.overThreshold = over;
                            p.colorMode = m.colorMode;
                            p.blendWithOriginal = m.blend;
                            // The world is rebuilt for each run because the filter changes it in
                            // place.
                            World world = makeWorld<Pixel>(rows);
                            std::vector<std::vector<Color<float>>> read(H);
                            for (int y = 0; y < H; ++y) {
                                // The reference reads back what the world stores, so it works from
                                // the quantised 8- or 16-bit levels rather than the generated
                                // floats.
                                for (int x = 0; x < W; ++x)
                                    read[y].push_back(Lumora::toFloat(*world.pixel<Pixel>(x, y)));
                            }
                            // Two bands, so the band boundary is also compared against the
                            // reference.
                            ASSERT_EQ(run<Pixel>(world, 2), PF_Err_NONE);
                            for (int y = 0; y < H; ++y) {
                                auto const want = reference<Pixel>(p, read[y], infos[y]);
                                auto const got = rowOf<Pixel>(world, y);
                                for (int x = 0; x < W; ++x) {
                                    // Average may differ from the reference by the caller's
                                    // tolerance; every other type must match exactly.
                                    double const tol = type == TYPE_AVERAGE ? averageTolerance : 0.0;
                                    ASSERT_TRUE(near(got[x], want[x], tol))
                                        << "type " << type << " threshold " << threshold << " L " << L
                                        << " over " << over << " mode " << m.colorMode << " at " << x << ","
                                        << y;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
};

// Tolerance 1 allows one level of rounding in 8- and 16-bit averages; float allows 1e-5.
TEST_F(VorlaReferenceTest, EightBit) { compare<PF_Pixel>(1); }
TEST_F(VorlaReferenceTest, SixteenBit) { compare<PF_Pixel16>(1); }
TEST_F(VorlaReferenceTest, Float) { compare<PF_PixelFloat>(1e-5); }

// ---- rows, types, depths ---------------------------------------------------------

TEST_F(VorlaFilterTest, RowInformation) {
    // Samples at 0 and 4 with Nearest and length 5. Over the whole row, column 5 still draws 0 and
    // column 6 switches to 4.
    auto const row = taggedRow(10, {{0, .5f}, {4, .5f}});
    struct Case {
        char const* what;
        RowInfo ri;
        std::string drawn;
    };
    // E.g. span 2 to width: sample 0 lies outside the span, so columns 2 and 3 have nothing to
    // draw and columns outside the span are cleared.
    Case const cases[] = {
        {"whole row", {0, -1, 1}, "0000004444"},
        {"end -1 is the width", {2, -1, 1}, "----444444"},
        {"columns outside the span are cleared", {1, 6, 1}, "----44----"},
        {"a span without a sample is cleared", {1, 4, 1}, "----------"},
        {"start at end", {5, 5, 1}, "----------"},
        {"start after end", {7, 3, 1}, "----------"},
        {"out-of-range columns are clamped", {-3, 99, 1}, "0000004444"},
        {"weight below 1e-6", {0, -1, 9e-7f}, "----------"},
        {"NaN weight", {0, -1, NaN}, "----------"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        p.rowInfoFunction = [ri = c.ri](int) { return ri; };
        EXPECT_EQ(sources(smear(row)), c.drawn);
    }
    // Without a row-information function every row is smeared in full.
    p.rowInfoFunction = nullptr;
    EXPECT_EQ(sources(smear(row)), "0000004444");
}

// Where the smear works in a 10 x 8 world: from the first to the last
// weighted row, and the span columns of the weighted rows that have one.
TEST(VorlaSmearedArea, WeightedRowsAndTheirSpans) {
    using Filter::RowInfoFunction;
    using Rect = Lumora::Rect<int>;
    // rows and read are rectangles written left, top, right, bottom with right and bottom
    // exclusive, as the cases show: weighted rows 2 to 4 give top 2 and bottom 5.
    struct Case {
        char const* what;
        RowInfoFunction rowInfo;
        Rect rows;
        Rect read;
    };
    // Rows in [top, bottom) get inside; every other row gets weight 0.
    auto band = [](int top, int bottom, RowInfo inside) -> RowInfoFunction {
        return [=](int y) { return y >= top && y < bottom ? inside : RowInfo{0, -1, 0.0f}; };
    };
    // rows always spans the full width, from the first weighted row to the last. read covers only
    // the non-empty spans of weighted rows, so rows without a span leave it empty.
    Case const cases[] = {
        {"every row",
         [](int) {
             return RowInfo{0, -1, 1.0f};
         },
         {0, 0, 10, 8},
         {0, 0, 10, 8}},
        {"no function: every row", nullptr, {0, 0, 10, 8}, {0, 0, 10, 8}},
        {"a band from a column on", band(2, 5, {4, -1, 0.5f}), {0, 2, 10, 5}, {4, 2, 10, 5}},
        {"spans clamped to the row", band(1, 3, {-4, 30, 1.0f}), {0, 1, 10, 3}, {0, 1, 10, 3}},
        {"below 1e-6 and NaN weigh nothing",
         [](int y) {
             return RowInfo{0, -1, y == 3 ? 1.0f : y == 4 ? 9e-7f : NaN};
         },
         {0, 3, 10, 4},
         {0, 3, 10, 4}},
        {"an empty span is smeared but not read",
         [](int y) {
             return y == 1 ? RowInfo{6, 6, 1.0f} : y == 6 ? RowInfo{2, 5, 1.0f} : RowInfo{0, -1, 0.0f};
         },
         {0, 1, 10, 7},
         {2, 6, 5, 7}},
        {"the widest of the spans",
         [](int y) {
             return RowInfo{y, y + 2, y >= 2 && y <= 4 ? 1.0f : 0.0f};
         },
         {0, 2, 10, 5},
         {2, 2, 6, 5}},
        {"no weighted row", band(0, 0, {}), {}, {}},
        {"weighted rows without a span", band(0, 8, {7, 3, 1.0f}), {0, 0, 10, 8}, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // World of 10 columns by 8 rows.
        Filter::SmearedArea const area = Filter::smearedArea(c.rowInfo, 10, 8);
        EXPECT_EQ(area.rows, c.rows);
        EXPECT_EQ(area.read, c.read);
    }
}

// Types 0, 8 and -1 report no error and leave both rows' 16-bit pixels exactly as written.
TEST_F(VorlaFilterTest, UnknownTypeLeavesTheWorldAsItWas) {
    auto const row = taggedRow(6, {{1, .5f}});
    for (int type : {0, 8, -1}) {
        p.type = type;
        World w = makeWorld<PF_Pixel16>({row, row});
        ASSERT_EQ(run<PF_Pixel16>(w), PF_Err_NONE);
        for (int y = 0; y < 2; ++y) {
            auto const got = rowOf<PF_Pixel16>(w, y);
            for (int x = 0; x < 6; ++x)
                EXPECT_TRUE(samePixel(got[x], Lumora::toPixel<PF_Pixel16>(row[x]))) << type;
        }
    }
}

// Length 0, so each pixel either keeps itself or is cleared.
TEST_F(VorlaFilterTest, FullScaleReadsAsOne) {
    // Alpha channel at threshold 1: only full-scale alpha passes.
    p.channel = CHANNEL_ALPHA;
    p.threshold = 1.0f;
    p.amount = 0;
    {
        // PF_Pixel fields are alpha, red, green, blue; alpha 255 passes threshold 1 and 254 does
        // not.
        World w(host, 2, 1, PF_PixelFormat_ARGB32);
        *w.pixel<PF_Pixel>(0, 0) = {255, 10, 20, 30};
        *w.pixel<PF_Pixel>(1, 0) = {254, 10, 20, 30};
        ASSERT_EQ(run<PF_Pixel>(w), PF_Err_NONE);
        EXPECT_TRUE(samePixel(*w.pixel<PF_Pixel>(0, 0), PF_Pixel{255, 10, 20, 30}));
        EXPECT_TRUE(samePixel(*w.pixel<PF_Pixel>(1, 0), PF_Pixel{0, 0, 0, 0}));
    }
    {
        // In 16-bit the full-scale alpha is 32768, so 32767 falls short of 1 and its pixel is
        // cleared.
        World w(host, 2, 1, PF_PixelFormat_ARGB64);
        *w.pixel<PF_Pixel16>(0, 0) = {32768, 100, 200, 300};
        *w.pixel<PF_Pixel16>(1, 0) = {32767, 100, 200, 300};
        ASSERT_EQ(run<PF_Pixel16>(w), PF_Err_NONE);
        EXPECT_TRUE(samePixel(*w.pixel<PF_Pixel16>(0, 0), PF_Pixel16{32768, 100, 200, 300}));
        EXPECT_TRUE(samePixel(*w.pixel<PF_Pixel16>(1, 0), PF_Pixel16{0, 0, 0, 0}));
    }
    {
        // Float colours above 1 are kept.
        p.channel = CHANNEL_RED;
        p.threshold = 0.5f;
        World w(host, 1, 1, PF_PixelFormat_ARGB128);
        *w.pixel<PF_PixelFloat>(0, 0) = {1, 3, 2, -1};
        ASSERT_EQ(run<PF_PixelFloat>(w), PF_Err_NONE);
        EXPECT_TRUE(samePixel(*w.pixel<PF_PixelFloat>(0, 0), PF_PixelFloat{1, 3, 2, -1}));
    }
}

// Each type runs once as a single band. Then 2, 3, 5, 11 and 15 bands (more bands than rows) and 1
// or 4 threads must give the same pixels bit for bit.
TEST_F(VorlaFilterTest, BandsAndThreadsGiveTheSameWorld) {
    constexpr int W = 17;
    constexpr int H = 11;
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<std::vector<Color<float>>> rows(H);
    for (auto& row : rows) {
        for (int x = 0; x < W; ++x) row.push_back({u(rng), u(rng), u(rng), u(rng)});
    }
    // Spans start at 0, 1 or 2, alternate between open and ending at 14, and row 4 has zero
    // weight.
    p.rowInfoFunction = [](int y) { return RowInfo{y % 3, y % 2 ? -1 : 14, y == 4 ? 0.0f : 0.75f}; };
    p.amount = 4;
    p.threshold = 0.4f;
    p.channel = CHANNEL_LUMINANCE;
    p.colorMode = COLOR_MODE_FILL_3;
    p.blendWithOriginal = 0.4f;
    p.startColor = {1, 1, 0, 0};
    p.midColor = {1, 0, 1, 0};
    p.endColor = {0.2f, 0, 0, 1};

    // The argument only carries the pixel type, so the same checks run at all three depths.
    auto check = [&](auto pixel) {
        using Pixel = decltype(pixel);
        for (int type = 1; type <= 7; ++type) {
            p.type = type;
            World whole = makeWorld<Pixel>(rows);
            ASSERT_EQ(run<Pixel>(whole, 1), PF_Err_NONE);
            auto const same = [&](World& other, char const* how, int n) {
                for (int y = 0; y < H; ++y) {
                    auto const a = rowOf<Pixel>(whole, y);
                    auto const b = rowOf<Pixel>(other, y);
                    for (int x = 0; x < W; ++x) {
                        ASSERT_TRUE(samePixel(a[x], b[x]))
                            << how << " " << n << " type " << type << " at " << x << "," << y;
                    }
                }
            };
            // Each banded or threaded world starts from the same rows as whole.
            for (int bands : {2, 3, 5, H, H + 4}) {
                World banded = makeWorld<Pixel>(rows);
                ASSERT_EQ(run<Pixel>(banded, bands), PF_Err_NONE);
                same(banded, "bands", bands);
            }
            for (int threads : {1, 4}) {
                World threaded = makeWorld<Pixel>(rows);
                ASSERT_EQ(iterate<Pixel>(threaded, threads), PF_Err_NONE);
                same(threaded, "threads", threads);
            }
        }
    };
    check(PF_Pixel{});
    check(PF_Pixel16{});
    check(PF_PixelFloat{});
}

// ---- abort and failures ----------------------------------------------------------

TEST_F(VorlaFilterTest, AbortEndsBandZeroAfterItsRow) {
    // Six columns, with a sample at column 0 and length 5, so a smeared row draws column 0's
    // colour everywhere; five such rows.
    auto const row = taggedRow(6, {{0, .5f}});
    std::vector<std::vector<Color<float>>> const rows(5, row);
    auto check = [&](auto pixel) {
        using Pixel = decltype(pixel);
        // The lambda runs once per depth, so faults from the previous depth are cleared before the
        // abort is armed again.
        host.probes().faults().clear();
        // As the expectations show, the cancel comes after the second row is finished; later rows
        // keep their input.
        host.probes().faults().fail("abort", 2, PF_Interrupt_CANCEL);
        World w = makeWorld<Pixel>(rows);
        EXPECT_EQ(run<Pixel>(w), PF_Interrupt_CANCEL);
        for (int y = 0; y < 5; ++y) {
            auto const got = rowOf<Pixel>(w, y);
            for (int x = 0; x < 6; ++x) {
                // Rows 0 and 1 are smeared; the rest keep their input.
                Pixel const want = Lumora::toPixel<Pixel>(y < 2 ? row[0] : row[x]);
                EXPECT_TRUE(samePixel(got[x], want)) << x << "," << y;
            }
        }
    };
    check(PF_Pixel{});
    check(PF_Pixel16{});
    check(PF_PixelFloat{});
}

// Six weighted-or-not rows of four columns: rows 0, 2, 3 and 5 are polled, and rows 1 and 4 are
// not.
TEST_F(VorlaFilterTest, OnlyBandZeroPollsAndOnlyForWeightedRows) {
    std::vector<std::vector<Color<float>>> const rows(6, taggedRow(4, {{0, .5f}}));
    // Rows 1 and 4 have no weight; row 2 has an empty span (still polled).
    p.rowInfoFunction = [](int y) {
        if (y == 1 || y == 4) return RowInfo{0, -1, 0};
        // Start 3 after end 1 is an empty span, yet the row has weight, so it still counts as a
        // poll.
        if (y == 2) return RowInfo{3, 1, 1};
        return RowInfo{0, -1, 1};
    };
    World w = makeWorld<PF_Pixel>(rows);
    long const before = host.probes().abortPolls();
    ASSERT_EQ(run<PF_Pixel>(w, 1), PF_Err_NONE);
    EXPECT_EQ(host.probes().abortPolls() - before, 4);

    // Two bands: rows 0-2 in band 0 (2 polled), rows 3-5 in band 1 (none).
    World w2 = makeWorld<PF_Pixel>(rows);
    long const before2 = host.probes().abortPolls();
    ASSERT_EQ(run<PF_Pixel>(w2, 2), PF_Err_NONE);
    // Only band 0 polls, and it holds rows 0 to 2, of which rows 0 and 2 are weighted.
    EXPECT_EQ(host.probes().abortPolls() - before2, 2);
}

TEST_F(VorlaFilterTest, AbortInBandZeroLeavesOtherBandsDone) {
    std::vector<std::vector<Color<float>>> const rows(4, taggedRow(4, {{0, .5f}}));
    // Armed to cancel after one finished row, with two bands of two rows each on one filter
    // object.
    host.probes().faults().fail("abort", 1, PF_Interrupt_CANCEL);
    World w = makeWorld<PF_Pixel>(rows);
    Vorla filter(&in_data, suites(), Lumora::BPC_8, w.get(), nullptr, &p);
    EXPECT_EQ(filter.filter(0, 2), PF_Interrupt_CANCEL);
    // Band 1 still runs and finishes after band 0 was cancelled.
    EXPECT_EQ(filter.filter(1, 2), PF_Err_NONE);
    PF_Pixel const smeared = Lumora::toPixel<PF_Pixel>(tag(0, .5f));
    PF_Pixel const input = Lumora::toPixel<PF_Pixel>(tag(3, 0));
    EXPECT_TRUE(samePixel(*w.pixel<PF_Pixel>(3, 0), smeared));
    EXPECT_TRUE(samePixel(*w.pixel<PF_Pixel>(3, 1), input));  // band 0 stopped before row 1
    EXPECT_TRUE(samePixel(*w.pixel<PF_Pixel>(3, 2), smeared));
    EXPECT_TRUE(samePixel(*w.pixel<PF_Pixel>(3, 3), smeared));
}

TEST_F(VorlaFilterTest, NoExceptionLeavesTheBand) {
    std::vector<std::vector<Color<float>>> const rows(2, taggedRow(4, {{0, .5f}}));
    // The row-information function throws for every row; the band reports out of memory instead of
    // letting the exception out.
    p.rowInfoFunction = [](int) -> RowInfo { throw std::bad_alloc(); };
    World w = makeWorld<PF_Pixel>(rows);
    EXPECT_EQ(run<PF_Pixel>(w), PF_Err_OUT_OF_MEMORY);
}

// A band's scratch rows are blocks of the host's memory, given back when
// the band ends: one that does not fit ends the band with
// PF_Err_OUT_OF_MEMORY before it changes a pixel.
TEST_F(VorlaFilterTest, TheScratchRowsAreTheHostsMemory) {
    // Two rows of 1000 float pixels; the untouched copy is kept for a byte comparison.
    std::vector<std::vector<Color<float>>> const rows(2, taggedRow(1000, {{0, .5f}}));
    World w = makeWorld<PF_PixelFloat>(rows);
    World original = makeWorld<PF_PixelFloat>(rows);
    long const handles = host.probes().liveHandles();
    // A memory figure 100 bytes past peakWorldBytes, which the expected out-of-memory result shows
    // leaves no room for the scratch rows.
    host.setMemoryFigure(host.probes().peakWorldBytes() + 100);
    EXPECT_EQ(run<PF_PixelFloat>(w), PF_Err_OUT_OF_MEMORY);
    for (A_long y = 0; y < 2; ++y)
        EXPECT_EQ(std::memcmp(w.pixel<PF_PixelFloat>(0, y), original.pixel<PF_PixelFloat>(0, y),
                              1000 * sizeof(PF_PixelFloat)),
                  0);
    // The live handle count matches its earlier value after the failed band and again after the
    // successful run.
    EXPECT_EQ(host.probes().liveHandles(), handles);
    host.setMemoryFigure(std::nullopt);
    EXPECT_EQ(run<PF_PixelFloat>(w), PF_Err_NONE);
    EXPECT_EQ(host.probes().liveHandles(), handles);
}

TEST_F(VorlaFilterTest, NegativeAmountSmearsNothingBeyondTheSample) {
    // Length clamps to 0, so samples 1 and 2 each draw only themselves.
    p.amount = -7;
    EXPECT_EQ(sources(smear(taggedRow(6, {{1, .5f}, {2, .5f}}))), "-12---");
    // A null world is enough to read the derived length.
    Vorla filter(&in_data, suites(), Lumora::BPC_FLOAT, nullptr, nullptr, &p);
    EXPECT_EQ(filter.length, 0);
    p.infinite = true;
    EXPECT_EQ(Vorla(&in_data, suites(), Lumora::BPC_FLOAT, nullptr, nullptr, &p).length, 1000000);
}

TEST_F(VorlaFilterTest, ConstructorCopiesTheBlock) {
    p.overThreshold = true;
    p.threshold = 0.25f;
    p.startColor.alpha = 0.8f;
    p.endColor.alpha = 0.2f;
    p.amount = 12;
    // Built with a null world, only to read the values copied from the block.
    Vorla filter(&in_data, suites(), Lumora::BPC_8, nullptr, nullptr, &p);
    EXPECT_EQ(filter.splitByColumns, 0);
    EXPECT_TRUE(filter.overThreshold);
    EXPECT_EQ(filter.length, 12);
    EXPECT_EQ(filter.threshold, 0.25f);
    EXPECT_EQ(filter.startOpacity, 0.8f);
    EXPECT_EQ(filter.endOpacity, 0.2f);
    // opacityDelta is end minus start: 0.2 - 0.8 = -0.6.
    EXPECT_FLOAT_EQ(filter.opacityDelta, -0.6f);
    // With the red channel, the copied measure returns the red of {alpha 1, red 0.5, 0, 0}.
    EXPECT_FLOAT_EQ(filter.channelFunction({1, 0.5f, 0, 0}), 0.5f);
    // No world: nothing to do.
    EXPECT_EQ(filter.filter(0, 1), PF_Err_NONE);
}

}  // namespace
