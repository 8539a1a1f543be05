// The linear fitting module driven through our host: its table, its commands
// and its render paths.
#include "lumora_host/host.h"
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "support/host_fixture.h"
#include "linear_fitting/LumoraParams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace lumora::host;
using namespace Fitting;

namespace {

class LinearFittingModule : public lumora::test::HostTest {
protected:
    void SetUp() override { module = &HostTest::module("LumoraLinearFitting"); }

    // Builds an instance on a w × h AV layer, checks parameter setup with a non-fatal EXPECT so
    // the instance is still returned, and fills an ARGB32 input with a gradient. In PF_Pixel order
    // the fields are alpha 255, red x·7, green y·5 and blue 90, with the casts wrapping modulo
    // 256: at x = 39, red is 273 and is stored as 17.
    std::unique_ptr<EffectInstance> instance(A_long w, A_long h) {
        auto inst = std::make_unique<EffectInstance>(*module, LayerSpec{w, h, AEGP_ObjectType_AV});
        EXPECT_EQ(inst->paramsSetup(), PF_Err_NONE);
        World& in = inst->input(PF_PixelFormat_ARGB32);
        for (A_long y = 0; y < h; ++y) {
            for (A_long x = 0; x < w; ++x) {
                *in.pixel<PF_Pixel>(x, y) = {255, static_cast<A_u_char>(x * 7), static_cast<A_u_char>(y * 5),
                                             90};
            }
        }
        return inst;
    }

    // The sizes of the worlds the render asked the host for.
    std::vector<std::pair<long long, long long>> worldsMade() {
        std::vector<std::pair<long long, long long>> sizes;
        // Keeps the log's order, so the first entry is the first world the module asked for.
        // Callers clear the log just before rendering so that only that render's worlds are
        // counted.
        for (auto const& call : host.probes().log().calls()) {
            if (call.name == "new_world" || call.name == "PF_NewWorld")
                sizes.emplace_back(call.args[0], call.args[1]);
        }
        return sizes;
    }

    // Set in SetUp from the fixture's module registry; the fixture does not own it.
    Module* module = nullptr;
};

// The flags and version words are compared as exact values, so any change to the module's reported
// properties shows up here.
TEST_F(LinearFittingModule, IdentifiesItselfAndSetsUp) {
    PropertyList const& p = module->properties();
    EXPECT_EQ(p.name, "LumoraLinearFitting");
    EXPECT_EQ(p.outFlags, 0x06000000u);
    EXPECT_EQ(p.outFlags2, 0x00001400u);
    EXPECT_EQ(module->lastOut().my_version, 0x00080601u);
    EXPECT_EQ(module->lastOut().out_flags, 0x06000000);
    EXPECT_EQ(module->about(), "LumoraLinearFitting, v1.0.0\rCopyright 2016 Lumora");
}

TEST_F(LinearFittingModule, ParameterSetupAddsTheTable) {
    auto inst = std::make_unique<EffectInstance>(*module);
    ASSERT_EQ(inst->paramsSetup(), PF_Err_NONE);
    // The count is one more than the table because index 0 is the input layer; rows 1..PARAM_COUNT
    // line up with PARAM_DEFS[r - 1], and each id equals its index.
    EXPECT_EQ(module->lastOut().num_params, PARAM_COUNT + 1);
    ASSERT_EQ(inst->paramCount(), PARAM_COUNT + 1);
    for (int r = 1; r <= PARAM_COUNT; ++r) {
        PF_ParamDef const& d = inst->definition(r);
        EXPECT_STREQ(d.name, PARAM_DEFS[r - 1].name);
        EXPECT_EQ(d.uu.id, r);
        EXPECT_EQ(d.flags, PARAM_SETUP[r - 1].flags) << d.name;
    }
    // EXPECT_EQ against the bare flag means these rows must carry COLLAPSE_TWIRLY and nothing
    // else.
    int const collapsed[] = {2, 5, 6, 7, 8, 11, 12, 14, 15, 16, 17, 18, 20, 21, 22, 23};
    for (int r : collapsed) EXPECT_EQ(inst->definition(r).flags, PF_ParamFlag_COLLAPSE_TWIRLY) << r;
    EXPECT_EQ(inst->definition(CHANNEL).u.pd.num_choices, 9);
    EXPECT_EQ(inst->definition(SAMPLING).u.pd.num_choices, 2);
    EXPECT_EQ(inst->definition(DIRECTION_MODE).u.pd.num_choices, 5);
    EXPECT_EQ(inst->definition(EDGE_MODE).u.pd.num_choices, 2);
    EXPECT_EQ(inst->definition(DIRECTION).u.ad.dephault, 5898240);
    EXPECT_EQ(inst->definition(FITTING_MAP).param_type, PF_Param_LAYER);
    EXPECT_EQ(inst->definition(FITTING_MAP).u.ld.dephault, 0);
    // With each channel at most 255, a sum of 1020 holds only when all four channels are 255.
    PF_Pixel const white = inst->definition(EDGE_COLOR).u.cd.dephault;
    EXPECT_EQ(white.alpha + white.red + white.green + white.blue, 4 * 255);
    for (int r : {THRESHOLD, MAXIMUM_LENGTH, START, START_NOISE, EDGE_LIGHTNESS, EDGE_SATURATION}) {
        EXPECT_EQ(inst->definition(r).u.fs_d.display_flags, PF_ValueDisplayFlag_PERCENT) << r;
    }
    EXPECT_EQ(inst->definition(SPAN).u.fs_d.display_flags, PF_ValueDisplayFlag_NONE);
    EXPECT_EQ(inst->definition(SPAN).u.fs_d.precision, 3);
}

// The injected fault makes the fifth add_param call fail with 4242. Setup stops there and returns
// that code, yet num_params already holds the full count, so the count is reported even when
// adding fails.
TEST_F(LinearFittingModule, AFailingAddEndsSetupWithTheCountSet) {
    EffectInstance inst(*module);
    host.probes().faults().fail("add_param", 5, 4242);
    EXPECT_EQ(inst.paramsSetup(), 4242);
    EXPECT_EQ(host.probes().log().count("add_param"), 5u);
    EXPECT_EQ(module->lastOut().num_params, PARAM_COUNT + 1);
    host.probes().faults().clear();
}

TEST_F(LinearFittingModule, CommandsItDoesNotHandleDoNothing) {
    auto inst = instance(8, 8);
    // 99 is not a command the module knows, and it is handled like the listed ones.
    PF_Cmd const unlisted[] = {PF_Cmd_SEQUENCE_SETUP, PF_Cmd_SEQUENCE_RESETUP,   PF_Cmd_SEQUENCE_SETDOWN,
                               PF_Cmd_EVENT,          PF_Cmd_ARBITRARY_CALLBACK, 99};
    for (PF_Cmd cmd : unlisted) {
        // Clearing the log before each command makes the zero-call check apply to that command
        // alone.
        host.probes().log().clear();
        EXPECT_EQ(inst->send(cmd), PF_Err_NONE) << cmd;
        EXPECT_EQ(host.probes().log().calls().size(), 0u) << cmd;
    }
}

TEST_F(LinearFittingModule, PreRenderAndRenderHandles) {
    auto inst = instance(1920, 1080);
    PF_RenderRequest req{};
    // The requested rect is small, but the checkout must still cover the whole layer at the
    // current downsampling.
    req.rect = {50, 60, 70, 80};
    struct Case {
        PF_RationalScale ds;
        PF_Rect asked;
    };
    // At 1/2 downsampling the 1920 × 1080 layer is asked for as 960 × 540; the pre-render handle
    // holds 24 bytes per parameter in both cases.
    for (Case c : {Case{{1, 1}, {0, 0, 1920, 1080}}, Case{{1, 2}, {0, 0, 960, 540}}}) {
        inst->setDownsample(c.ds, c.ds);
        PreRenderResult result;
        ASSERT_EQ(inst->preRender(req, result), PF_Err_NONE);
        PF_Rect const& asked = result.checkouts.at(0).request.rect;
        EXPECT_EQ(asked.right, c.asked.right);
        EXPECT_EQ(asked.bottom, c.asked.bottom);
        EXPECT_EQ(host.probes().handleSize(static_cast<PF_Handle>(result.output.pre_render_data)),
                  24u * PARAM_COUNT);
    }
    // Full resolution again, so the logged handles come from a full-size render.
    inst->setDownsample({1, 1}, {1, 1});
    host.probes().log().clear();
    ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
    std::vector<long long> handleSizes;
    for (auto const& call : host.probes().log().calls()) {
        if (call.name == "host_new_handle") handleSizes.push_back(call.args[0]);
    }
    // A render allocates exactly two handles, in this order: 24 bytes per parameter, then 32 bytes
    // per parameter.
    EXPECT_EQ(handleSizes, (std::vector<long long>{24 * PARAM_COUNT, 32 * PARAM_COUNT}));
}

TEST_F(LinearFittingModule, DirectionChoosesTheDirectOrTheTurnedPath) {
    struct Case {
        double direction;
        bool turned;
    };
    // 90, 450 and −270 are the same angle modulo 360 and take the direct path. 90.005 still does,
    // while 90.006 is turned, so the tolerance around 90 lies between those two values; 30 is
    // always turned.
    for (Case c : {Case{90, false}, Case{450, false}, Case{-270, false}, Case{90.005, false},
                   Case{90.006, true}, Case{30, true}}) {
        auto inst = instance(40, 30);
        inst->setAngle(DIRECTION, c.direction);
        host.probes().log().clear();
        ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE) << c.direction;
        // The turned path makes one transform_world call and allocates worlds; the direct path
        // does neither.
        EXPECT_EQ(host.probes().log().count("transform_world"), c.turned ? 1u : 0u) << c.direction;
        EXPECT_EQ(worldsMade().empty(), !c.turned) << c.direction;
    }
}

TEST_F(LinearFittingModule, TurnedWorldSizes) {
    struct Case {
        A_long w, h;
        double direction;
        long long W, V;
    };
    // At 270 the worlds keep the 40 × 30 layer size, and at 0 width and height swap. At 45 degrees
    // a 100 × 50 layer gives 106 on both sides, matching (100 + 50) × cos 45° ≈ 106.07.
    for (Case c : {Case{40, 30, 270, 40, 30}, Case{40, 30, 0, 30, 40}, Case{100, 50, 45, 106, 106}}) {
        auto inst = instance(c.w, c.h);
        inst->setAngle(DIRECTION, c.direction);
        host.probes().log().clear();
        ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
        auto const sizes = worldsMade();
        ASSERT_EQ(sizes.size(), 2u) << c.direction;  // the turned input and the fitted world
        // Both worlds, the turned input and the fitted one, must have the size in W and V.
        for (auto const& [W, V] : sizes) {
            EXPECT_EQ(W, c.W) << c.direction;
            EXPECT_EQ(V, c.V) << c.direction;
        }
    }
}

TEST_F(LinearFittingModule, AtRightAnglesTheTurnedPathFitsTheSameStrips) {
    // At 270 degrees the image is fitted upside down and turned back: with
    // one colour per row band, the turn changes nothing but which way the
    // strips are walked, and strips of one colour give the same picture.
    auto render = [&](double direction) {
        // Red is y·8, which reaches at most 232 at y = 29 without wrapping, and it is constant
        // along each row, so every row is one colour.
        auto inst = std::make_unique<EffectInstance>(*module, LayerSpec{40, 30, AEGP_ObjectType_AV});
        EXPECT_EQ(inst->paramsSetup(), PF_Err_NONE);
        World& in = inst->input(PF_PixelFormat_ARGB32);
        for (A_long y = 0; y < 30; ++y) {
            for (A_long x = 0; x < 40; ++x)
                *in.pixel<PF_Pixel>(x, y) = {255, static_cast<A_u_char>(y * 8), 40, 200};
        }
        // Bands one row high keep each strip to a single colour.
        inst->setSlider(BLOCK_HEIGHT, 1);
        inst->setAngle(DIRECTION, direction);
        EXPECT_EQ(inst->renderFrame().err, PF_Err_NONE);
        std::vector<int> rows;
        for (A_long y = 0; y < 30; ++y) {
            for (A_long x = 0; x < 40; ++x) rows.push_back(inst->output().pixel<PF_Pixel>(x, y)->red);
        }
        return rows;
    };
    // 90 takes the direct path, so the turned render at 270 is compared against it value by value,
    // row by row.
    EXPECT_EQ(render(270), render(90));
}

// Strips of one row and runs of one column give every pixel back: exactly
// on the direct path, within one step through the turned worlds (the turn
// is computed in single precision).
TEST_F(LinearFittingModule, OneColumnRunsGiveThePictureBackAlongAnyRightAngle) {
    for (double direction : {90.0, 0.0, 180.0, 270.0}) {
        auto inst = instance(40, 30);
        inst->setSlider(BLOCK_HEIGHT, 1);
        // MAXIMUM_LENGTH 0 together with BLOCK_HEIGHT 1 is the setting the comment above relies
        // on.
        inst->setFloat(MAXIMUM_LENGTH, 0);
        inst->setAngle(DIRECTION, direction);
        ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE) << direction;
        // Exactness is demanded only at 90, the direct path; the other three angles go through the
        // turned worlds.
        int const tolerance = direction == 90.0 ? 0 : 1;
        for (A_long y = 0; y < 30; ++y) {
            for (A_long x = 0; x < 40; ++x) {
                PF_Pixel const in = *inst->input().pixel<PF_Pixel>(x, y);
                PF_Pixel const out = *inst->output().pixel<PF_Pixel>(x, y);
                ASSERT_LE(std::abs(in.red - out.red), tolerance) << direction << " at " << x << "," << y;
                ASSERT_LE(std::abs(in.green - out.green), tolerance) << direction << " at " << x << "," << y;
                // Blue is not compared; alpha must come out fully opaque.
                ASSERT_EQ(out.alpha, 255) << direction;
            }
        }
    }
}

TEST_F(LinearFittingModule, AbortAndMissingSuites) {
    auto inst = instance(16, 16);
    // An abort fault on the first check makes the render return the cancel code unchanged.
    host.probes().faults().fail("abort", 1, PF_Interrupt_CANCEL);
    EXPECT_EQ(inst->renderFrame().err, PF_Interrupt_CANCEL);
    host.probes().faults().clear();
    // Each suite is hidden alone and restored before the next, so each failure comes from that
    // suite only.
    for (auto const& [name, version] : {std::pair<char const*, int>{"PF Iterate8 Suite", 1},
                                        std::pair<char const*, int>{"AEGP PF Interface Suite", 1}}) {
        host.probes().hideSuite(name, version);
        EXPECT_EQ(inst->renderFrame().err, PF_Err_BAD_CALLBACK_PARAM) << name;
        host.probes().restoreSuite(name, version);
    }
    // The transform suite is needed only on the turned path, so an angle of 30 makes the render
    // reach it.
    inst->setAngle(DIRECTION, 30);
    host.probes().hideSuite("PF World Transform Suite", 1);
    EXPECT_EQ(inst->renderFrame().err, PF_Err_BAD_CALLBACK_PARAM);
    host.probes().restoreSuite("PF World Transform Suite", 1);
    // Once the suite is back, the same instance renders again, so the earlier failures left it
    // usable.
    EXPECT_EQ(inst->renderFrame().err, PF_Err_NONE);
}

}  // namespace

namespace {

// A 40 x 20 input whose columns all differ (red 6x), fitted at tolerance 0.
class FittingMapTest : public LinearFittingModule {
protected:
    // Uses fill() instead of the instance() gradient, so the same column pattern can be rewritten
    // after the downsampling changes.
    std::unique_ptr<EffectInstance> columns() {
        auto inst = std::make_unique<EffectInstance>(*module, LayerSpec{40, 20, AEGP_ObjectType_AV});
        EXPECT_EQ(inst->paramsSetup(), PF_Err_NONE);
        fill(*inst);
        inst->setFloat(THRESHOLD, 100);
        inst->setSlider(MINIMUM_LENGTH, 1);
        return inst;
    }
    // The input at the current downsampling, column x of the layer red 6x.
    static void fill(EffectInstance& inst) {
        World& in = inst.input(PF_PixelFormat_ARGB32);
        // step is 1 at full size and 2 at half size (width 20), so downsampled column x takes
        // layer column 2x. For example, x = 19 gives red 19·2·6 = 228, and the full-size maximum
        // is 39·6 = 234.
        int const step = 40 / in.get()->width;
        for (A_long y = 0; y < in.get()->height; ++y) {
            for (A_long x = 0; x < in.get()->width; ++x) {
                *in.pixel<PF_Pixel>(x, y) = {255, static_cast<A_u_char>(x * step * 6), 0, 0};
            }
        }
    }
    // A map of its own size: the left half one colour, the right half another.
    World halves(A_long w, A_long h, PF_PixelFormat format = PF_PixelFormat_ARGB32) {
        World map(host, w, h, format);
        for (A_long y = 0; y < h; ++y) {
            for (A_long x = 0; x < w; ++x) {
                // The split is at w / 2, so with w = 10 columns 0–4 are red 50. The 16-bit form
                // scales red by 128 (50 → 6400, 200 → 25600).
                A_u_char const red = x < w / 2 ? 50 : 200;
                if (format == PF_PixelFormat_ARGB32) *map.pixel<PF_Pixel>(x, y) = {255, red, 0, 0};
                else *map.pixel<PF_Pixel16>(x, y) = {32768, static_cast<A_u_short>(red * 128), 0, 0};
            }
        }
        return map;
    }
    // Row 10 is the middle row of the 20-row layer.
    static int red(EffectInstance& inst, A_long x) { return inst.output().pixel<PF_Pixel>(x, 10)->red; }
};

TEST_F(FittingMapTest, WithoutAMapEveryColumnIsARun) {
    auto inst = columns();
    ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
    // With no map, each column's output equals its own input red, x·6.
    for (A_long x = 0; x < 40; ++x) EXPECT_EQ(red(*inst, x), x * 6);
}

TEST_F(FittingMapTest, AMapOfAnotherSizeIsStretchedOverTheLayer) {
    auto inst = columns();
    inst->setLayer(FITTING_MAP, halves(10, 5));
    host.probes().log().clear();
    ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
    // The left half of the stretched map is one run from column 0, the right
    // one from the column where the map turns (a column or two of the seam
    // blend into runs of their own).
    for (A_long x = 0; x < 18; ++x) EXPECT_EQ(red(*inst, x), 0) << x;
    // The right run takes the red of whichever column it starts at. That column is at least 20
    // (red 120), and columns 18–22 are left unchecked because of the seam.
    int const right = red(*inst, 39);
    EXPECT_GE(right, 20 * 6);
    for (A_long x = 23; x < 40; ++x) EXPECT_EQ(red(*inst, x), right) << x;
    // Matching counts show the map parameter is checked back in as often as it is checked out.
    EXPECT_EQ(host.probes().log().count("checkout_param"), host.probes().log().count("checkin_param"));
}

TEST_F(FittingMapTest, AMapOfTheLayersSizeIsUsedAsItIs) {
    auto inst = columns();
    inst->setLayer(FITTING_MAP, halves(40, 20));
    ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
    // Each half of the map is one run, coloured by its first column: column 0 (red 0) and column
    // 20 (red 120).
    for (A_long x = 0; x < 20; ++x) EXPECT_EQ(red(*inst, x), 0) << x;
    for (A_long x = 20; x < 40; ++x) EXPECT_EQ(red(*inst, x), 20 * 6) << x;

    // Downsampled, the map comes at the downsampled size.
    inst->setDownsample({1, 2}, {1, 2});
    // The input world is rebuilt at the new size and must be filled again, since fill() derives
    // its step from the current width.
    fill(*inst);
    ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
    EXPECT_EQ(inst->output().get()->width, 20);
    EXPECT_EQ(inst->output().pixel<PF_Pixel>(5, 5)->red, 0);
    // Downsampled column 10 is layer column 20, so the right run is at least 10·12 = 120, and
    // column 15 belongs to the same run as column 19.
    EXPECT_GE(inst->output().pixel<PF_Pixel>(19, 5)->red, 10 * 12);
    EXPECT_EQ(inst->output().pixel<PF_Pixel>(15, 5)->red, inst->output().pixel<PF_Pixel>(19, 5)->red);

    // "None" again: every column is a run.
    inst->setDownsample({1, 1}, {1, 1});
    fill(*inst);
    // Clearing the map at full size must bring back one run per column: column 30 gives 180.
    inst->clearLayer(FITTING_MAP);
    ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
    EXPECT_EQ(red(*inst, 30), 30 * 6);
}

TEST_F(FittingMapTest, AMapAtAnotherDepthThanTheRenderIsRefused) {
    auto inst = columns();
    inst->setLayer(FITTING_MAP, halves(40, 20, PF_PixelFormat_ARGB64));
    // A 16-bit map against an 8-bit render fails the render with BAD_CALLBACK_PARAM and produces
    // no output.
    EXPECT_EQ(inst->renderFrame().err, PF_Err_BAD_CALLBACK_PARAM);
}

TEST_F(FittingMapTest, OnlyLayerControlsTakeLayers) {
    auto inst = columns();
    // The host throws HostError when a layer is given to a non-layer control, and also when the
    // given world is empty.
    EXPECT_THROW(inst->setLayer(THRESHOLD, halves(4, 4)), HostError);
    EXPECT_THROW(inst->setLayer(FITTING_MAP, World()), HostError);
}

}  // namespace
