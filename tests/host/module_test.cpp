// Loading test modules and driving them: loader checks, global setup and
// setdown, the parameter store, pre-render and smart render.
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "lumora_host/probes.h"

#include "test_modules.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

using namespace lumora::host;

namespace {

using lumora::test::control;
using lumora::test::modulePath;

// Each case loads a module file built to fail one loader check. The LoadError text must carry both
// the full module path and the phrase for that check, so a message that names only the file or
// only the problem fails the case.
TEST(ModuleLoad, RejectsBadModulesNamingFileAndProblem) {
    Host host;
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"LuTestNoList", "does not export its property list"},
        {"LuTestNoInfo", "does not export LuPluginInfo"},
        {"LuTestOversize", "holds only"},
        {"LuTestWrongName", "does not match the file name 'LuTestWrongName'"},
        {"LuTestNoEntry", "entry point 'MissingFunc'"},
        {"LuTestMissing", "no such module file"},
    };
    for (const Case& c : cases) {
        try {
            Module::load(host, modulePath(c.name));
            // ADD_FAILURE rather than FAIL, so that the remaining cases still run after one module
            // loads when it should not.
            ADD_FAILURE() << c.name << " loaded";
        } catch (const LoadError& e) {
            std::string msg = e.what();
            EXPECT_NE(msg.find(modulePath(c.name)), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
        }
    }
}

// The flag mismatch is not caught at load time, so Module::load must succeed and only globalSetup
// throws. The message must quote both flag words.
TEST(ModuleLoad, FlagMismatchAtGlobalSetupNamesBothWords) {
    Host host;
    auto m = Module::load(host, modulePath("LuTestBadFlags"));
    try {
        m->globalSetup();
        FAIL() << "accepted";
    } catch (const LoadError& e) {
        EXPECT_NE(std::string(e.what()).find("0x02008001"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("0x02008000"), std::string::npos) << e.what();
    }
    m.reset();  // setdown still runs and frees the global data
    // Zero live handles shows that the global data was disposed even though setup ended in an
    // error.
    EXPECT_EQ(host.probes().liveHandles(), 0);
}

TEST(ModuleLoad, SetupAboutSetdownLifecycle) {
    Host host;
    auto m = Module::load(host, modulePath("LuTestOk"));
    EXPECT_EQ(m->properties().name, "LuTestOk");
    m->globalSetup();
    // keeps the library mapped after the module unloads, to read its counters
    void* keep = dlopen(modulePath("LuTestOk").c_str(), RTLD_NOW | RTLD_NOLOAD);
    // control returns the counters that the module keeps inside its own library. That is why the
    // library has to stay mapped until the last read.
    LuTestControl* ctl = control("LuTestOk");
    ASSERT_NE(ctl, nullptr);
    // The count is taken before the reset, so the check below asks for exactly one more setdown,
    // whatever earlier tests left in the shared counter.
    int setdowns = ctl->setdowns;
    EXPECT_EQ(host.probes().registeredPlugins().back(), "LuTestOk");
    EXPECT_NE(m->globalData(), nullptr);
    EXPECT_EQ(host.probes().liveAcquisitions(), 0);
    EXPECT_EQ(m->about(), "LuTestOk v1\rA test module.");
    // After this clear, the dispose count below covers only the sequence-setup command and the
    // unload.
    host.probes().log().clear();
    m->send(PF_Cmd_SEQUENCE_SETUP);
    // The unload must run setdown once and dispose only the global data. It must send exactly one
    // host_dispose_handle and leave no handle live.
    m.reset();
    EXPECT_EQ(ctl->setdowns, setdowns + 1);
    EXPECT_EQ(host.probes().liveHandles(), 0);
    EXPECT_EQ(host.probes().log().count("host_dispose_handle"), 1u);
    // This balances the RTLD_NOLOAD dlopen above, which raised the library's reference count.
    dlclose(keep);
}

TEST(ModuleLoad, GlobalSetupFailureIsALoadError) {
    Host host;
    auto m = Module::load(host, modulePath("LuTestOk"));
    // The first AEGP_RegisterWithAEGP call answers out-of-memory. The host must report this as a
    // LoadError, leave the module not set up and leak no handle.
    host.probes().faults().fail("AEGP_RegisterWithAEGP", 1, PF_Err_OUT_OF_MEMORY);
    EXPECT_THROW(m->globalSetup(), LoadError);
    EXPECT_FALSE(m->isSetUp());
    EXPECT_EQ(host.probes().liveHandles(), 0);
}

TEST(ModuleLoad, InjectedBadAllocIsCaughtByTheModule) {
    Host host;
    auto m = Module::load(host, modulePath("LuTestOk"));
    LuTestControl* ctl = control("LuTestOk");
    int caught = ctl->caughtBadAlloc;
    // The first host_new_handle call throws std::bad_alloc inside the module. The module must
    // catch it itself: caughtBadAlloc rises by one and nothing is logged as escaping the entry
    // point. Setup still fails as a LoadError.
    host.probes().faults().throwBadAlloc("host_new_handle", 1);
    EXPECT_THROW(m->globalSetup(), LoadError);
    EXPECT_EQ(ctl->caughtBadAlloc, caught + 1);
    EXPECT_EQ(host.probes().log().count("exception_escaped_entry"), 0u);
}

// Every test gets a set-up LuTestOk module and one instance on a 200x100 text layer with its
// parameters added. TearDown then requires that no handles, worlds, parameter checkouts or layer
// checkouts are left live.
class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        module = Module::load(host, modulePath("LuTestOk"));
        module->globalSetup();
        ctl = control("LuTestOk");
        *ctl = LuTestControl{};
        inst = std::make_unique<EffectInstance>(*module, LayerSpec{200, 100, AEGP_ObjectType_TEXT});
        ASSERT_EQ(inst->paramsSetup(), PF_Err_NONE);
    }
    void TearDown() override {
        // The instance is destroyed first because it was built from a reference to *module.
        inst.reset();
        module.reset();
        EXPECT_EQ(host.probes().liveHandles(), 0);
        EXPECT_EQ(host.probes().liveWorlds(), 0);
        EXPECT_EQ(host.probes().liveParamCheckouts(), 0);
        EXPECT_EQ(host.probes().liveLayerCheckouts(), 0);
    }
    // Through the callbacks the module gets in its in-data.
    PF_ParamDef checkout(int index, A_long time = 0, A_u_long scale = 30) {
        // The parameter is checked out and at once checked back in. The test keeps a copy of what
        // the module would see, and no checkout stays live for TearDown.
        PF_InData in = inst->probes().makeInData();
        PF_ParamDef d{};
        EXPECT_EQ(in.inter.checkout_param(in.effect_ref, index, time, 1, scale, &d), PF_Err_NONE);
        EXPECT_EQ(in.inter.checkin_param(in.effect_ref, &d), PF_Err_NONE);
        return d;
    }

    Host host;
    std::unique_ptr<Module> module;
    std::unique_ptr<EffectInstance> inst;
    LuTestControl* ctl = nullptr;
};

TEST_F(InstanceTest, ParamsAreNumberedAndArbitraryValueIsACopy) {
    // Index 0 is the input layer and indices 1..8 are the module's eight parameters. Index 9 is
    // therefore the first index out of range.
    ASSERT_EQ(inst->paramCount(), 9);  // with the input layer
    EXPECT_STREQ(inst->definition(1).name, "Mode");
    EXPECT_STREQ(inst->definition(8).name, "Data");
    EXPECT_EQ(inst->probes().customUI().size(), 1u);
    EXPECT_EQ(ctl->arbCalls[PF_Arbitrary_COPY_FUNC], 1);
    PF_ParamDef data = checkout(8);
    EXPECT_NE(data.u.arb_d.value, nullptr);
    EXPECT_NE(data.u.arb_d.value, data.u.arb_d.dephault);
    // There are eight add_param calls for nine parameters, because the input layer is not added
    // through add_param.
    EXPECT_EQ(host.probes().log().count("add_param"), 8u);
    PF_ParamDef layer = checkout(0);
    EXPECT_EQ(layer.param_type, PF_Param_LAYER);
    PF_InData in = inst->probes().makeInData();
    PF_ParamDef d{};
    // Both one past the end and a negative index are refused with the same error.
    EXPECT_EQ(in.inter.checkout_param(in.effect_ref, 9, 0, 1, 30, &d), PF_Err_INVALID_INDEX);
    EXPECT_EQ(in.inter.checkout_param(in.effect_ref, -1, 0, 1, 30, &d), PF_Err_INVALID_INDEX);
    // add_param outside parameter setup is refused
    EXPECT_EQ(in.inter.add_param(in.effect_ref, -1, &d), PF_Err_BAD_CALLBACK_PARAM);
}

TEST_F(InstanceTest, TeardownDisposesArbitraryHandlesAndShowsModuleLeaks) {
    inst.reset();
    // Destroying the instance calls the module's dispose function once for the value and once for
    // the default. Only the global data handle outlives it.
    EXPECT_EQ(ctl->arbCalls[PF_Arbitrary_DISPOSE_FUNC], 2);
    EXPECT_EQ(host.probes().liveHandles(), 1);  // only the global data remains
    inst = std::make_unique<EffectInstance>(*module, LayerSpec{});
    ASSERT_EQ(inst->paramsSetup(), PF_Err_NONE);
    PF_ParamDef data = checkout(8);
    // With this flag the module skips its disposals. The host then reports the value and the
    // default as still live next to the global data, which makes 3. The test disposes both itself
    // so that TearDown sees none.
    ctl->leakArbitrary = true;
    inst.reset();
    EXPECT_EQ(host.probes().liveHandles(), 3);  // value and default left by the module
    EXPECT_TRUE(host.probes().isLiveHandle(data.u.arb_d.value));
    host.probes().disposeHandle(data.u.arb_d.value);
    host.probes().disposeHandle(data.u.arb_d.dephault);
}

TEST_F(InstanceTest, DefaultsInCheckoutUnits) {
    EXPECT_EQ(checkout(1).u.pd.value, 1);
    EXPECT_EQ(checkout(2).u.bd.value, 1);
    EXPECT_EQ(checkout(3).u.sd.value, 10);
    EXPECT_EQ(checkout(4).u.fs_d.value, 0.5);
    // Angles and points are checked out as 16.16 fixed, so whole units are multiplied by 65536.
    // For example, 45 degrees is 45 * 65536.
    EXPECT_EQ(checkout(5).u.ad.value, 45 * 65536);
    PF_ParamDef p = checkout(6);  // 50% x 25% of 200x100
    EXPECT_EQ(p.u.td.x_value, 100 * 65536);
    EXPECT_EQ(p.u.td.y_value, 25 * 65536);
    PF_Pixel c = checkout(7).u.cd.value;
    EXPECT_EQ(c.green, 20);
}

TEST_F(InstanceTest, PointsFollowDownsamplingWithRounding) {
    inst->setPoint(6, 101.0, 33.0);
    // x is halved and y is divided by 3. 101 / 2 = 50.5 gives 50 * 65536 + 32768, and 33 / 3 = 11
    // gives 11 * 65536.
    inst->setDownsample({1, 2}, {1, 3});
    PF_ParamDef p = checkout(6);
    EXPECT_EQ(p.u.td.x_value, 50 * 65536 + 32768);  // 50.5
    EXPECT_EQ(p.u.td.y_value, 11 * 65536);
    inst->setPoint(6, -1.0 / 65536.0, 0);  // -0.5/65536 at 1/2 rounds away from zero
    // -0.5/65536 becomes -1, not 0, which shows that halves round away from zero.
    EXPECT_EQ(checkout(6).u.td.x_value, -1);
}

TEST_F(InstanceTest, KeyframesInterpolateOrHoldByKind) {
    // Slider keys sit at 0/30 and 1/1. 1/1 is the same instant as 30/30, so keys given in
    // different time scales line up.
    inst->setSlider(3, 0, Time{0, 30});
    inst->setSlider(3, 100, Time{1, 1});
    inst->setPopup(1, 1, Time{0, 30});
    inst->setPopup(1, 3, Time{30, 30});
    inst->setAngle(5, 0, Time{0, 30});
    inst->setAngle(5, 90, Time{30, 30});
    inst->setColor(7, PF_Pixel{0, 0, 0, 0}, Time{0, 30});
    inst->setColor(7, PF_Pixel{255, 255, 255, 255}, Time{30, 30});
    struct Case {
        A_long time;
        A_long slider;
        A_long popup;
        PF_Fixed angle;
        A_u_char red;
    } cases[] = {
        {-5, 0, 1, 0, 0},
        {15, 50, 1, 45 * 65536, 128},  // 127.5 rounds up
        {10, 33, 1, 30 * 65536, 85},
        {30, 100, 3, 90 * 65536, 255},
        {90, 100, 3, 90 * 65536, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkout(3, c.time).u.sd.value, c.slider) << c.time;
        EXPECT_EQ(checkout(1, c.time).u.pd.value, c.popup) << c.time;
        EXPECT_EQ(checkout(5, c.time).u.ad.value, c.angle) << c.time;
        EXPECT_EQ(checkout(7, c.time).u.cd.value.red, c.red) << c.time;
    }
    // 300/600 is half a second, the same instant as 15/30, so the slider again gives 50.
    EXPECT_EQ(checkout(3, 300, 600).u.sd.value, 50);  // same instant in another scale
    inst->setSlider(3, 7);                            // a static value replaces the keys
    // The keys are gone, so the static 7 is read even at frame 15, where the keys gave 50.
    EXPECT_EQ(checkout(3, 15).u.sd.value, 7);
}

TEST_F(InstanceTest, ValuesAreValidated) {
    // The slider's range is 0..100 and the popup has choices 1..3. The float value 10.5, NaN and a
    // point at 1e9 are refused, as are a setter for the wrong kind and index 9, which is past the
    // end.
    EXPECT_THROW(inst->setSlider(3, 101), HostError);
    EXPECT_THROW(inst->setPopup(1, 0), HostError);
    EXPECT_THROW(inst->setPopup(1, 4), HostError);
    EXPECT_THROW(inst->setFloat(4, 10.5), HostError);
    EXPECT_THROW(inst->setFloat(4, std::nan("")), HostError);
    EXPECT_THROW(inst->setPoint(6, 1e9, 0), HostError);
    EXPECT_THROW(inst->setCheckbox(3, true), HostError);  // a slider
    EXPECT_THROW(inst->setSlider(9, 1), HostError);
    try {
        // The message has to quote the parameter's name in double quotes and its valid range.
        inst->setSlider(3, 200);
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("\"Count\""), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("0..100"), std::string::npos);
    }
}

TEST_F(InstanceTest, LayerObjectTypeThroughSuites) {
    auto* pfi = static_cast<const AEGP_PFInterfaceSuite1*>(host.probes().findSuite(kAEGPPFInterfaceSuite, 1));
    auto* ls = static_cast<const AEGP_LayerSuite13*>(host.probes().findSuite(kAEGPLayerSuite, 13));
    AEGP_LayerH layer = nullptr;
    // The effect reference from the in-data leads to a layer handle. The layer suite reports the
    // object type given in LayerSpec, and setLayerType changes it on the same handle.
    ASSERT_EQ(pfi->AEGP_GetEffectLayer(inst->probes().effectRef(), &layer), PF_Err_NONE);
    AEGP_ObjectType type = AEGP_ObjectType_NONE;
    ASSERT_EQ(ls->AEGP_GetLayerObjectType(layer, &type), PF_Err_NONE);
    EXPECT_EQ(type, AEGP_ObjectType_TEXT);
    inst->setLayerType(AEGP_ObjectType_VECTOR);
    ASSERT_EQ(ls->AEGP_GetLayerObjectType(layer, &type), PF_Err_NONE);
    EXPECT_EQ(type, AEGP_ObjectType_VECTOR);
    // A pointer that is not an effect reference is refused rather than used.
    EXPECT_EQ(pfi->AEGP_GetEffectLayer(reinterpret_cast<PF_ProgPtr>(&type), &layer),
              PF_Err_BAD_CALLBACK_PARAM);
    // The effect's own reference, which the caller gives back.
    AEGP_EffectRefH e = nullptr;
    // Each effect reference handed out is counted as live until the caller passes it to
    // AEGP_DisposeEffect.
    ASSERT_EQ(pfi->AEGP_GetNewEffectForEffect(1, inst->probes().effectRef(), &e), PF_Err_NONE);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(host.probes().liveEffectRefs(), 1);
    auto* effects = static_cast<const AEGP_EffectSuite2*>(host.probes().findSuite(kAEGPEffectSuite, 2));
    EXPECT_EQ(effects->AEGP_DisposeEffect(e), PF_Err_NONE);
    EXPECT_EQ(host.probes().liveEffectRefs(), 0);
    EXPECT_EQ(pfi->AEGP_GetNewEffectForEffect(1, reinterpret_cast<PF_ProgPtr>(&type), &e),
              PF_Err_BAD_CALLBACK_PARAM);
    // A refused request must also write null to the output, even though e still held the disposed
    // reference before the call.
    EXPECT_EQ(e, nullptr);
}

TEST_F(InstanceTest, RenderFrameCopiesThroughCheckouts) {
    // At half resolution the 200x100 layer's input world is 100x50. (99, 49) is therefore its
    // bottom-right pixel.
    inst->setDownsample({1, 2}, {1, 2});
    World& in = inst->input(PF_PixelFormat_ARGB32);
    ASSERT_EQ(in.get()->width, 100);
    *in.pixel<PF_Pixel>(99, 49) = PF_Pixel{1, 2, 3, 4};
    EffectInstance::FrameResult fr = inst->renderFrame();
    ASSERT_EQ(fr.err, PF_Err_NONE);
    // The module's layer checkout covers the whole downsampled layer, and the pre-render result
    // keeps that request under checkout id 1.
    EXPECT_EQ(ctl->checkout.result_rect.right, 100);
    EXPECT_EQ(ctl->checkout.max_result_rect.bottom, 50);
    EXPECT_EQ(fr.pre.checkouts.at(1).request.rect.right, 100);
    EXPECT_TRUE(ctl->sawPreRenderData);
    // A checkout id that the module never made must be refused and leave the module's output as it
    // was.
    EXPECT_EQ(ctl->badIdErr, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(ctl->badIdUntouched);
    EXPECT_EQ(ctl->pointX, 50 * 65536);  // 100 px at half resolution
    // The pixel written to the input reaches the same place in the output.
    EXPECT_EQ(inst->output().pixel<PF_Pixel>(99, 49)->blue, 4);
    // The pre-render data was deleted exactly once, after the render.
    EXPECT_EQ(ctl->deleteCalls, 1);
}

TEST_F(InstanceTest, LayerPixelsArePlacedInTheLayerFrameLikeTheOutput) {
    // Content 20..120 x 10..60 at full resolution is 10..60 x 5..30 at half.
    inst->setDownsample({1, 2}, {1, 2});
    inst->setLayerContentBounds(PF_Rect{20, 10, 120, 60});
    World& in = inst->input(PF_PixelFormat_ARGB128);
    // The input world spans the whole layer at the downsampled size, but only the content
    // rectangle is checked out.
    ASSERT_EQ(in.get()->width, 100);  // the layer at the downsampled size
    ASSERT_EQ(in.get()->height, 50);
    *in.pixel<PF_PixelFloat>(10, 5) = PF_PixelFloat{1, 2, 3, 4};
    *in.pixel<PF_PixelFloat>(59, 29) = PF_PixelFloat{1, 5, 6, 7};
    *in.pixel<PF_PixelFloat>(9, 5) = PF_PixelFloat{1, 9, 9, 9};  // outside the checkout
    EffectInstance::FrameResult fr = inst->renderFrame();
    ASSERT_EQ(fr.err, PF_Err_NONE);
    // Both placements are origin then size: (10, 5) with size 50x25, from the content 10..60 x
    // 5..30.
    EXPECT_EQ(std::vector<A_long>(ctl->inPlace, ctl->inPlace + 4), (std::vector<A_long>{10, 5, 50, 25}));
    EXPECT_EQ(std::vector<A_long>(ctl->outPlace, ctl->outPlace + 4), (std::vector<A_long>{10, 5, 50, 25}));
    // Output (0, 0) is input (10, 5), whose red is 2. Output (49, 24) is input (59, 29), whose
    // blue is 7.
    EXPECT_EQ(inst->output().pixel<PF_PixelFloat>(0, 0)->red, 2.0f);
    EXPECT_EQ(inst->output().pixel<PF_PixelFloat>(49, 24)->blue, 7.0f);
    EXPECT_EQ(host.probes().liveWorlds(), 2);  // input and output; the checkout's world ended with the render
}

// The poll count is atomic because iterate_generic may run pollAbort on several worker threads at
// once.
struct AbortPolls {
    PF_InData in;
    std::atomic<int> cancelled{0};
};

// Polls abort four times and counts each refusal. It returns the first answer that is not
// PF_Err_NONE, or PF_Err_NONE if there is none.
PF_Err pollAbort(void* refcon, A_long, A_long, A_long) {
    auto* p = static_cast<AbortPolls*>(refcon);
    PF_Err first = PF_Err_NONE;
    for (int k = 0; k < 4; ++k) {
        PF_Err e = p->in.inter.abort(p->in.effect_ref);
        if (e != PF_Err_NONE) ++p->cancelled;
        if (first == PF_Err_NONE) first = e;
    }
    return first;
}

TEST_F(InstanceTest, AbortAnswersAFaultAtTheKthPollFromWorkers) {
    host.setThreads(4);
    auto* it = static_cast<const PF_Iterate8Suite1*>(
        host.probes().findSuite(kPFIterate8Suite, kPFIterate8SuiteVersion1));
    AbortPolls p{inst->probes().makeInData()};
    long before = host.probes().abortPolls();
    // Eight iterations of four polls each make 32 polls per run.
    ASSERT_EQ(it->iterate_generic(8, &p, pollAbort), PF_Err_NONE);
    EXPECT_EQ(p.cancelled, 0);
    EXPECT_EQ(host.probes().abortPolls() - before, 32);
    // Only the fifth poll in all answers cancel. Later polls answer normally, so exactly one is
    // counted as cancelled and the second run still makes all 32 polls, 64 in all.
    host.probes().faults().fail("abort", 5, PF_Interrupt_CANCEL);
    EXPECT_EQ(it->iterate_generic(8, &p, pollAbort), PF_Interrupt_CANCEL);
    EXPECT_EQ(p.cancelled, 1);
    EXPECT_EQ(host.probes().abortPolls() - before, 64);
    EXPECT_EQ(host.probes().log().count("abort"), 64u);
}

TEST_F(InstanceTest, PreRenderRequestIsClippedToTheLayer) {
    PF_RenderRequest req{};
    // PF_Rect is left, top, right, bottom. Clipped to the 200x100 layer, this request becomes 0,
    // 90, 50, 100.
    req.rect = PF_Rect{-10, 90, 50, 300};
    PreRenderResult r;
    ASSERT_EQ(inst->preRender(req, r), PF_Err_NONE);
    EXPECT_EQ(r.checkouts.at(1).result.result_rect.left, 0);
    EXPECT_EQ(r.checkouts.at(1).result.result_rect.bottom, 100);
    EXPECT_EQ(r.checkouts.at(1).result.result_rect.top, 90);
    // This request lies wholly outside the layer, so the clipped rectangle is empty.
    req.rect = PF_Rect{300, 300, 400, 400};
    ASSERT_EQ(inst->preRender(req, r), PF_Err_NONE);
    EXPECT_EQ(r.checkouts.at(1).result.result_rect.right, 0);  // empty
    // content bounds limit what a checkout covers, scaled outward when downsampled
    inst->setDownsample({1, 2}, {1, 2});
    // At half resolution the edges scale outward: left 11 / 2 = 5.5 becomes 5 and right 51 / 2 =
    // 25.5 becomes 26. Bottom 151 / 2 = 75.5 would be 76 but is clipped to the layer's height of
    // 50.
    inst->setLayerContentBounds(PF_Rect{11, 11, 51, 151});
    req.rect = PF_Rect{0, 0, 100, 100};
    ASSERT_EQ(inst->preRender(req, r), PF_Err_NONE);
    PF_Rect got = r.checkouts.at(1).result.result_rect;
    EXPECT_EQ(got.left, 5);
    EXPECT_EQ(got.right, 26);
    EXPECT_EQ(got.bottom, 50);  // clipped to the layer
    EXPECT_EQ(r.checkouts.at(1).result.max_result_rect.right, 26);
}

TEST_F(InstanceTest, DeleteFuncRunsExactlyOnceOnEveryPath) {
    PF_RenderRequest req{};
    req.rect = inst->layerBounds();
    PreRenderResult r;
    // Pre-render data stays pending until a render or the next pre-render, so nothing has been
    // deleted yet.
    ASSERT_EQ(inst->preRender(req, r), PF_Err_NONE);
    EXPECT_EQ(ctl->deleteCalls, 0);
    ASSERT_EQ(inst->preRender(req, r), PF_Err_NONE);  // no render followed the first
    EXPECT_EQ(ctl->deleteCalls, 1);
    ctl->preRenderFail = PF_Err_OUT_OF_MEMORY;
    EXPECT_EQ(inst->preRender(req, r), PF_Err_OUT_OF_MEMORY);  // pending one, then the failed one
    EXPECT_EQ(ctl->deleteCalls, 3);
    // with no pre-render pending the render goes out without data or checkouts
    EXPECT_EQ(inst->smartRender(nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_FALSE(ctl->sawPreRenderData);
    EXPECT_EQ(ctl->deleteCalls, 3);
    ctl->preRenderFail = PF_Err_NONE;
    ASSERT_EQ(inst->preRender(req, r), PF_Err_NONE);
    // The pending data from the last pre-render is deleted when the instance is destroyed.
    inst.reset();  // teardown without a render
    EXPECT_EQ(ctl->deleteCalls, 4);
}

}  // namespace
