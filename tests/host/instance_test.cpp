// An instance on the host alone, with no module: what framework tests get
// their in-data from.
#include "lumora_host/instance.h"
#include "lumora_host/probes.h"

#include <gtest/gtest.h>

using namespace lumora::host;

namespace {

// A 40x30 layer and no module. The in-data carries the host's shared utility and basic-suite
// pointers beside this instance's own effect ref, and num_params is 1 because the input layer,
// parameter 0, is the only parameter there is.
TEST(BareInstance, InDataHasTheHostsCallbacksAndUtilities) {
    Host host;
    EffectInstance inst(host, LayerSpec{40, 30});
    PF_InData in = inst.probes().makeInData();
    EXPECT_EQ(in.utils, host.probes().utilCallbacks());
    EXPECT_EQ(in.pica_basicP, host.probes().basicSuite());
    EXPECT_EQ(in.effect_ref, inst.probes().effectRef());
    EXPECT_EQ(in.global_data, nullptr);
    EXPECT_EQ(in.num_params, 1);
    EXPECT_EQ(in.width, 40);
    EXPECT_EQ(in.extent_hint.bottom, 30);

    PF_ParamDef d{};
    // Checking out parameter 0 gives back the layer at the LayerSpec's width and counts one live
    // checkout until checkin. Index 1 lies past the single parameter, so it is refused as an
    // invalid index.
    ASSERT_EQ(in.inter.checkout_param(in.effect_ref, 0, 0, 1, 30, &d), PF_Err_NONE);
    EXPECT_EQ(d.param_type, PF_Param_LAYER);
    EXPECT_EQ(d.u.ld.width, 40);
    EXPECT_EQ(host.probes().liveParamCheckouts(), 1);
    EXPECT_EQ(in.inter.checkin_param(in.effect_ref, &d), PF_Err_NONE);
    EXPECT_EQ(in.inter.checkout_param(in.effect_ref, 1, 0, 1, 30, &d), PF_Err_INVALID_INDEX);
    EXPECT_EQ(in.inter.add_param(in.effect_ref, -1, &d), PF_Err_BAD_CALLBACK_PARAM);  // no parameter setup
    // Abort answers PF_Err_NONE even though no module runs.
    EXPECT_EQ(in.inter.abort(in.effect_ref), PF_Err_NONE);

    // Handles made through the utility callbacks are counted by the host, so this one shows as
    // live until it is disposed.
    PF_Handle h = in.utils->host_new_handle(4);
    EXPECT_EQ(host.probes().liveHandles(), 1);
    in.utils->host_dispose_handle(h);
    // The AEGP interface suite comes from the same suite table a module would use. GetEffectLayer
    // maps the effect ref back to this instance's layer handle.
    auto* ls = static_cast<const AEGP_PFInterfaceSuite1*>(host.probes().findSuite(kAEGPPFInterfaceSuite, 1));
    AEGP_LayerH layer = nullptr;
    ASSERT_EQ(ls->AEGP_GetEffectLayer(in.effect_ref, &layer), PF_Err_NONE);
    EXPECT_EQ(layer, inst.probes().layerHandle());
}

// Each command that needs a module throws HostError before doing any work. The last check shows
// that none of these refusals is logged as an exception escaping an entry point.
TEST(BareInstance, CommandsNeedAModule) {
    Host host;
    EffectInstance inst(host);
    PreRenderResult r;
    EXPECT_THROW(inst.module(), HostError);
    EXPECT_THROW(inst.paramsSetup(), HostError);
    EXPECT_THROW(inst.send(PF_Cmd_SEQUENCE_SETUP), HostError);
    EXPECT_THROW(inst.preRender(PF_RenderRequest{}, r), HostError);
    EXPECT_THROW(inst.smartRender(nullptr, nullptr), HostError);
    EXPECT_THROW(inst.renderFrame(), HostError);
    EXPECT_EQ(host.probes().liveWorlds(), 0);       // refused before any world is made
    EXPECT_THROW(inst.setSlider(1, 0), HostError);  // no parameters
    EXPECT_EQ(host.probes().log().count("exception_escaped_entry"), 0u);
}

// Outside a render, each smart-render callback refuses with PF_Err_BAD_CALLBACK_PARAM, and so does
// a null effect ref. Refused calls are still logged: checkout_output twice, once per call.
TEST(BareInstance, SmartRenderCallbacksRefuseOutsideARender) {
    Host host;
    EffectInstance inst(host);
    PF_SmartRenderCallbacks cb = inst.probes().smartRenderCallbacks();
    // The host's address, cast, serves as a sentinel out-value, so any write through w, a null one
    // included, would break the check below.
    auto* const untouched = reinterpret_cast<PF_EffectWorld*>(&host);
    PF_EffectWorld* w = untouched;
    EXPECT_EQ(cb.checkout_layer_pixels(inst.probes().effectRef(), 1, &w), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(cb.checkout_output(inst.probes().effectRef(), &w), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(cb.checkin_layer_pixels(inst.probes().effectRef(), 1), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(cb.checkout_output(nullptr, &w), PF_Err_BAD_CALLBACK_PARAM);  // no instance
    EXPECT_EQ(w, untouched);
    EXPECT_EQ(host.probes().log().count("checkout_layer_pixels"), 1u);
    EXPECT_EQ(host.probes().log().count("checkout_output"), 2u);
    EXPECT_EQ(host.probes().liveLayerCheckouts(), 0);
}

}  // namespace
