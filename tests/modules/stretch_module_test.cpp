// The stretch module driven through our host, as the real host drives it.
#include "lumora_host/host.h"
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "support/host_fixture.h"
#include "stretch/LumoraParams.h"

#include "lumora/plugin/default.h"
#include "lumora/plugin/plugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace lumora::host;
using namespace Stretcher;

namespace {

// Drives the stretch module through the test host; the helper sends global setup directly so a
// test sees the raw error and output record.
class StretchModule : public lumora::test::HostTest {
protected:
    void SetUp() override { module = &HostTest::module("LumoraStretch", false); }

    // Zeroes the output before sending, so the checks on global_data after a failed setup read a
    // known null rather than leftover stack bytes.
    PF_Err globalSetup(PF_OutData& out) {
        PF_InData in = module->baseInData();
        std::memset(&out, 0, sizeof(out));
        return module->send(PF_Cmd_GLOBAL_SETUP, in, out, nullptr, nullptr, nullptr);
    }

    Module* module = nullptr;
};

// The expected flags and version are compared as raw values; the module's reported version must
// match the one its global setup writes back.
TEST_F(StretchModule, IdentifiesItselfAndSetsUp) {
    PropertyList const& p = module->properties();
    EXPECT_EQ(p.name, "LumoraStretch");
    EXPECT_EQ(p.matchName, "LumoraStretch");
    EXPECT_EQ(p.category, "Lumora");
    EXPECT_EQ(p.entryPoint, "EntryPointFunc");
    EXPECT_EQ(p.outFlags, 0x06008000u);
    EXPECT_EQ(p.outFlags2, 0x00001400u);
    EXPECT_EQ(p.version, 0x00080601u);

    module->globalSetup();
    EXPECT_EQ(module->lastOut().my_version, 0x00080601u);
    ASSERT_NE(module->globalData(), nullptr);
    ASSERT_EQ(host.probes().registeredPlugins().size(), 1u);
    // The name the module registers with the host is expected exactly as it stands.
    EXPECT_EQ(host.probes().registeredPlugins()[0], "Error!");
    auto const* data = static_cast<Lumora::Default::GlobalData const*>(*module->globalData());
    // The host hands out plugin ids from 1, so the first module set up in a fresh host gets id 1.
    EXPECT_EQ(data->pluginId, 1);  // the first id the host hands out
    // Global setup leaves exactly one live handle behind: the global data.
    EXPECT_EQ(host.probes().liveHandles(), 1);
}

TEST_F(StretchModule, About) {
    module->globalSetup();
    EXPECT_EQ(module->about(), "LumoraStretch, v1.0.0\rCopyright 2015-2016 Lumora");
}

// Each case fails the first call of one host function and checks that setup returns the mapped
// error, leaves global_data null and frees every handle it had made.
TEST_F(StretchModule, GlobalSetupFailuresLeaveNoHandle) {
    struct Case {
        char const* call;
        bool badAlloc;
        PF_Err injected;
        PF_Err expected;
    };
    Case const cases[] = {
        {"host_new_handle", false, 1, PF_Err_INTERNAL_STRUCT_DAMAGED},
        {"host_lock_handle", false, 1, PF_Err_INTERNAL_STRUCT_DAMAGED},
        {"AEGP_RegisterWithAEGP", false, 99, 99},
        {"AEGP_RegisterWithAEGP", true, 0, PF_Err_OUT_OF_MEMORY},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.call);
        // Faults are cleared first so that only this case's injected failure is active.
        host.probes().faults().clear();
        if (c.badAlloc) {
            host.probes().faults().throwBadAlloc(c.call, 1);
        } else {
            host.probes().faults().fail(c.call, 1, c.injected);
        }
        PF_OutData out;
        EXPECT_EQ(globalSetup(out), c.expected);
        EXPECT_EQ(out.global_data, nullptr);
        EXPECT_EQ(host.probes().liveHandles(), 0);
    }
    // Hiding version 7 of the utility suite makes setup fail with PF_Err_BAD_CALLBACK_PARAM, again
    // without leaking a handle.
    host.probes().faults().clear();
    host.probes().hideSuite("AEGP Utility Suite", 7);
    PF_OutData out;
    EXPECT_EQ(globalSetup(out), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(host.probes().liveHandles(), 0);
}

TEST_F(StretchModule, UnlistedCommandsDoNothing) {
    module->globalSetup();
    // The value 99 is outside the command set, so unknown values are covered as well as listed
    // commands the module ignores.
    PF_Cmd const unlisted[] = {PF_Cmd_UNUSED_0, PF_Cmd_SEQUENCE_SETUP, PF_Cmd_RENDER, 99};
    for (PF_Cmd cmd : unlisted) {
        host.probes().log().clear();
        EXPECT_EQ(module->send(cmd), PF_Err_NONE) << cmd;
        // An empty call log shows the module made no host calls at all for these commands.
        EXPECT_EQ(host.probes().log().calls().size(), 0u) << cmd;
    }
}

// An event with no global data is reported as damage; the same command succeeds once setup has
// run.
TEST_F(StretchModule, EventWithoutGlobalDataFails) {
    // No global setup: the module has no global data.
    EXPECT_EQ(module->send(PF_Cmd_EVENT), PF_Err_INTERNAL_STRUCT_DAMAGED);
    module->globalSetup();
    EXPECT_EQ(module->send(PF_Cmd_EVENT), PF_Err_NONE);
}

TEST_F(StretchModule, ArbitraryCallbackForAnotherParameterIsIgnored) {
    module->globalSetup();
    PF_ArbParamsExtra extra;
    std::memset(&extra, 0, sizeof(extra));
    // The id is 35, while the custom channel's arbitrary data uses id 36 (see the parameter setup
    // test), so the module must leave this callback alone.
    extra.id = 35;
    extra.which_function = PF_Arbitrary_NEW_FUNC;
    PF_ArbitraryH made = nullptr;
    extra.u.new_func_params.arbPH = &made;
    host.probes().log().clear();
    EXPECT_EQ(module->send(PF_Cmd_ARBITRARY_CALLBACK, nullptr, nullptr, &extra), PF_Err_NONE);
    // The handle slot stays null and no handle is made, which shows the callback was not treated
    // as the module's own.
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(host.probes().log().count("host_new_handle"), 0u);
}

class StretchInstance : public StretchModule {
protected:
    // Every instance test starts from a set-up module and one instance on a 1920x1080 footage
    // layer.
    void SetUp() override {
        StretchModule::SetUp();
        module->globalSetup();
        instance = std::make_unique<EffectInstance>(*module, LayerSpec{1920, 1080, AEGP_ObjectType_AV});
    }
    // Drops the instance when the fixture calls release, so it is gone before the module it refers
    // to.
    void release() override { instance.reset(); }
    std::unique_ptr<EffectInstance> instance;
};

TEST_F(StretchInstance, ParameterSetupAddsTheTableInOrder) {
    ASSERT_EQ(instance->paramsSetup(), PF_Err_NONE);
    // Reports 46 parameters: the 45 table rows added here plus the input layer at index 0, which
    // is never added.
    EXPECT_EQ(module->lastOut().num_params, 46);
    ASSERT_EQ(instance->paramCount(), 46);
    EXPECT_EQ(host.probes().log().count("add_param"), 45u);
    for (auto const& call : host.probes().log().calls()) {
        if (call.name == "add_param") {
            ASSERT_FALSE(call.args.empty());
            // Each add passes index -1, which appends, so the rows land in table order.
            EXPECT_EQ(call.args[0], -1);
        }
    }
    // Row r's definition carries id r for every row, so the ids and the table positions agree.
    for (int r = 1; r <= PARAM_COUNT; ++r) {
        EXPECT_EQ(instance->definition(r).uu.id, r);
    }
    ASSERT_EQ(instance->probes().customUI().size(), 1u);
    EXPECT_EQ(instance->probes().customUI()[0].events, 7);

    PF_ParamDef const& custom = instance->definition(CUSTOM_CHANNEL);
    EXPECT_EQ(custom.param_type, PF_Param_ARBITRARY_DATA);
    EXPECT_EQ(custom.ui_flags, PF_PUI_TOPIC);
    EXPECT_STREQ(custom.name, "Custom Channel");
    EXPECT_EQ(custom.u.arb_d.id, 36);
    ASSERT_NE(custom.u.arb_d.dephault, nullptr);
    // The default of the custom channel is a 256-byte handle that holds the expression text.
    EXPECT_EQ(host.probes().handleSize(custom.u.arb_d.dephault), 256u);
    EXPECT_STREQ(static_cast<char const*>(*custom.u.arb_d.dephault), "a * r * s");

    PF_ParamDef const& direction = instance->definition(DIRECTION);
    EXPECT_EQ(direction.param_type, PF_Param_ANGLE);
    EXPECT_EQ(direction.u.ad.dephault, 5898240);
    EXPECT_EQ(direction.flags, PF_ParamFlag_COLLAPSE_TWIRLY);
    PF_ParamDef const& center = instance->definition(CENTER);
    EXPECT_EQ(center.u.td.x_dephault, 3276800);
    EXPECT_EQ(center.u.td.restrict_bounds, 0);
    PF_ParamDef const& reference = instance->definition(REFERENCE_COLOR);
    EXPECT_EQ(reference.u.cd.dephault.red, 255);
    EXPECT_EQ(reference.u.cd.dephault.green, 0);
    EXPECT_EQ(instance->definition(BLENDING_MODE).u.pd.num_choices, 31);
    PF_ParamDef const& lightness = instance->definition(START_LIGHTNESS);
    EXPECT_EQ(lightness.u.fs_d.display_flags, PF_ValueDisplayFlag_PERCENT);
    EXPECT_EQ(lightness.u.fs_d.precision, 1);
    EXPECT_EQ(lightness.u.fs_d.valid_max, 10000.0f);
    EXPECT_EQ(lightness.u.fs_d.slider_max, 200.0f);
    EXPECT_EQ(instance->definition(TYPE).flags, 0);
}

// Each case fails the nth call of one host function with 4242 and checks that setup returns it,
// how many rows were added and whether num_params was set.
TEST_F(StretchInstance, ParameterSetupFailures) {
    struct Case {
        char const* what;
        char const* call;
        int nth;
        std::size_t adds;  // add_param calls made
        A_long numParams;  // 0: not set
    };
    Case const cases[] = {
        {"row 10 fails: rows 11-35 skipped, row 36 still added", "add_param", 10, 11, 46},
        {"row 36 fails: setup stops", "add_param", 36, 36, 0},
        {"row 40 fails: setup stops", "add_param", 40, 40, 46},
        {"registration of the custom UI fails", "register_ui", 1, 45, 46},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh instance per case keeps one case's partly added rows from affecting the next.
        EffectInstance fresh(*module);
        host.probes().log().clear();
        host.probes().faults().clear();
        host.probes().faults().fail(c.call, c.nth, 4242);
        EXPECT_EQ(fresh.paramsSetup(), 4242);
        EXPECT_EQ(host.probes().log().count("add_param"), c.adds);
        EXPECT_EQ(module->lastOut().num_params, c.numParams);
    }
    host.probes().faults().clear();
}

// Failing the only handle allocation that parameter setup makes gives PF_Err_OUT_OF_MEMORY, and
// only rows 1 to 35 are added: row 36 and all later rows are left out.
TEST_F(StretchInstance, NoCustomChannelWithoutItsDefault) {
    // The 256-byte default of "Custom Channel" is the only handle parameter
    // setup makes: without it the parameter is not handed to the host.
    host.probes().faults().fail("host_new_handle", 1, 1);
    EXPECT_EQ(instance->paramsSetup(), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(host.probes().log().count("add_param"), 35u);
    host.probes().faults().clear();
}

// Builds a zeroed render request for one rectangle with all four channels set in the mask.
PF_RenderRequest request(A_long l, A_long t, A_long r, A_long b) {
    PF_RenderRequest req;
    std::memset(&req, 0, sizeof(req));
    req.rect = {l, t, r, b};
    req.channel_mask = PF_ChannelMask_ARGB;
    return req;
}

// The layer checkout covers the whole downsampled layer, widened to the request where the request
// reaches further.
TEST_F(StretchInstance, PreRenderAsksForTheWholeLayer) {
    ASSERT_EQ(instance->paramsSetup(), PF_Err_NONE);
    struct Case {
        PF_RationalScale ds;
        PF_Rect in;
        PF_Rect asked;
    };
    Case const cases[] = {
        {{1, 2}, {100, 100, 500, 400}, {0, 0, 960, 540}},
        {{1, 2}, {-10, -5, 2000, 1200}, {-10, -5, 2000, 1200}},
        {{1, 3}, {0, 0, 10, 10}, {0, 0, 640, 360}},
        {{1, 1}, {5, 5, 6, 6}, {0, 0, 1920, 1080}},
    };
    for (auto const& c : cases) {
        instance->setDownsample(c.ds, c.ds);
        PreRenderResult result;
        ASSERT_EQ(instance->preRender(request(c.in.left, c.in.top, c.in.right, c.in.bottom), result),
                  PF_Err_NONE);
        ASSERT_EQ(result.checkouts.count(0), 1u);
        LayerCheckout const& checkout = result.checkouts.at(0);
        EXPECT_EQ(checkout.index, 0);
        EXPECT_EQ(checkout.request.rect.left, c.asked.left);
        EXPECT_EQ(checkout.request.rect.top, c.asked.top);
        EXPECT_EQ(checkout.request.rect.right, c.asked.right);
        EXPECT_EQ(checkout.request.rect.bottom, c.asked.bottom);
        EXPECT_EQ(checkout.request.preserve_rgb_of_zero_alpha, 1);
        EXPECT_TRUE(result.output.flags & PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS);
        ASSERT_NE(result.output.pre_render_data, nullptr);
        // The pre-render data is a 1080-byte handle holding the parameter values for the render.
        EXPECT_EQ(host.probes().handleSize(static_cast<PF_Handle>(result.output.pre_render_data)), 1080u);
    }
}

// Pre-render checks out and checks in each parameter once, 44 in all: the 45 rows minus the custom
// channel, which is never read here.
TEST_F(StretchInstance, PreRenderReadsEveryValueOnce) {
    ASSERT_EQ(instance->paramsSetup(), PF_Err_NONE);
    instance->setFloat(LENGTH, 300.0);
    instance->setPopup(WRAP, WRAP_ITEM_REPEAT);
    host.probes().log().clear();
    PreRenderResult result;
    ASSERT_EQ(instance->preRender(request(0, 0, 1920, 1080), result), PF_Err_NONE);
    EXPECT_EQ(host.probes().log().count("checkout_param"), 44u);  // every row but the custom channel
    EXPECT_EQ(host.probes().log().count("checkin_param"), 44u);
    // The pre-render data holds one value slot per row, indexed by id minus one, as the render
    // test's values[LENGTH - 1] shows.
    auto const* slots = static_cast<Lumora::Plugin::ParameterUnionValue const*>(
        *static_cast<PF_Handle>(result.output.pre_render_data));
    EXPECT_EQ(slots[7].real, 300.0);
    EXPECT_EQ(slots[39].integer, 3);
    EXPECT_EQ(slots[6].real, 90.0);
    EXPECT_TRUE(slots[44].boolean);
    // Slot 35 belongs to row 36, the custom channel; since it is never checked out, all of its
    // bytes stay zero.
    for (auto b : slots[35].bytes) EXPECT_EQ(b, 0);  // the custom channel stays zero
}

// With Grow Bounds on, text and shape layers get the whole frame as their result; footage, and any
// layer with the checkbox off, keeps its content bounds.
TEST_F(StretchInstance, GrowBoundsOnTextAndShapeLayers) {
    ASSERT_EQ(instance->paramsSetup(), PF_Err_NONE);
    // A layer checkout covering only part of the frame, as a text layer's does.
    struct Case {
        char const* what;
        AEGP_ObjectType type;
        bool grow;
        bool grown;
    };
    Case const cases[] = {
        {"footage", AEGP_ObjectType_AV, true, false},
        {"text", AEGP_ObjectType_TEXT, true, true},
        {"shape", AEGP_ObjectType_VECTOR, true, true},
        {"text, grow bounds off", AEGP_ObjectType_TEXT, false, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        instance->setLayerType(c.type);
        instance->setCheckbox(GROW_BOUNDS, c.grow);
        // The content bounds 10,10,50,50 cover only part of the 1920x1080 frame, so a grown result
        // can be told apart from one left as it is.
        instance->setLayerContentBounds(PF_Rect{10, 10, 50, 50});
        PreRenderResult result;
        ASSERT_EQ(instance->preRender(request(0, 0, 1920, 1080), result), PF_Err_NONE);
        PF_Rect const expected = c.grown ? PF_Rect{0, 0, 1920, 1080} : PF_Rect{10, 10, 50, 50};
        EXPECT_EQ(result.output.result_rect.left, expected.left);
        EXPECT_EQ(result.output.result_rect.right, expected.right);
        EXPECT_EQ(result.output.result_rect.bottom, expected.bottom);
        // The maximum result rectangle must contain the expected result rectangle on the three
        // sides checked.
        EXPECT_LE(result.output.max_result_rect.left, expected.left);
        EXPECT_GE(result.output.max_result_rect.right, expected.right);
        EXPECT_GE(result.output.max_result_rect.bottom, expected.bottom);
    }

    // An empty result is left as the host checked it out.
    instance->setLayerType(AEGP_ObjectType_TEXT);
    instance->setCheckbox(GROW_BOUNDS, true);
    // A zero-width content rectangle, 5 to 5, stays empty even on a text layer with Grow Bounds
    // on.
    instance->setLayerContentBounds(PF_Rect{5, 5, 5, 9});
    PreRenderResult empty;
    ASSERT_EQ(instance->preRender(request(0, 0, 1920, 1080), empty), PF_Err_NONE);
    EXPECT_EQ(empty.output.result_rect.right - empty.output.result_rect.left, 0);

    // An object-type error is the command's answer; nothing is united.
    host.probes().faults().fail("AEGP_GetLayerObjectType", 1, 77);
    instance->setLayerContentBounds(PF_Rect{10, 10, 50, 50});
    PreRenderResult failed;
    EXPECT_EQ(instance->preRender(request(0, 0, 1920, 1080), failed), 77);
    EXPECT_EQ(failed.output.result_rect.right, 0);
    host.probes().faults().clear();
}

// Each case fails one call with 55 and checks the mapped error, plus that pre-render keeps no new
// handle and holds no parameter checkouts after the failure.
TEST_F(StretchInstance, PreRenderFailures) {
    ASSERT_EQ(instance->paramsSetup(), PF_Err_NONE);
    struct Case {
        char const* call;
        int nth;
        PF_Err expected;
    };
    Case const cases[] = {
        {"host_new_handle", 1, PF_Err_OUT_OF_MEMORY},
        {"host_lock_handle", 1, PF_Err_OUT_OF_MEMORY},
        {"checkout_param", 3, 55},
        {"checkout_layer", 1, 55},
        {"AEGP_GetEffectLayer", 1, 55},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.call);
        host.probes().faults().clear();
        host.probes().faults().fail(c.call, c.nth, 55);
        long const before = host.probes().liveHandles();
        PreRenderResult result;
        EXPECT_EQ(instance->preRender(request(0, 0, 1920, 1080), result), c.expected);
        EXPECT_EQ(host.probes().liveHandles(), before);  // nothing kept after a failure
        EXPECT_EQ(host.probes().liveParamCheckouts(), 0);
    }
    host.probes().faults().clear();
    // A bad_alloc thrown from the layer checkout is turned into PF_Err_OUT_OF_MEMORY.
    host.probes().faults().throwBadAlloc("checkout_layer", 1);
    PreRenderResult result;
    EXPECT_EQ(instance->preRender(request(0, 0, 1920, 1080), result), PF_Err_OUT_OF_MEMORY);
    host.probes().faults().clear();
}

// At 1/8 resolution the defaults put the start circle at 37.5 and the end
// circle at 100 render pixels around the layer's middle (120, 67.5): inside
// the start circle and beyond the end circle the layer stays as it is, in the
// ring every pixel shows the start circle on its ray.
TEST_F(StretchInstance, RadialShapeDrawsTheStartCircleOutward) {
    // Each input pixel stores its own coordinates, with red x and green y, beside alpha 255 and
    // blue 7, so an output pixel shows which source pixel it came from; at 1/8 the layer is
    // 240x135, so x and y both fit in a byte.
    ASSERT_EQ(instance->paramsSetup(), PF_Err_NONE);
    instance->setPopup(SHAPE, SHAPE_RADIAL);
    instance->setDownsample({1, 8}, {1, 8});
    World& input = instance->input(PF_PixelFormat_ARGB32);
    PF_EffectWorld* in = input.get();
    for (A_long y = 0; y < in->height; ++y) {
        for (A_long x = 0; x < in->width; ++x) {
            *input.pixel<PF_Pixel>(x, y) = {255, static_cast<A_u_char>(x), static_cast<A_u_char>(y), 7};
        }
    }
    auto frame = instance->renderFrame();
    ASSERT_EQ(frame.err, PF_Err_NONE);
    World& output = instance->output();
    ASSERT_EQ(output.get()->width, in->width);
    ASSERT_EQ(output.get()->height, in->height);
    // For example, pixel (190, 67) lies at r about 70 inside the ring, so it should show the
    // start-circle point on its ray: red about 120 + 70*37.5/70 = 157.5 and green about 67.5 -
    // 0.5*37.5/70, or about 67.2.
    double const cx = 120, cy = 67.5, r0 = 37.5, end = 100;
    for (A_long y = 0; y < in->height; ++y) {
        for (A_long x = 0; x < in->width; ++x) {
            double const r = std::hypot(x - cx, y - cy);
            PF_Pixel const got = *output.pixel<PF_Pixel>(x, y);
            if (r < r0 || r > end) {
                // Outside the ring the four bytes must match the input exactly.
                ASSERT_EQ(std::memcmp(&got, input.pixel<PF_Pixel>(x, y), 4), 0) << x << "," << y;
            } else if (r > r0 + 1 && r < end - 1) {
                ASSERT_NEAR(got.red, cx + (x - cx) * r0 / r, 1.0) << x << "," << y;
                ASSERT_NEAR(got.green, cy + (y - cy) * r0 / r, 1.0) << x << "," << y;
            }
        }
    }
    // The render checks in every layer it checked out.
    EXPECT_EQ(host.probes().liveLayerCheckouts(), 0);
}

TEST_F(StretchInstance, RenderFailures) {
    ASSERT_EQ(instance->paramsSetup(), PF_Err_NONE);
    instance->input(PF_PixelFormat_ARGB32);

    // No pre-render data.
    EXPECT_EQ(instance->smartRender(instance->input().get(), instance->input().get()),
              PF_Err_BAD_CALLBACK_PARAM);

    struct Case {
        char const* call;
        int nth;
        PF_Err expected;
    };
    // After a pre-render, the render's own handle calls fail. A render locks
    // the global data first, then the pre-render data, then the values.
    Case const cases[] = {
        {"host_lock_handle", 1, PF_Err_BAD_CALLBACK_PARAM},       // the global data
        {"host_lock_handle", 2, PF_Err_BAD_CALLBACK_PARAM},       // the pre-render data
        {"host_new_handle", 1, PF_Err_INTERNAL_STRUCT_DAMAGED},   // the values
        {"host_lock_handle", 3, PF_Err_INTERNAL_STRUCT_DAMAGED},  // locking the values
    };
    // Each case runs a good pre-render, then fails one handle call inside the render and checks
    // the error it maps to.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.call);
        PreRenderResult pre;
        ASSERT_EQ(instance->preRender(request(0, 0, 1920, 1080), pre), PF_Err_NONE);
        auto const preData = static_cast<PF_Handle>(pre.output.pre_render_data);
        host.probes().faults().clear();
        host.probes().faults().fail(c.call, c.nth, 1);
        World out(host, instance->input().get()->width, instance->input().get()->height,
                  PF_PixelFormat_ARGB32);
        EXPECT_EQ(instance->smartRender(instance->input().get(), out.get()), c.expected);
        host.probes().faults().clear();
        // Whatever happens, the pre-render data must not be left locked by the failed render.
        EXPECT_EQ(host.probes().lockCount(preData), host.probes().isLiveHandle(preData) ? 0 : -1);
        EXPECT_FALSE(host.probes().isLiveHandle(preData));  // the host deleted it after the render
    }
}

}  // namespace

// ---- what the entry point hands to the render ------------------------------

#include <dlfcn.h>

namespace {

// Must match the spy struct the test build exports field for field, since the exported symbol is
// read through this type.
struct RenderSpy {
    int calls;
    int pluginId;
    bool skipCustomChannel;
    Lumora::Plugin::ParameterValue values[PARAM_COUNT];
};

// Each module's exported render checks the value table against its own definitions before reading
// anything else, so null host records are never touched.
TEST(PublishedRender, EveryModuleRefusesValuesThatAreNotItsTable) {
    for (const char* name : {"LumoraStretch", "LumoraVorla", "LumoraLinearFitting",
                             "LumoraLinearFittingTransition", "LumoraStretchTransition"}) {
        SCOPED_TRACE(name);
        std::string const path = std::string(LUMORA_TEST_MODULE_DIR) + "/" + name + ".so";
        void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(dl, nullptr) << dlerror();
        auto const* info = static_cast<LuPluginInfoRecord const*>(dlsym(dl, "LuPluginInfo"));
        ASSERT_NE(info, nullptr);
        // Builds a table that matches the module's own ids and kinds exactly; each check below
        // then breaks a single field.
        std::vector<Lumora::Plugin::ParameterValue> values(static_cast<std::size_t>(info->paramCount));
        for (std::size_t r = 0; r < values.size(); ++r) {
            values[r].id = info->paramDefs[r].id;
            values[r].kind = info->paramDefs[r].kind;
        }
        // A bad parameter of the call, as missing pre-render values are:
        // refused before anything is read.
        values.back().kind += 1;
        EXPECT_EQ(info->smartRender(1, nullptr, nullptr, nullptr, values.data(), false),
                  PF_Err_BAD_CALLBACK_PARAM);
        // The kind is restored before the id is changed, so each call carries exactly one
        // mismatch.
        values.back().kind -= 1;
        values.front().id += 100;
        EXPECT_EQ(info->smartRender(1, nullptr, nullptr, nullptr, values.data(), false),
                  PF_Err_BAD_CALLBACK_PARAM);
        EXPECT_EQ(info->smartRender(1, nullptr, nullptr, nullptr, nullptr, false), PF_Err_BAD_CALLBACK_PARAM);
        dlclose(dl);
    }
}

// Loads the spy build and checks that the values pre-render stored reach the render unchanged for
// all 45 rows.
TEST(StretchRenderValues, EveryRowReachesTheRenderAsItsIdKindAndValue) {
    Host host;
    std::string const path = std::string(LUMORA_TEST_SPY_DIR) + "/LumoraStretch.so";
    {
        auto module = Module::load(host, path);
        module->globalSetup();
        EffectInstance instance(*module);
        ASSERT_EQ(instance.paramsSetup(), PF_Err_NONE);
        instance.setFloat(LENGTH, 123.5);
        instance.setAngle(DIRECTION, 45.0);
        instance.setPoint(CENTER, 100.0, 20.0);
        instance.input(PF_PixelFormat_ARGB32);

        PF_RenderRequest req;
        std::memset(&req, 0, sizeof(req));
        req.rect = {0, 0, 1920, 1080};
        PreRenderResult pre;
        ASSERT_EQ(instance.preRender(req, pre), PF_Err_NONE);
        auto const* slots = static_cast<Lumora::Plugin::ParameterUnionValue const*>(
            *static_cast<PF_Handle>(pre.output.pre_render_data));
        // The slots are copied before the render, because the host deletes the pre-render data
        // once the render ends.
        Lumora::Plugin::ParameterUnionValue copy[PARAM_COUNT];
        std::memcpy(copy, slots, sizeof(copy));

        World out(host, 1920, 1080, PF_PixelFormat_ARGB32);
        ASSERT_EQ(instance.smartRender(instance.input().get(), out.get()), PF_Err_NONE);

        // RTLD_NOLOAD returns the library the module already loaded without loading it again; the
        // dlclose below drops that extra reference.
        void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(dl, nullptr);
        auto const* spy = static_cast<RenderSpy const*>(dlsym(dl, "LuTestRenderSpy"));
        ASSERT_NE(spy, nullptr);
        EXPECT_EQ(spy->calls, 1);
        EXPECT_EQ(spy->pluginId, 1);
        EXPECT_FALSE(spy->skipCustomChannel);
        auto const* info = static_cast<LuPluginInfoRecord const*>(dlsym(dl, "LuPluginInfo"));
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(info->paramCount, 45);
        for (int r = 0; r < PARAM_COUNT; ++r) {
            EXPECT_EQ(spy->values[r].id, r + 1);
            EXPECT_EQ(spy->values[r].kind, info->paramDefs[r].kind);
            // Each row's 24 value bytes must match the pre-render slot of the same row exactly.
            EXPECT_EQ(std::memcmp(spy->values[r].value.bytes, copy[r].bytes, 24), 0) << r + 1;
        }
        EXPECT_EQ(spy->values[LENGTH - 1].value.real, 123.5);
        EXPECT_EQ(spy->values[DIRECTION - 1].value.real, 45.0);
        EXPECT_EQ(spy->values[CENTER - 1].value.point.x, 100.0);
        dlclose(dl);
    }
    // Once the module and instance leave the scope, every handle they made has been freed.
    EXPECT_EQ(host.probes().liveHandles(), 0);
}

}  // namespace
