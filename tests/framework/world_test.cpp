// Worlds made, checked out and released through our host.
#include "lumora/world/world.h"

#include "lumora/filter/filter.h"
#include "lumora/utility/iterate_generic.h"

#include "lumora_host/host.h"
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "support/host_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

using namespace Lumora;

namespace {

// Fixture for every test below: each test gets fresh in data and a cleared host log, and `in` and
// `out_data` are the data handed to every world call, so a test that wants clean messages or flags
// resets `out_data` itself.
class HostWorlds : public lumora::test::HostTest {
protected:
    // Clearing the log here means each call count in a test only sees that test's own calls, not
    // those made while the host was being set up.
    void SetUp() override {
        in = inData({40, 30});
        host.probes().log().clear();
    }

    // Starts from an empty pointer, so after a failed createWorld the result is null rather than a
    // stale world; the error is written only when the caller passes somewhere to put it.
    std::shared_ptr<World> make(Bpc bpc, int w, int h, bool clear, PF_Err* err = nullptr) {
        std::shared_ptr<World> out;
        PF_Err const e = createWorld(&in, &out_data, suites(), bpc, w, h, clear, out);
        if (err) *err = e;
        return out;
    }

    // Asks the host which pixel format it recorded for this world's pointer; a world the host does
    // not know yields PF_PixelFormat_INVALID, so a bad world shows up as a failed comparison
    // rather than a null dereference.
    PF_PixelFormat formatOf(std::shared_ptr<World> const& w) {
        auto const* rec = host.probes().worldRecord(w->world);
        return rec ? rec->format : PF_PixelFormat_INVALID;
    }

    PF_InData in{};
    PF_OutData out_data{};
};

// Rows are stepped by rowbytes because a row may be padded; only the pixel bytes of each row are
// read, so for a 7-wide world with 4-byte pixels that is 28 bytes per row, and any padding is
// never checked.
bool allBytesZero(PF_EffectWorld const* w, std::size_t pixelBytes) {
    for (A_long y = 0; y < w->height; ++y) {
        auto const* row = reinterpret_cast<unsigned char const*>(w->data) + y * w->rowbytes;
        for (std::size_t i = 0; i < pixelBytes * static_cast<std::size_t>(w->width); ++i) {
            if (row[i] != 0) return false;
        }
    }
    return true;
}

TEST_F(HostWorlds, CreateWorldAtEveryDepth) {
    struct Case {
        Bpc bpc;
        bool clear;
        PF_PixelFormat format;
        char const* newCall;
        long long flags;  // v1 flags; v2 records the clear flag
        char const* disposeCall;
    };
    // In the expected flags, clearing adds 1 and the 16-bit depth adds 2, so a cleared 16-bit
    // world expects 3; float worlds go through the v2 call, which records only the clear flag.
    Case const cases[] = {
        {BPC_8, true, PF_PixelFormat_ARGB32, "new_world", 1, "dispose_world"},
        {BPC_8, false, PF_PixelFormat_ARGB32, "new_world", 0, "dispose_world"},
        {BPC_16, true, PF_PixelFormat_ARGB64, "new_world", 3, "dispose_world"},
        {BPC_16, false, PF_PixelFormat_ARGB64, "new_world", 2, "dispose_world"},
        {BPC_FLOAT, true, PF_PixelFormat_ARGB128, "PF_NewWorld", 1, "PF_DisposeWorld"},
        {BPC_FLOAT, false, PF_PixelFormat_ARGB128, "PF_NewWorld", 0, "PF_DisposeWorld"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "bpc " << c.bpc << " clear " << c.clear);
        // Cleared per case so that find_if finds this case's creation call and the dispose count
        // below is exactly one.
        host.probes().log().clear();
        // Seeded with -1 so that an error value createWorld never writes cannot pass as
        // PF_Err_NONE.
        PF_Err err = -1;
        std::shared_ptr<World> w = make(c.bpc, 7, 5, c.clear, &err);
        ASSERT_EQ(err, PF_Err_NONE);
        ASSERT_TRUE(w && w->world && w->world->data);
        EXPECT_EQ(w->world->width, 7);
        EXPECT_EQ(w->world->height, 5);
        EXPECT_EQ(formatOf(w), c.format);
        // A reference dynamic_cast throws if createWorld returned some other kind of World, which
        // fails the case.
        EXPECT_EQ(dynamic_cast<NewWorld&>(*w).bpc, c.bpc);
        if (c.clear) {
            EXPECT_TRUE(allBytesZero(w->world, lumora::host::pixelSize(c.format)));
        }
        // The log is copied, and the first call with this case's name is checked; at(2) is its
        // third argument and throws if the call logged fewer.
        auto const calls = host.probes().log().calls();
        auto it =
            std::find_if(calls.begin(), calls.end(), [&](auto const& k) { return k.name == c.newCall; });
        ASSERT_NE(it, calls.end());
        EXPECT_EQ(it->args.at(2), c.flags);
        EXPECT_EQ(host.probes().liveWorlds(), 1);

        w.reset();  // the last owner gives the world back, through the suite that made it
        EXPECT_EQ(host.probes().liveWorlds(), 0);
        EXPECT_EQ(host.probes().log().count(c.disposeCall), 1u);
    }
}

// A second init on a world that already has pixels still reports success but changes nothing: same
// data, the first width and depth, and still a single live world.
TEST_F(HostWorlds, SecondInitKeepsTheFirstWorld) {
    NewWorld w(&in, &out_data, suites());
    ASSERT_EQ(w.init(BPC_8, 4, 4, true), PF_Err_NONE);
    PF_PixelPtr const data = w.world->data;
    EXPECT_EQ(w.init(BPC_FLOAT, 9, 9, false), PF_Err_NONE);
    EXPECT_EQ(w.world->data, data);
    EXPECT_EQ(w.world->width, 4);
    EXPECT_EQ(w.bpc, BPC_8);
    EXPECT_EQ(host.probes().liveWorlds(), 1);
}

// Every failure must leave the caller's pointer exactly as it was and no world alive on the host.
TEST_F(HostWorlds, CreateWorldFailuresLeaveTheCallersWorld) {
    std::shared_ptr<World> const before = std::make_shared<World>();
    struct Case {
        char const* what;
        Bpc bpc;
        PF_Err expected;
    };
    // An unknown depth and a missing float suite make no world: reporting
    // success would hand out a world without pixels.
    Case const cases[] = {
        {"unknown depth", static_cast<Bpc>(3), PF_Err_BAD_CALLBACK_PARAM},
        {"no world suite v2", BPC_FLOAT, PF_Err_BAD_CALLBACK_PARAM},
        {"host refuses", BPC_16, PF_Err_OUT_OF_MEMORY},
        {"host refuses float", BPC_FLOAT, 99},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        host.probes().faults().clear();
        // The case text picks which fault to set up, so each `what` must match these comparisons
        // exactly.
        if (std::string(c.what) == "no world suite v2")
            host.probes().hideSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
        if (std::string(c.what) == "host refuses")
            host.probes().faults().fail("new_world", 1, PF_Err_OUT_OF_MEMORY);
        if (std::string(c.what) == "host refuses float") host.probes().faults().fail("PF_NewWorld", 1, 99);
        // Both `out` and `out_data` are reset each pass, so one case's result or message cannot
        // satisfy the next.
        std::shared_ptr<World> out = before;
        out_data = PF_OutData{};
        EXPECT_EQ(createWorld(&in, &out_data, suites(), c.bpc, 3, 3, true, out), c.expected);
        EXPECT_EQ(out, before);
        EXPECT_EQ(host.probes().liveWorlds(), 0);
        // Restored every pass so that a hidden suite does not spill into the following cases.
        host.probes().restoreSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
    }
    // The suite helper tells the user about the missing suite.
    host.probes().hideSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
    out_data = PF_OutData{};
    std::shared_ptr<World> out;
    createWorld(&in, &out_data, suites(), BPC_FLOAT, 3, 3, true, out);
    EXPECT_STREQ(out_data.return_msg, "Couldn't load suite.");
    EXPECT_TRUE(out_data.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
    host.probes().restoreSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
}

// When suite v1 is missing, createWorld throws the suite handler's int error instead of returning
// a code, and `out` is never assigned.
TEST_F(HostWorlds, MissingWorldSuiteV1ThrowsTheSuiteError) {
    host.probes().hideSuite(kPFWorldSuite, kPFWorldSuiteVersion1);
    std::shared_ptr<World> out;
    try {
        createWorld(&in, &out_data, suites(), BPC_8, 3, 3, true, out);
        ADD_FAILURE() << "no throw";
    } catch (int e) {
        EXPECT_EQ(e, AEGP_SuiteHandler::MissingSuiteError);
    }
    EXPECT_EQ(out, nullptr);
}

TEST_F(HostWorlds, DisposalThatThrowsDoesNotEscapeTheDestructor) {
    for (Bpc bpc : {BPC_8, BPC_FLOAT}) {
        SCOPED_TRACE(bpc);
        std::shared_ptr<World> w = make(bpc, 2, 2, true);
        ASSERT_TRUE(w);
        // A copy of the effect world is taken before reset, because the World and its record are
        // gone afterwards and the copy is needed for the manual disposal below.
        PF_EffectWorld leaked = *w->world;
        host.probes().faults().throwBadAlloc(bpc == BPC_8 ? "dispose_world" : "PF_DisposeWorld", 1);
        // The throwing dispose must be swallowed inside the destructor; the world then stays alive
        // on the host.
        EXPECT_NO_THROW(w.reset());
        host.probes().faults().clear();
        // The host could not take the world back; hand it over here so the
        // balance checks hold.
        EXPECT_EQ(host.probes().liveWorlds(), 1);
        host.probes().disposeWorld(&leaked);
    }
}

TEST_F(HostWorlds, EmptyWorldIsGivenBack) {
    // The host makes a 0 x 0 world without pixels; it must still be disposed.
    PF_Err err = -1;
    std::shared_ptr<World> w = make(BPC_8, 0, 0, true, &err);
    ASSERT_EQ(err, PF_Err_NONE);
    EXPECT_EQ(w->world->data, nullptr);
    // A 0 x 0 world without pixels still counts as live until its owner lets it go.
    EXPECT_EQ(host.probes().liveWorlds(), 1);
    w.reset();
    EXPECT_EQ(host.probes().liveWorlds(), 0);
}

TEST_F(HostWorlds, GetBpc) {
    for (Bpc bpc : {BPC_8, BPC_16, BPC_FLOAT}) {
        std::shared_ptr<World> w = make(bpc, 2, 2, true);
        // Seven is none of the depths in the loop, so an untouched output is easy to spot.
        Bpc got = static_cast<Bpc>(7);
        EXPECT_EQ(getBpc(&in, &out_data, w->world, &got), PF_Err_NONE);
        EXPECT_EQ(got, bpc);
    }
    // A world the host does not know: its error, the caller's value kept.
    PF_LayerDef foreign{};
    Bpc got = static_cast<Bpc>(7);
    EXPECT_EQ(getBpc(&in, &out_data, &foreign, &got), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(got, 7);
    // No world suite v2: the acquisition error, the value kept.
    host.probes().hideSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
    std::shared_ptr<World> w = make(BPC_8, 2, 2, true);
    got = static_cast<Bpc>(7);
    EXPECT_EQ(getBpc(&in, &out_data, w->world, &got), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(got, 7);
    host.probes().restoreSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
    // A failed release is reported.
    host.probes().faults().fail("ReleaseSuite", 1, 1);
    // With a refused release the depth is still written (BPC_8), yet the call reports the release
    // error.
    w = make(BPC_8, 2, 2, true);
    EXPECT_EQ(getBpc(&in, &out_data, w->world, &got), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(got, BPC_8);
    host.probes().basicSuite()->ReleaseSuite(kPFWorldSuite, kPFWorldSuiteVersion2);  // the refused release
}

// Each source pixel holds its own x and y, so a clone with rows swapped or shifted fails the
// comparison.
TEST_F(HostWorlds, CloneWorld) {
    std::shared_ptr<World> src = make(BPC_8, 3, 2, false);
    for (A_long y = 0; y < 2; ++y) {
        auto* row =
            reinterpret_cast<PF_Pixel*>(reinterpret_cast<char*>(src->world->data) + y * src->world->rowbytes);
        for (A_long x = 0; x < 3; ++x) {
            row[x] = PF_Pixel{static_cast<A_u_char>(x), static_cast<A_u_char>(y), 7, 200};
        }
    }
    std::shared_ptr<World> dst;
    EXPECT_EQ(cloneWorld(&in, &out_data, suites(), BPC_8, src, dst), PF_Err_NONE);
    ASSERT_TRUE(dst && dst->world);
    EXPECT_NE(dst->world->data, src->world->data);
    ASSERT_EQ(dst->world->width, 3);
    ASSERT_EQ(dst->world->height, 2);
    for (A_long y = 0; y < 2; ++y) {
        // Only the 3 pixels of each row are compared, since the bytes past them up to rowbytes may
        // differ between the two worlds.
        EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(dst->world->data) + y * dst->world->rowbytes,
                              reinterpret_cast<char*>(src->world->data) + y * src->world->rowbytes,
                              3 * sizeof(PF_Pixel)),
                  0);
    }
    // Both the source and the clone are live, which shows the clone owns pixels of its own.
    EXPECT_EQ(host.probes().liveWorlds(), 2);
}

TEST_F(HostWorlds, CloneOfNothingMakesAnEmptyWorldAndAnswersTheCopy) {
    std::shared_ptr<World> const nothing = std::make_shared<World>();
    std::shared_ptr<World> dst;
    // A source without an effect world still gets a 0 x 0 destination; the error comes back
    // alongside it rather than in place of it.
    EXPECT_EQ(cloneWorld(&in, &out_data, suites(), BPC_8, nothing, dst), PF_Err_BAD_CALLBACK_PARAM);
    ASSERT_TRUE(dst && dst->world);
    EXPECT_EQ(dst->world->width, 0);
    EXPECT_EQ(dst->world->height, 0);

    std::shared_ptr<World> const empty = make(BPC_8, 0, 0, false);
    std::shared_ptr<World> dst2;
    EXPECT_EQ(cloneWorld(&in, &out_data, suites(), BPC_8, empty, dst2), PF_Err_NONE);
    ASSERT_TRUE(dst2);
    // The host's copy runs for both clones, including the one whose source had no world.
    EXPECT_EQ(host.probes().log().count("copy"), 2u);
}

TEST_F(HostWorlds, CloneFailures) {
    std::shared_ptr<World> src = make(BPC_8, 3, 2, true);
    std::shared_ptr<World> const before = std::make_shared<World>();
    std::shared_ptr<World> dst = before;
    host.probes().faults().fail("new_world", 1, PF_Err_OUT_OF_MEMORY);
    // When the world cannot be made, the copy is never attempted and `dst` keeps its old pointer.
    EXPECT_EQ(cloneWorld(&in, &out_data, suites(), BPC_8, src, dst), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(dst, before);
    EXPECT_EQ(host.probes().log().count("copy"), 0u);

    host.probes().faults().fail("copy", 1, 77);
    EXPECT_EQ(cloneWorld(&in, &out_data, suites(), BPC_8, src, dst), 77);
    // When the copy fails, `dst` already holds the new world, unlike the creation failure above.
    EXPECT_NE(dst, before);  // the world was made; the copy's answer is returned
}

TEST_F(HostWorlds, ParameterWorldOfALayerWithoutPixels) {
    std::shared_ptr<World> out;
    // Parameter index 0 at time 3 on a scale of 30; the layer has no pixels, yet a checkout is
    // made and counted.
    EXPECT_EQ(getParameterWorld(&in, suites(), 0, A_Time{3, 30}, out), PF_Err_NONE);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->world, nullptr);
    EXPECT_EQ(host.probes().liveParamCheckouts(), 1);
    auto const calls = host.probes().log().calls();
    ASSERT_EQ(host.probes().log().count("checkout_param"), 1u);
    auto it =
        std::find_if(calls.begin(), calls.end(), [](auto const& c) { return c.name == "checkout_param"; });
    EXPECT_EQ(it->args, (std::vector<long long>{0, 3, 1, 30}));  // index, time, the in data's step, scale
    // Releasing the last owner checks the parameter back in exactly once.
    out.reset();
    EXPECT_EQ(host.probes().liveParamCheckouts(), 0);
    EXPECT_EQ(host.probes().log().count("checkin_param"), 1u);
}

TEST_F(HostWorlds, FailedParameterCheckoutLeavesTheCallersWorld) {
    std::shared_ptr<World> const before = std::make_shared<World>();
    std::shared_ptr<World> out = before;
    host.probes().faults().fail("checkout_param", 1, PF_Err_INVALID_INDEX);
    // A refused checkout leaves the caller's pointer alone and has nothing to check back in.
    EXPECT_EQ(getParameterWorld(&in, suites(), 0, A_Time{0, 30}, out), PF_Err_INVALID_INDEX);
    EXPECT_EQ(out, before);
    EXPECT_EQ(host.probes().log().count("checkin_param"), 0u);
}

// The instance's smart-render callbacks; outside a smart render they refuse
// without writing the world.
TEST_F(HostWorlds, FailedCheckoutsWrapNoWorld) {
    // These callbacks come from an instance that is not in a smart render, so every checkout
    // through them is refused.
    PF_SmartRenderCallbacks cb = bareInstance().probes().smartRenderCallbacks();
    PF_SmartRenderInput input{};
    PF_SmartRenderExtra extra{&input, &cb};
    std::shared_ptr<World> held = make(BPC_8, 2, 2, true);

    std::shared_ptr<World> out = held;
    EXPECT_EQ(getInputWorld(&in, &extra, 0, out), PF_Err_BAD_CALLBACK_PARAM);
    ASSERT_TRUE(out);
    // Unlike createWorld's failures, these replace the caller's pointer with a fresh World that
    // holds no effect world.
    EXPECT_NE(out, held);
    EXPECT_EQ(out->world, nullptr);

    out = held;
    EXPECT_EQ(getOutputWorld(&in, &extra, out), PF_Err_BAD_CALLBACK_PARAM);
    ASSERT_TRUE(out);
    EXPECT_NE(out, held);
    EXPECT_EQ(out->world, nullptr);
}

TEST_F(HostWorlds, ExistingWorldIsWrappedNotOwned) {
    PF_LayerDef layer{};
    std::shared_ptr<World> out;
    // The World points at the caller's own layer, so the layer must outlive it; here `out` is
    // reset while `layer` is still in scope.
    EXPECT_EQ(setExistingWorld(&in, suites(), layer, out), PF_Err_NONE);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->world, &layer);
    out.reset();
    EXPECT_EQ(host.probes().log().count("dispose_world") + host.probes().log().count("PF_DisposeWorld"), 0u);
}

// A band filter that stamps every pixel of its band with the band number and
// counts the pixels it touched.
struct Stamp {
    // Returned by every band as its error, which lets one test check both success and a propagated
    // error code.
    int value;
};

// Only the output and parameters are given to the base; all three depth hooks share one routine,
// so the depth chosen does not change what is written.
class StampFilter : public Filter::Filter<Stamp> {
public:
    StampFilter(PF_LayerDef* out, Bpc depth, Stamp* p)
        : Filter::Filter<Stamp>(nullptr, nullptr, depth, nullptr, out, p) {}
    int filter8(Rect<int> const& band, bool first) override { return stamp(band, first); }
    int filter16(Rect<int> const& band, bool first) override { return stamp(band, first); }
    int filter32(Rect<int> const& band, bool first) override { return stamp(band, first); }

private:
    // Each pixel's red is raised by one, so on a cleared world a pixel visited twice reads 2 and a
    // missed one reads 0; alpha records whether the band came flagged as first. Pixels are written
    // as 8-bit PF_Pixel whatever the depth.
    int stamp(Rect<int> const& band, bool first) {
        for (int y = band.top; y < band.bottom; ++y) {
            auto* row =
                reinterpret_cast<PF_Pixel*>(reinterpret_cast<char*>(output->data) + y * output->rowbytes);
            for (int x = band.left; x < band.right; ++x) {
                row[x].red = static_cast<A_u_char>(row[x].red + 1);  // written once per render
                row[x].alpha = first ? 1 : 2;
            }
        }
        return parameters->value;
    }
};

TEST_F(HostWorlds, FilterRunsOnTheHostsWorkerThreads) {
    for (int threads : {1, 3, 7}) {
        SCOPED_TRACE(threads);
        // The host splits the same 64 rows into a different number of bands for each thread count.
        host.setThreads(threads);
        constexpr int ROWS = 64;
        std::shared_ptr<World> w = make(BPC_8, 9, ROWS, true);
        Stamp params{PF_Err_NONE};
        StampFilter f(w->world, BPC_8, &params);
        // The refcon pairs the in data with the filter, and iterate_generic_func<StampFilter>
        // forwards each band the host hands out to it.
        IterateRefcon<StampFilter> refcon{&in, &f};
        EXPECT_EQ(suites().Iterate8Suite1()->iterate_generic(PF_Iterations_ONCE_PER_PROCESSOR, &refcon,
                                                             iterate_generic_func<StampFilter>),
                  PF_Err_NONE);
        int const bands = threads > 1 ? 4 * threads : 1;  // the host's count for this many threads
        // Integer division: 3 threads give 12 bands and 64 / 12 = 5 rows flagged first, 7 threads
        // give 28 bands and 2 rows, and 1 thread gives one band in which all 64 rows are first.
        int const firstRows = ROWS / bands;               // the rows of band 0
        for (int y = 0; y < ROWS; ++y) {
            for (int x = 0; x < 9; ++x) {
                PF_Pixel const& p = reinterpret_cast<PF_Pixel*>(reinterpret_cast<char*>(w->world->data) +
                                                                y * w->world->rowbytes)[x];
                // ASSERT stops at the first wrong pixel, so one bad band does not produce hundreds
                // of failures.
                ASSERT_EQ(p.red, 1) << x << "," << y;
                ASSERT_EQ(p.alpha, y < firstRows ? 1 : 2) << x << "," << y;
            }
        }
    }
    // A band's error is the render's error.
    std::shared_ptr<World> w = make(BPC_8, 4, 4, true);
    // Every band returns the cancel code, and iterate_generic must hand that code back as its own
    // result.
    Stamp params{PF_Interrupt_CANCEL};
    StampFilter f(w->world, BPC_8, &params);
    IterateRefcon<StampFilter> refcon{&in, &f};
    EXPECT_EQ(suites().Iterate8Suite1()->iterate_generic(PF_Iterations_ONCE_PER_PROCESSOR, &refcon,
                                                         iterate_generic_func<StampFilter>),
              PF_Interrupt_CANCEL);
}

}  // namespace
