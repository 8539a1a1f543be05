// The custom-UI frame conversions over callbacks of the test's own: which
// callbacks run in which order, the 16.16 loading and rounding, errors.
#include "lumora/custom_ui/frame_func.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Affine callbacks: layer to composition adds 10 px, source to frame doubles,
// and their inverses; each records its name and answers its error.
struct Callbacks {
    // Names of the callbacks in the order they ran; each case clears it before converting so the
    // sequence can be compared whole.
    std::vector<std::string> calls;
    // Errors each callback returns, 0 meaning none; the tests set them one by one to see which
    // error reaches the caller.
    PF_Err l2cErr = 0, c2lErr = 0, s2fErr = 0, f2sErr = 0;
    // Last time and scale l2c received; they stay -1 and 0 until l2c runs.
    A_long time = -1, scale = 0;
    // When true, the callbacks leave the point as it is, so only the loading and rounding around
    // them show in the result.
    bool identity = false;
};

// Global because the callbacks are plain function pointers with no user data; the fixture points
// it at its own Callbacks in SetUp and clears it in TearDown, so a callback run outside a test
// would dereference null.
Callbacks* cb = nullptr;

// 10 px in 16.16 fixed point: 10 * 65536 = 655360.
PF_Fixed const TEN = 10 * 65536;

// Records the time and scale it is handed, so a test can check that the composition conversions
// pass in_data's current_time and time_scale through.
PF_Err l2c(void*, PF_ContextH, A_long t, A_long s, PF_FixedPoint* p) {
    cb->calls.push_back("l2c");
    cb->time = t;
    cb->scale = s;
    if (!cb->identity) {
        p->x += TEN;
        p->y += TEN;
    }
    return cb->l2cErr;
}
PF_Err c2l(void*, PF_ContextH, A_long, A_long, PF_FixedPoint* p) {
    cb->calls.push_back("c2l");
    if (!cb->identity) {
        p->x -= TEN;
        p->y -= TEN;
    }
    return cb->c2lErr;
}
PF_Err s2f(void*, PF_ContextH, PF_FixedPoint* p) {
    cb->calls.push_back("s2f");
    if (!cb->identity) {
        p->x *= 2;
        p->y *= 2;
    }
    return cb->s2fErr;
}
// Integer division truncates toward zero; -3 px (-196608) halves exactly to -98304, so the
// flooring seen later comes from the >> 16 step.
PF_Err f2s(void*, PF_ContextH, PF_FixedPoint* p) {
    cb->calls.push_back("f2s");
    if (!cb->identity) {
        p->x /= 2;
        p->y /= 2;
    }
    return cb->f2sErr;
}

class FrameFunc : public ::testing::Test {
protected:
    void SetUp() override { cb = &callbacks; }
    void TearDown() override { cb = nullptr; }

    // The window type is written into the fixture's single context, so every handle made by
    // earlier calls sees the new window too. contextH points at the member contextP, which stays
    // valid as long as the fixture does.
    PF_EventExtra event(PF_WindowType window) {
        context.w_type = window;
        contextP = &context;
        PF_EventExtra e{};
        e.contextH = &contextP;
        // Only the last four slots are this test's callbacks; the first is left null.
        e.cbs = PF_EventCallbacks{nullptr, l2c, c2l, s2f, f2s};
        return e;
    }

    Callbacks callbacks;
    PF_Context context{};
    PF_Context* contextP = nullptr;
    PF_InData in{};
};

using Calls = std::vector<std::string>;

// Traced from 3 px (196608): composition to frame runs l2c then s2f, (3 + 10) * 2 = 26; layer to
// frame runs s2f alone, 6; composition from frame runs f2s then c2l, 1.5 - 10; layer from frame
// runs f2s alone, 1.5.
TEST_F(FrameFunc, FixedPointConversionsByWindow) {
    in.current_time = 42;
    in.time_scale = 24;
    struct Case {
        PF_WindowType window;
        bool toFrame;
        Calls calls;
        PF_Fixed x;  // from 3 px
    };
    Case const cases[] = {
        {PF_Window_COMP, true, {"l2c", "s2f"}, 26 * 65536},
        {PF_Window_LAYER, true, {"s2f"}, 6 * 65536},
        {PF_Window_COMP, false, {"f2s", "c2l"}, 3 * 65536 / 2 - TEN},
        {PF_Window_LAYER, false, {"f2s"}, 3 * 65536 / 2},
    };
    for (Case const& c : cases) {
        callbacks.calls.clear();
        PF_EventExtra e = event(c.window);
        PF_FixedPoint p{3 * 65536, 0};
        PF_Err const err =
            c.toFrame ? Lumora::Source2FramePoint(&in, &e, &p) : Lumora::Frame2SourcePoint(&in, &e, &p);
        EXPECT_EQ(err, PF_Err_NONE);
        EXPECT_EQ(callbacks.calls, c.calls);
        EXPECT_EQ(p.x, c.x);
    }
    // The composition conversions get the command's time.
    EXPECT_EQ(callbacks.time, 42);
    EXPECT_EQ(callbacks.scale, 24);
}

// The result is the error of whichever callback ran last. Errors are never reset between calls. At
// the end the layer window runs f2s alone, so its 9 comes back even though c2l is still set to 10.
TEST_F(FrameFunc, TheLastCallbacksErrorIsTheResult) {
    PF_EventExtra comp = event(PF_Window_COMP);
    PF_FixedPoint p{};
    callbacks.l2cErr = 7;
    EXPECT_EQ(Lumora::Source2FramePoint(&in, &comp, &p), PF_Err_NONE);
    EXPECT_EQ(callbacks.calls, (Calls{"l2c", "s2f"}));  // the first error does not stop the second
    callbacks.s2fErr = 8;
    EXPECT_EQ(Lumora::Source2FramePoint(&in, &comp, &p), 8);
    callbacks.f2sErr = 9;
    EXPECT_EQ(Lumora::Frame2SourcePoint(&in, &comp, &p), PF_Err_NONE);
    callbacks.c2lErr = 10;
    EXPECT_EQ(Lumora::Frame2SourcePoint(&in, &comp, &p), 10);
    PF_EventExtra layer = event(PF_Window_LAYER);
    EXPECT_EQ(Lumora::Frame2SourcePoint(&in, &layer, &p), 9);
}

// Each integer conversion picks its callbacks itself. The loop runs every case in both window
// types and expects the same calls and results.
TEST_F(FrameFunc, IntegerConversionsRunTheirCallbacksWhateverTheWindow) {
    struct Case {
        Lumora::FrameFunc f;
        Calls calls;
        PF_Point out;  // from (3, -3)
    };
    Case const cases[] = {
        // Composition first, then the window: (3 + 10) * 2, not 3 * 2 + 10.
        {Lumora::Layer2CompFrame, {"l2c", "s2f"}, {26, 14}},
        {Lumora::Layer2LayerFrame, {"s2f"}, {6, -6}},
        // The window first, then the composition: 3 / 2 - 10, rounded down.
        {Lumora::CompFrame2Layer, {"f2s", "c2l"}, {-9, -12}},
        {Lumora::LayerFrame2Layer, {"f2s"}, {1, -2}},
    };
    for (PF_WindowType window : {PF_Window_COMP, PF_Window_LAYER}) {
        for (Case const& c : cases) {
            callbacks.calls.clear();
            PF_EventExtra e = event(window);
            // y traced from -3: (-3 + 10) * 2 = 14; -1.5 - 10 = -11.5, floored to -12; -1.5 alone
            // floors to -2.
            PF_Point const in3{3, -3};
            PF_Point out{};
            PF_FixedPoint scratch{};
            // The result is written to scratch in 16.16, and out takes scratch >> 16, which
            // floors.
            c.f(&in, &e, &in3, &out, &scratch);
            EXPECT_EQ(callbacks.calls, c.calls);
            EXPECT_EQ(out.h, c.out.h);
            EXPECT_EQ(out.v, c.out.v);
            // The scratch point keeps the precise result.
            EXPECT_EQ(scratch.x >> 16, out.h);
            EXPECT_EQ(scratch.y >> 16, out.v);
        }
    }
}

// 32767 * 65536 = 2147418112 still fits in 32 bits; 40000 * 65536 does not, so it clamps to
// INT_MAX and -40000 clamps to INT_MIN.
TEST_F(FrameFunc, IdentityCallbacksLoadAndRoundAsTheHostStores) {
    callbacks.identity = true;
    PF_EventExtra e = event(PF_Window_COMP);
    struct Case {
        PF_Point in;
        PF_FixedPoint scratch;
    };
    // Whole pixels load as pixel * 65536, saturated beyond the 16.16 range.
    for (Case c : {Case{{7, -5}, {7 * 65536, -5 * 65536}}, Case{{0, 32767}, {0, 32767 * 65536}},
                   Case{{40000, -40000}, {INT_MAX, INT_MIN}}}) {
        PF_Point out{};
        PF_FixedPoint scratch{};
        Lumora::CompFrame2Layer(&in, &e, &c.in, &out, &scratch);
        EXPECT_EQ(scratch.x, c.scratch.x);
        EXPECT_EQ(scratch.y, c.scratch.y);
        EXPECT_EQ(out.h, c.scratch.x >> 16);
        EXPECT_EQ(out.v, c.scratch.y >> 16);
    }
    // In and out as one object.
    PF_Point p{12, -34};
    PF_FixedPoint scratch{};
    // With in and out as the same object, the input must be read before out is written.
    Lumora::LayerFrame2Layer(&in, &e, &p, &p, &scratch);
    EXPECT_EQ(p.h, 12);
    EXPECT_EQ(p.v, -34);
}

TEST_F(FrameFunc, NegativeHalvesRoundTowardsMinusInfinity) {
    // frame to source halves: -3 px becomes -1.5 (-98304), stored as -2.
    PF_EventExtra e = event(PF_Window_LAYER);
    // y traced from 3: 3 / 2 = 1.5, stored as 1.
    PF_Point const in3{-3, 3};
    PF_Point out{};
    PF_FixedPoint scratch{};
    Lumora::LayerFrame2Layer(&in, &e, &in3, &out, &scratch);
    EXPECT_EQ(scratch.x, -98304);
    EXPECT_EQ(out.h, -2);
    EXPECT_EQ(out.v, 1);
}

}  // namespace
