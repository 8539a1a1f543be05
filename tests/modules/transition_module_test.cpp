// The two transition modules driven through our host: their tables and
// groups, their sources fitted into the frame, the copies at the ends of the
// transition, the linear fitting transition's two paths, and their failures.
#include "linear_fitting_transition/LumoraParams.h"
#include "lumora_host/host.h"
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "support/host_fixture.h"
#include "stretch_transition/LumoraParams.h"
#include "support/pixel_compare.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace lumora::host;

namespace {

// What the tests need to know of each module's table.
struct TransitionModule {
    // The module name is used to look it up, and the test checks it against the registered name
    // and the about text.
    char const* name;
    // The table's row count. Parameter setup is expected to report three more parameters than
    // this.
    int rows;
    // Parameter indices. from, to and layer1 come from the shared Transition table, while
    // completion and direction are specific to each module.
    int from, to, layer1, completion, direction;
};
// Both modules share Transition's From, To and Layer 1 indices. They differ in their table size
// and in where Completion and Direction sit.
constexpr TransitionModule LINEAR_FITTING{"LumoraLinearFittingTransition",
                                          FittingTransition::PARAM_COUNT,
                                          Transition::FROM,
                                          Transition::TO,
                                          Transition::LAYER_1,
                                          FittingTransition::COMPLETION,
                                          FittingTransition::DIRECTION};
constexpr TransitionModule STRETCH{"LumoraStretchTransition",
                                   StretchTransitionEffect::PARAM_COUNT,
                                   Transition::FROM,
                                   Transition::TO,
                                   Transition::LAYER_1,
                                   StretchTransitionEffect::COMPLETION,
                                   StretchTransitionEffect::DIRECTION};

// Every TEST_P of this fixture runs once for each TransitionModule it is instantiated with.
class TransitionModules : public lumora::test::HostTest,
                          public testing::WithParamInterface<TransitionModule> {
protected:
    TransitionModule const& m() const { return GetParam(); }

    // An instance over a layer with a red ramp across and green down.
    std::unique_ptr<EffectInstance> instance(A_long w, A_long h) {
        // Pixels are alpha 255, red x·255/w, green y·255/h and blue 90, so x = 20 on a 40-wide
        // layer gives red 127. The fixed blue of 90 tells From apart from the blue-255 layers the
        // tests set as To.
        auto inst = std::make_unique<EffectInstance>(module(m().name), LayerSpec{w, h, AEGP_ObjectType_AV});
        EXPECT_EQ(inst->paramsSetup(), PF_Err_NONE);
        World& in = inst->input(PF_PixelFormat_ARGB32);
        for (A_long y = 0; y < h; ++y) {
            for (A_long x = 0; x < w; ++x) {
                *in.pixel<PF_Pixel>(x, y) = {255, static_cast<A_u_char>(x * 255 / w),
                                             static_cast<A_u_char>(y * 255 / h), 90};
            }
        }
        return inst;
    }

    // An opaque layer of one colour.
    World layer(A_long w, A_long h, PF_Pixel colour, PF_PixelFormat format = PF_PixelFormat_ARGB32) {
        World world(host, w, h, format);
        for (A_long y = 0; y < h; ++y) {
            for (A_long x = 0; x < w; ++x) {
                if (format == PF_PixelFormat_ARGB32) *world.pixel<PF_Pixel>(x, y) = colour;
                else *world.pixel<PF_Pixel16>(x, y) = {32768, 0, 0, 32768};
            }
        }
        return world;
    }

    // Compares the sizes, then each row's width·4 bytes with memcmp. Both worlds must therefore be
    // 8-bit.
    static bool sameAsInput(EffectInstance& inst) {
        PF_EffectWorld const* in = inst.input().get();
        PF_EffectWorld const* out = inst.output().get();
        if (in->width != out->width || in->height != out->height) return false;
        for (A_long y = 0; y < in->height; ++y) {
            if (std::memcmp(inst.input().pixel<PF_Pixel>(0, y), inst.output().pixel<PF_Pixel>(0, y),
                            sizeof(PF_Pixel) * static_cast<std::size_t>(in->width)) != 0)
                return false;
        }
        return true;
    }

    // Counts iterate_generic calls in the host log. It is zero when the transition only copies one
    // of its ends.
    std::size_t iterations() { return host.probes().log().count("iterate_generic"); }
};

// Checks the module's registration values and the shape of its parameter table, including the
// "Layers" group around the five layer controls.
TEST_P(TransitionModules, IdentifiesItselfWithItsLayersGroup) {
    Module& mod = module(m().name);
    EXPECT_EQ(mod.properties().name, m().name);
    EXPECT_EQ(mod.properties().outFlags, 0x06000000u);
    EXPECT_EQ(mod.properties().outFlags2, 0x00001400u);
    EXPECT_EQ(mod.lastOut().my_version, 0x00080601u);
    EXPECT_EQ(mod.about(), std::string(m().name) + ", v1.0.0\rCopyright 2016 Lumora");

    EffectInstance inst(mod);
    ASSERT_EQ(inst.paramsSetup(), PF_Err_NONE);
    // The table's rows plus three, for both what the module reports and what the instance holds.
    EXPECT_EQ(mod.lastOut().num_params, m().rows + 3);
    ASSERT_EQ(inst.paramCount(), m().rows + 3);
    EXPECT_EQ(inst.definition(Transition::LAYERS_START).param_type, PF_Param_GROUP_START);
    EXPECT_STREQ(inst.definition(Transition::LAYERS_START).name, "Layers");
    EXPECT_EQ(inst.definition(Transition::LAYERS_START).uu.id, 3);
    EXPECT_EQ(inst.definition(Transition::LAYERS_END).param_type, PF_Param_GROUP_END);
    EXPECT_EQ(inst.definition(Transition::LAYERS_END).uu.id, 9);
    // i − 3 maps LAYER_1 to "Layer 1" and LAYER_5 to "Layer 5".
    for (int i = Transition::LAYER_1; i <= Transition::LAYER_5; ++i) {
        EXPECT_EQ(inst.definition(i).param_type, PF_Param_LAYER) << i;
        EXPECT_EQ(inst.definition(i).name, "Layer " + std::to_string(i - 3));
    }
    // Every parameter from index 1 on has a uu.id equal to its index, so 3 and 9 are the group's
    // start and end indices.
    for (int i = 1; i < inst.paramCount(); ++i) EXPECT_EQ(inst.definition(i).uu.id, i);
    // "From" the input, "To" "Layer 1", "Completion" 0, "Direction" 90.
    EXPECT_EQ(inst.definition(m().from).u.pd.dephault, 1);
    EXPECT_EQ(inst.definition(m().to).u.pd.dephault, 3);
    EXPECT_EQ(inst.definition(m().to).u.pd.num_choices, 7);
    EXPECT_EQ(inst.definition(m().completion).u.fs_d.dephault, 0);
    EXPECT_EQ(inst.definition(m().completion).flags, PF_ParamFlag_COLLAPSE_TWIRLY);
    // The angle default is a 16.16 fixed-point value, so 90 × 65536 = 5898240.
    EXPECT_EQ(inst.definition(m().direction).u.ad.dephault, 5898240);
}

// The fault makes the fourth add_param call return 4242. Setup must stop there and return that
// code, so exactly four adds are logged, while num_params still holds the full count.
TEST_P(TransitionModules, AFailingAddEndsSetupWithTheCountSet) {
    EffectInstance inst(module(m().name));
    host.probes().faults().fail("add_param", 4, 4242);  // the group's start is the third add
    EXPECT_EQ(inst.paramsSetup(), 4242);
    EXPECT_EQ(host.probes().log().count("add_param"), 4u);
    EXPECT_EQ(module(m().name).lastOut().num_params, m().rows + 3);
    host.probes().faults().clear();
}

// A render asks the host for exactly two handles, 24 and 32 bytes per table row, in that order.
// For a table of n rows, that means 24n and then 32n.
TEST_P(TransitionModules, HandlesSizedByTheTable) {
    auto inst = instance(64, 36);
    host.probes().log().clear();
    ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
    std::vector<long long> sizes;
    for (auto const& call : host.probes().log().calls()) {
        if (call.name == "host_new_handle") sizes.push_back(call.args[0]);
    }
    EXPECT_EQ(sizes, (std::vector<long long>{24 * m().rows, 32 * m().rows}));
    // These commands must succeed without making a single host call.
    for (PF_Cmd cmd :
         {PF_Cmd_SEQUENCE_SETUP, PF_Cmd_SEQUENCE_SETDOWN, PF_Cmd_UPDATE_PARAMS_UI, PF_Cmd_EVENT}) {
        host.probes().log().clear();
        EXPECT_EQ(inst->send(cmd), PF_Err_NONE) << cmd;
        EXPECT_EQ(host.probes().log().calls().size(), 0u) << cmd;
    }
}

// At either end no iteration runs: the output is a copy. Completion 0, and 0.00005 just above it,
// must give the input unchanged, while 100 must give the blue Layer 1.
TEST_P(TransitionModules, TheEndsOfTheTransitionAreCopies) {
    auto inst = instance(40, 30);
    inst->setLayer(m().layer1, layer(40, 30, {255, 0, 0, 255}));
    struct Case {
        double completion;
        bool from;
    };
    for (Case c : {Case{0, true}, Case{0.00005, true}, Case{100, false}}) {
        inst->setFloat(m().completion, c.completion);
        host.probes().log().clear();
        ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
        EXPECT_EQ(iterations(), 0u) << c.completion;
        if (c.from) {
            EXPECT_TRUE(sameAsInput(*inst)) << c.completion;
        } else {
            // Sampled every 7 pixels. Layer 1 is {255, 0, 0, 255}, so blue 255 marks To.
            for (A_long y = 0; y < 30; y += 7)
                for (A_long x = 0; x < 40; x += 7) ASSERT_EQ(inst->output().pixel<PF_Pixel>(x, y)->blue, 255);
        }
    }
    // Half way the transition runs.
    inst->setFloat(m().completion, 50);
    // A completion halfway through must iterate at least once and change the picture.
    host.probes().log().clear();
    ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
    EXPECT_GE(iterations(), 1u);
    EXPECT_FALSE(sameAsInput(*inst));
}

// Layer 1 has no layer set, so To is empty, and at completion 100 every output pixel must be
// transparent.
TEST_P(TransitionModules, ALayerControlWithoutALayerIsTransparent) {
    auto inst = instance(40, 30);
    inst->setFloat(m().completion, 100);
    ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
    for (A_long y = 0; y < 30; ++y)
        for (A_long x = 0; x < 40; ++x) ASSERT_EQ(inst->output().pixel<PF_Pixel>(x, y)->alpha, 0);
}

// Where a layer of each size lands in the frame: scaled down keeping its
// aspect ratio when larger, centred unscaled when it fits.
TEST_P(TransitionModules, LayersAreFittedIntoTheFrame) {
    // d is the rect the layer is expected to cover: left, top, right and bottom, with right and
    // bottom exclusive.
    struct Case {
        A_long frameW, frameH, layerW, layerH;
        PF_Rect d;
    };
    // 1920×1080 into 1280×720 scales by 2/3 to fill the frame. 2000×500 scales by 0.96 to
    // 1920×480, so it sits at top (1080 − 480)/2 = 300. 1000×1000 fits and is centred at ((1920 −
    // 1000)/2, (1080 − 1000)/2) = (460, 40).
    for (Case const& c : {
             Case{1280, 720, 1920, 1080, {0, 0, 1280, 720}},
             Case{1920, 1080, 2000, 500, {0, 300, 1920, 780}},
             Case{1920, 1080, 1000, 1000, {460, 40, 1460, 1040}},
             Case{1920, 1080, 1001, 1000, {459, 40, 1461, 1040}},
             Case{200, 100, 200, 100, {0, 0, 200, 100}},
         }) {
        SCOPED_TRACE(testing::Message()
                     << c.layerW << "x" << c.layerH << " into " << c.frameW << "x" << c.frameH);
        auto inst = instance(c.frameW, c.frameH);
        inst->setLayer(m().layer1, layer(c.layerW, c.layerH, {255, 0, 0, 255}));
        inst->setFloat(m().completion, 100);
        host.probes().log().clear();
        ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
        // A layer of the frame's size is used as it is; others are copied
        // into a world of the frame's size.
        bool const same = c.layerW == c.frameW && c.layerH == c.frameH;
        // A layer that already has the frame's size needs no world of its own, so no world is
        // made. Any other size gets exactly one.
        EXPECT_EQ(host.probes().log().count("new_world"), same ? 0u : 1u);
        auto alpha = [&](A_long x, A_long y) { return inst->output().pixel<PF_Pixel>(x, y)->alpha; };
        // The edges are probed at the middle of each side. The pixels just inside d must be
        // opaque, and those just outside, where they lie on the frame, must be transparent.
        A_long const midX = (c.d.left + c.d.right) / 2;
        A_long const midY = (c.d.top + c.d.bottom) / 2;
        EXPECT_EQ(alpha(c.d.left, midY), 255);
        EXPECT_EQ(alpha(c.d.right - 1, midY), 255);
        EXPECT_EQ(alpha(midX, c.d.top), 255);
        EXPECT_EQ(alpha(midX, c.d.bottom - 1), 255);
        if (c.d.left > 0) {
            EXPECT_EQ(alpha(c.d.left - 1, midY), 0);
        }
        if (c.d.right < c.frameW) {
            EXPECT_EQ(alpha(c.d.right, midY), 0);
        }
        if (c.d.top > 0) {
            EXPECT_EQ(alpha(midX, c.d.top - 1), 0);
        }
        if (c.d.bottom < c.frameH) {
            EXPECT_EQ(alpha(midX, c.d.bottom), 0);
        }
    }
}

// A 16-bit layer against the 8-bit input must make the render fail with PF_Err_BAD_CALLBACK_PARAM.
TEST_P(TransitionModules, ALayerAtAnotherDepthIsRefused) {
    auto inst = instance(16, 16);
    inst->setLayer(m().layer1, layer(16, 16, {}, PF_PixelFormat_ARGB64));
    inst->setFloat(m().completion, 50);
    EXPECT_EQ(inst->renderFrame().err, PF_Err_BAD_CALLBACK_PARAM);
}

// A cancelled abort poll and each hidden suite must end the render with their own error. The final
// successful render shows that none of these failures leaves state that blocks the next frame.
TEST_P(TransitionModules, AbortAndMissingSuites) {
    // Tall enough that the first band, which polls the abort, has rows for
    // any thread count.
    auto inst = instance(16, 256);
    inst->setFloat(m().completion, 40);
    host.probes().faults().fail("abort", 1, PF_Interrupt_CANCEL);
    EXPECT_EQ(inst->renderFrame().err, PF_Interrupt_CANCEL);
    host.probes().faults().clear();
    // Each suite is hidden for one render and restored before the next is hidden, so each failure
    // has a single cause.
    for (auto const& [name, version] : {std::pair<char const*, int>{"PF Iterate8 Suite", 1},
                                        std::pair<char const*, int>{"AEGP PF Interface Suite", 1}}) {
        host.probes().hideSuite(name, version);
        EXPECT_EQ(inst->renderFrame().err, PF_Err_BAD_CALLBACK_PARAM) << name;
        host.probes().restoreSuite(name, version);
    }
    EXPECT_EQ(inst->renderFrame().err, PF_Err_NONE);
}

// substr(6) drops the "Lumora" prefix, so the instances are named LinearFittingTransition and
// StretchTransition.
INSTANTIATE_TEST_SUITE_P(Both, TransitionModules, testing::Values(LINEAR_FITTING, STRETCH),
                         [](auto const& p) { return std::string(p.param.name).substr(6); });

// ---- the linear fitting transition's paths ----------------------------------------------

class LinearFittingTransitionModule : public TransitionModules {
protected:
    // Collects the width and height, from arguments 0 and 1, of every world made through either
    // the host's new_world or PF_NewWorld, in log order.
    std::vector<std::pair<long long, long long>> worldsMade() {
        std::vector<std::pair<long long, long long>> sizes;
        for (auto const& call : host.probes().log().calls()) {
            if (call.name == "new_world" || call.name == "PF_NewWorld")
                sizes.emplace_back(call.args[0], call.args[1]);
        }
        return sizes;
    }
};

// Direction 90 and its equivalents 450 and −270 take the direct path: no transform_world, and only
// the frame-sized To world is made. Any other angle transforms once and makes three more worlds of
// W×V. At 0 the 40×30 frame turns into 30×40, while 270 keeps 40×30 and still takes the turned
// path.
TEST_P(LinearFittingTransitionModule, DirectionChoosesTheDirectOrTheTurnedPath) {
    struct Case {
        double direction;
        long long W, V;  // 0: direct
    };
    for (Case c : {Case{90, 0, 0}, Case{450, 0, 0}, Case{-270, 0, 0}, Case{270, 40, 30}, Case{0, 30, 40},
                   Case{45, 49, 49}}) {
        auto inst = instance(40, 30);
        inst->setFloat(m().completion, 30);
        inst->setAngle(m().direction, c.direction);
        host.probes().log().clear();
        ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE) << c.direction;
        EXPECT_EQ(host.probes().log().count("transform_world"), c.W != 0 ? 1u : 0u) << c.direction;
        // From, To and the result, turned; the layer control has no layer,
        // so To is a transparent world of the frame's size.
        auto const sizes = worldsMade();
        // From, To and the result each get a turned world.
        std::size_t const turned = c.W != 0 ? 3 : 0;
        ASSERT_EQ(sizes.size(), turned + 1) << c.direction;
        // The first world made is always To, at the frame's 40×30 size.
        EXPECT_EQ(sizes[0], (std::pair<long long, long long>{40, 30}));
        for (std::size_t i = 1; i < sizes.size(); ++i)
            EXPECT_EQ(sizes[i], (std::pair<long long, long long>{c.W, c.V})) << c.direction;
    }
}

// Direction 30 forces the turned path, which must fail without the World Transform suite and
// succeed once the suite is back.
TEST_P(LinearFittingTransitionModule, TheTurnedPathNeedsTheWorldTransform) {
    auto inst = instance(16, 16);
    inst->setFloat(m().completion, 40);
    inst->setAngle(m().direction, 30);
    host.probes().hideSuite("PF World Transform Suite", 1);
    EXPECT_EQ(inst->renderFrame().err, PF_Err_BAD_CALLBACK_PARAM);
    host.probes().restoreSuite("PF World Transform Suite", 1);
    EXPECT_EQ(inst->renderFrame().err, PF_Err_NONE);
}

INSTANTIATE_TEST_SUITE_P(Only, LinearFittingTransitionModule, testing::Values(LINEAR_FITTING),
                         [](auto const&) { return std::string("LinearFittingTransition"); });

// ---- the stretch transition's band -------------------------------------------------------

class StretchTransitionModule : public TransitionModules {};

// Width 0 must give From untouched, even at 50 %, without iterating. With width 100 and centre 0
// at completion 100, exactly one iteration runs: row 2 shows the blue To, and row 27 still equals
// the input.
TEST_P(StretchTransitionModule, TheBandDecidesWhatChanges) {
    using StretchTransitionEffect::CENTER;
    using StretchTransitionEffect::WIDTH;
    auto inst = instance(40, 30);
    inst->setLayer(m().layer1, layer(40, 30, {255, 0, 0, 255}));
    // No width: From whatever the completion.
    inst->setFloat(WIDTH, 0);
    inst->setFloat(m().completion, 50);
    host.probes().log().clear();
    ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
    EXPECT_EQ(iterations(), 0u);
    EXPECT_TRUE(sameAsInput(*inst));
    // A band centred on the top edge at 100 %: the filter runs, the upper
    // half of the rows are To and the lower ones stay From.
    inst->setFloat(WIDTH, 100);
    inst->setFloat(CENTER, 0);
    inst->setFloat(m().completion, 100);
    host.probes().log().clear();
    ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
    EXPECT_EQ(iterations(), 1u);
    EXPECT_EQ(inst->output().pixel<PF_Pixel>(20, 2)->blue, 255) << "To";
    // The whole pixel is compared, so every channel of From must be unchanged at row 27.
    EXPECT_EQ(*inst->output().pixel<PF_Pixel>(20, 27), *inst->input().pixel<PF_Pixel>(20, 27)) << "From";
}

// Without the 8-bit sampling suite, a render in the middle of the transition must fail with
// PF_Err_BAD_CALLBACK_PARAM.
TEST_P(StretchTransitionModule, SamplingSuitesAreNeeded) {
    auto inst = instance(16, 16);
    inst->setFloat(m().completion, 40);
    host.probes().hideSuite("PF Sampling8 Suite", 1);
    EXPECT_EQ(inst->renderFrame().err, PF_Err_BAD_CALLBACK_PARAM);
    host.probes().restoreSuite("PF Sampling8 Suite", 1);
}

INSTANTIATE_TEST_SUITE_P(Only, StretchTransitionModule, testing::Values(STRETCH),
                         [](auto const&) { return std::string("StretchTransition"); });

}  // namespace
