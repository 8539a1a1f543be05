/*
 * Tests how a filter cuts its world into bands for the host's iterate callback and how that
 * callback reaches it. RecordingFilter logs each per-depth routine call with its band and first
 * flag. Tests then drive filter(i, n) to check band geometry, depth dispatch, which world sets the
 * size, argument checks, and AreaBands' restriction to a sub-rectangle. ScriptedFilter returns or
 * throws on demand, so iterate_generic_func can be checked for how answers and exceptions become
 * host error codes.
 */
#include "lumora/filter/area_bands.h"
#include "lumora/filter/filter.h"
#include "lumora/utility/iterate_generic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

using namespace Lumora;
using Lumora::Filter::bandOf;

namespace {

struct Params {};

// One logged routine call: the depth the routine is named for (8, 16 or 32), the band as {left,
// top, right, bottom}, and the first flag.
struct Call {
    int depth;
    Rect<int> band;
    bool first;
};

// Records which pixel routine ran on which band.
class RecordingFilter : public Filter::Filter<Params> {
public:
    // Both leading base arguments are null; the tests vary only the depth and the input and output
    // worlds.
    RecordingFilter(Bpc depth, PF_LayerDef* in, PF_LayerDef* out)
        : Filter::Filter<Params>(nullptr, nullptr, depth, in, out, &params_) {}

    int filter8(Rect<int> const& band, bool first) override { return record(8, band, first); }
    int filter16(Rect<int> const& band, bool first) override { return record(16, band, first); }
    int filter32(Rect<int> const& band, bool first) override { return record(32, band, first); }

    std::vector<Call> calls;
    int answer = PF_Err_NONE;

private:
    // Every routine logs its call and returns answer, so dispatch and error passing can be checked
    // together.
    int record(int depth, Rect<int> const& band, bool first) {
        calls.push_back({depth, band, first});
        return answer;
    }
    Params params_;
};

// A zeroed layer with only its size set, enough for the band arithmetic these tests exercise.
PF_LayerDef worldOf(int width, int height) {
    PF_LayerDef w{};
    w.width = width;
    w.height = height;
    return w;
}

// Five rows in four bands have sizes 1, 1, 1 and 2, so the extra row falls into the last band, and
// every band spans the full width of 3.
TEST(Filter, FiveRowsInFourBands) {
    PF_LayerDef out = worldOf(3, 5);
    RecordingFilter f(BPC_8, nullptr, &out);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.filter(i, 4), PF_Err_NONE);
    ASSERT_EQ(f.calls.size(), 4u);
    int const tops[] = {0, 1, 2, 3};
    int const bottoms[] = {1, 2, 3, 5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f.calls[i].band, (Rect<int>{0, tops[i], 3, bottoms[i]})) << "band " << i;
    }
}

// Bands tile the world exactly, are ordered, and differ in size by at most one.
TEST(Filter, BandsTileTheWorld) {
    // Sizes include 0, and counts include more bands than rows (2000 over 1080), so empty bands
    // and empty worlds are covered.
    int const sizes[] = {0, 1, 7, 1080};
    int const counts[] = {1, 3, 8, 2000};
    for (bool byColumns : {false, true}) {
        for (int w : sizes) {
            for (int h : sizes) {
                for (int n : counts) {
                    SCOPED_TRACE(testing::Message()
                                 << w << "x" << h << " n=" << n << " columns=" << byColumns);
                    int const along = byColumns ? w : h;
                    int next = 0, smallest = along, largest = 0;
                    for (int i = 0; i < n; ++i) {
                        Rect<int> const b = bandOf(i, n, w, h, byColumns);
                        int const start = byColumns ? b.left : b.top;
                        int const end = byColumns ? b.right : b.bottom;
                        // Each band must start where the last ended, never run backwards, and span
                        // the other axis fully.
                        ASSERT_EQ(start, next);
                        ASSERT_LE(start, end);
                        if (byColumns) {
                            ASSERT_EQ(b.top, 0);
                            ASSERT_EQ(b.bottom, h);
                        } else {
                            ASSERT_EQ(b.left, 0);
                            ASSERT_EQ(b.right, w);
                        }
                        smallest = std::min(smallest, end - start);
                        largest = std::max(largest, end - start);
                        next = end;
                    }
                    // The bands together must reach the far edge, with sizes differing by at most
                    // one.
                    EXPECT_EQ(next, along);
                    EXPECT_LE(largest - smallest, 1);
                    // With more bands than rows, the average size is below 1, so a size spread of
                    // at most one forces some bands to be empty.
                    if (n > along) {
                        EXPECT_EQ(smallest, 0);  // more bands than rows: some are empty
                    }
                }
            }
        }
    }
}

// A filter run over part of its world: the area's rows in bands as the world
// would be cut, the area's columns wide, the depth's routine, band 0 first;
// an empty area calls nothing.
TEST(AreaBands, TheAreaInBandsOfRows) {
    struct Case {
        Bpc depth;
        Rect<int> area;
        int n;
        std::vector<Rect<int>> bands;
        int routine;
    };
    // Area rows 3..8 in two bands split 2 then 3. An area one row high in three bands gives two
    // empty bands then the row. A zero-width area calls nothing.
    Case const cases[] = {
        {BPC_8, {2, 3, 7, 8}, 2, {{2, 3, 7, 5}, {2, 5, 7, 8}}, 8},
        {BPC_16, {0, 0, 9, 6}, 3, {{0, 0, 9, 2}, {0, 2, 9, 4}, {0, 4, 9, 6}}, 16},
        {BPC_FLOAT, {4, 5, 5, 6}, 3, {{4, 5, 5, 5}, {4, 5, 5, 5}, {4, 5, 5, 6}}, 32},
        {BPC_8, {3, 4, 3, 9}, 2, {}, 0},
    };
    for (Case const& c : cases) {
        PF_LayerDef out = worldOf(9, 9);
        RecordingFilter f(c.depth, nullptr, &out);
        Filter::AreaBands<Params> bands(f, c.area);
        for (int i = 0; i < c.n; ++i) EXPECT_EQ(bands.filter(i, c.n), PF_Err_NONE);
        ASSERT_EQ(f.calls.size(), c.bands.size());
        for (std::size_t i = 0; i < f.calls.size(); ++i) {
            EXPECT_EQ(f.calls[i].band, c.bands[i]) << "band " << i;
            EXPECT_EQ(f.calls[i].depth, c.routine);
            EXPECT_EQ(f.calls[i].first, i == 0);
        }
        // Band indices outside 0..n-1 are refused with PF_Err_BAD_CALLBACK_PARAM, as filter
        // refuses them.
        EXPECT_EQ(bands.filter(c.n, c.n), PF_Err_BAD_CALLBACK_PARAM);
        EXPECT_EQ(bands.filter(-1, c.n), PF_Err_BAD_CALLBACK_PARAM);
    }
}

TEST(Filter, SplitByColumnsGivesFullHeightColumnBands) {
    PF_LayerDef out = worldOf(10, 4);
    RecordingFilter f(BPC_16, nullptr, &out);
    // Ten columns in three bands give widths 3, 3 and 4, each the full height of 4.
    f.splitByColumns = 1;
    for (int i = 0; i < 3; ++i) f.filter(i, 3);
    ASSERT_EQ(f.calls.size(), 3u);
    EXPECT_EQ(f.calls[0].band, (Rect<int>{0, 0, 3, 4}));
    EXPECT_EQ(f.calls[1].band, (Rect<int>{3, 0, 6, 4}));
    EXPECT_EQ(f.calls[2].band, (Rect<int>{6, 0, 10, 4}));
}

TEST(Filter, DispatchByBitDepth) {
    PF_LayerDef out = worldOf(2, 2);
    struct Case {
        int bpc;
        int depth;  // 0: no routine
    };
    // Bpc values 0, 1 and 2 select the 8, 16 and 32 routines. Any other value runs nothing and
    // returns PF_Err_NONE.
    Case const cases[] = {{0, 8}, {1, 16}, {2, 32}, {3, 0}, {-1, 0}};
    for (auto const& c : cases) {
        RecordingFilter f(static_cast<Bpc>(c.bpc), nullptr, &out);
        f.answer = 1234;
        int const err = f.filter(0, 1);
        if (c.depth == 0) {
            EXPECT_EQ(err, PF_Err_NONE) << "bpc " << c.bpc;
            EXPECT_TRUE(f.calls.empty());
        } else {
            EXPECT_EQ(err, 1234) << "bpc " << c.bpc;  // the routine's answer is passed on
            ASSERT_EQ(f.calls.size(), 1u);
            EXPECT_EQ(f.calls[0].depth, c.depth);
        }
    }
}

TEST(Filter, OnlyBandZeroIsFirst) {
    PF_LayerDef out = worldOf(4, 100);
    RecordingFilter f(BPC_FLOAT, nullptr, &out);
    // Bands are run in reverse, yet first must follow band index 0, which is the band with top 0,
    // not call order.
    for (int i = 7; i >= 0; --i) f.filter(i, 8);
    ASSERT_EQ(f.calls.size(), 8u);
    for (auto const& c : f.calls) EXPECT_EQ(c.first, c.band.top == 0);
}

TEST(Filter, WorldChoice) {
    PF_LayerDef in = worldOf(6, 9);
    PF_LayerDef out = worldOf(2, 3);
    {
        // With both worlds given, the output's 2x3 size sets the band.
        RecordingFilter f(BPC_8, &in, &out);  // the output wins
        f.filter(0, 1);
        EXPECT_EQ(f.calls.at(0).band, (Rect<int>{0, 0, 2, 3}));
    }
    {
        RecordingFilter f(BPC_8, &in, nullptr);  // no output: the input's size
        f.filter(0, 1);
        EXPECT_EQ(f.calls.at(0).band, (Rect<int>{0, 0, 6, 9}));
    }
    {
        // With no world at all, filter runs no routine and reports success.
        RecordingFilter f(BPC_8, nullptr, nullptr);  // no world at all
        EXPECT_EQ(f.filter(0, 1), PF_Err_NONE);
        EXPECT_TRUE(f.calls.empty());
    }
}

TEST(Filter, IterationOutsideTheCountIsRefused) {
    PF_LayerDef out = worldOf(4, 4);
    RecordingFilter f(BPC_8, nullptr, &out);
    // n must be positive and i must be in 0..n-1, and each refusal runs no routine.
    EXPECT_EQ(f.filter(0, 0), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(f.filter(0, -1), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(f.filter(-1, 4), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(f.filter(4, 4), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(f.calls.empty());
}

TEST(Filter, LargeCountsDoNotOverflow) {
    // i * H exceeds 32 bits here.
    Rect<int> const b = bandOf(999'999, 1'000'000, 8, 32768, false);
    EXPECT_EQ(b, (Rect<int>{0, 32767, 8, 32768}));
}

// A filter that answers what the test tells it, or throws.
class ScriptedFilter : public Filter::FilterBase {
public:
    // Modes 1 to 4 throw std::bad_alloc, std::runtime_error, an int and a double; any other mode
    // returns answer.
    int filter(int i, int n) override {
        seen.push_back({i, n});
        switch (mode) {
            case 1: throw std::bad_alloc();
            case 2: throw std::runtime_error("boom");
            case 3: throw 517;
            case 4: throw 3.5;
            default: return answer;
        }
    }
    std::vector<std::pair<int, int>> seen;
    int answer = 0;
    int mode = 0;
};

TEST(IterateGeneric, ForwardsIterationAndAnswer) {
    ScriptedFilter f;
    f.answer = 42;
    // The refcon carries a null first member and the filter that iterate_generic_func calls.
    IterateRefcon<ScriptedFilter> refcon{nullptr, &f};
    PF_IterateGenericFunc const fn = iterate_generic_func<ScriptedFilter>;
    // The thread index 7 is dropped, so filter receives (2, 5).
    EXPECT_EQ(fn(&refcon, 7, 2, 5), 42);
    EXPECT_EQ(fn(&refcon, 0, 4, 5), 42);
    ASSERT_EQ(f.seen.size(), 2u);
    EXPECT_EQ(f.seen[0], (std::pair<int, int>{2, 5}));  // the thread index is not passed on
    EXPECT_EQ(f.seen[1], (std::pair<int, int>{4, 5}));
}

TEST(IterateGeneric, ExceptionsBecomeHostErrors) {
    struct Case {
        int mode;
        PF_Err expected;
    };
    // bad_alloc becomes out of memory, and a thrown int is returned as the error code. A standard
    // exception or a thrown double becomes PF_Err_INTERNAL_STRUCT_DAMAGED.
    Case const cases[] = {
        {1, PF_Err_OUT_OF_MEMORY},
        {2, PF_Err_INTERNAL_STRUCT_DAMAGED},
        {3, 517},
        {4, PF_Err_INTERNAL_STRUCT_DAMAGED},
    };
    for (auto const& c : cases) {
        ScriptedFilter f;
        f.mode = c.mode;
        IterateRefcon<ScriptedFilter> refcon{nullptr, &f};
        EXPECT_EQ(iterate_generic_func<ScriptedFilter>(&refcon, 0, 0, 1), c.expected) << "mode " << c.mode;
    }
}

TEST(IterateGeneric, ThroughTheBandFilter) {
    PF_LayerDef out = worldOf(5, 10);
    RecordingFilter f(BPC_16, nullptr, &out);
    f.answer = PF_Interrupt_CANCEL;
    IterateRefcon<RecordingFilter> refcon{nullptr, &f};
    // Band 1 of 2 over ten rows is rows 5..10, which is not first, and the routine's cancel answer
    // is returned unchanged.
    EXPECT_EQ(iterate_generic_func<RecordingFilter>(&refcon, 3, 1, 2), PF_Interrupt_CANCEL);
    ASSERT_EQ(f.calls.size(), 1u);
    EXPECT_EQ(f.calls[0].band, (Rect<int>{0, 5, 5, 10}));
    EXPECT_FALSE(f.calls[0].first);
}

TEST(IterateGeneric, MissingFilterIsRefused) {
    // Both a refcon without a filter and a null refcon are refused before any call.
    IterateRefcon<ScriptedFilter> refcon{};
    EXPECT_EQ(iterate_generic_func<ScriptedFilter>(&refcon, 0, 0, 1), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(iterate_generic_func<ScriptedFilter>(nullptr, 0, 0, 1), PF_Err_BAD_CALLBACK_PARAM);
}

}  // namespace
