// The parameter-UI state the host keeps: the UI-update command after set-up
// and after every change, and PF_UpdateParamUI of "PF Param Utils Suite".
#include "lumora_host/instance.h"
#include "lumora_host/module.h"

#include "test_modules.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lumora::host;

namespace {

// Every test gets LuTestUI set up with its counters zeroed, and one instance on a 16x8 layer whose
// parameters are added.
class ParamUITest : public ::testing::Test {
protected:
    void SetUp() override {
        module = Module::load(host, lumora::test::modulePath("LuTestUI"));
        module->globalSetup();
        ctl = lumora::test::control("LuTestUI");
        ASSERT_NE(ctl, nullptr);
        *ctl = LuTestControl{};
        inst = std::make_unique<EffectInstance>(*module, LayerSpec{16, 8});
        ASSERT_EQ(inst->paramsSetup(), PF_Err_NONE);
    }

    Host host;
    std::unique_ptr<Module> module;
    std::unique_ptr<EffectInstance> inst;
    LuTestControl* ctl = nullptr;
};

TEST_F(ParamUITest, TheHostSendsTheUIUpdateAfterSetupAndEveryChange) {
    // The one UI update so far is the one sent after parameter setup.
    EXPECT_EQ(ctl->uiUpdates, 1);
    inst->setPopup(1, 3);
    EXPECT_EQ(ctl->uiUpdates, 2);
    EXPECT_EQ(ctl->uiSawMode, 3);  // the command sees the new value
    inst->setCheckbox(2, false);
    inst->setSlider(3, 7, Time{1, 30});
    inst->setFloat(4, 1.5);
    inst->setAngle(5, 10);
    inst->setPoint(6, 1, 2);
    inst->setColor(7, PF_Pixel{255, 1, 2, 3});
    // One update for each of the seven setters, plus the one from setup, makes 8.
    EXPECT_EQ(ctl->uiUpdates, 8);
    // A value the store refuses changes nothing and sends nothing.
    EXPECT_THROW(inst->setSlider(3, 1000), HostError);
    EXPECT_EQ(ctl->uiUpdates, 8);

    // The answer is kept; the module's last out data stays that of set-up.
    ctl->uiAnswer = 777;
    inst->setPopup(1, 1);
    // lastUIUpdate returns the module's answer to the latest update, while num_params still shows
    // the module's out data from setup.
    EXPECT_EQ(inst->lastUIUpdate(), 777);
    EXPECT_EQ(module->lastOut().num_params, 9);
}

TEST_F(ParamUITest, AModuleThatDoesNotAskGetsNoUIUpdates) {
    // LuTestOk does not ask for UI updates. Even an explicit updateParamsUI returns no error and
    // sends nothing.
    auto other = Module::load(host, lumora::test::modulePath("LuTestOk"));
    other->globalSetup();
    LuTestControl* okCtl = lumora::test::control("LuTestOk");
    okCtl->uiUpdates = 0;
    EffectInstance i(*other, LayerSpec{4, 4});
    ASSERT_EQ(i.paramsSetup(), PF_Err_NONE);
    i.setPopup(1, 3);
    EXPECT_EQ(i.updateParamsUI(), PF_Err_NONE);
    EXPECT_EQ(okCtl->uiUpdates, 0);
}

TEST_F(ParamUITest, UpdateParamUITakesTheCopysUIFlagsAndNothingElse) {
    // The UI update sent by setFloat makes the module call PF_UpdateParamUI on index 4 with these
    // flags.
    ctl->uiIndex = 4;
    ctl->uiFlags = PF_PUI_DISABLED | PF_PUI_TOPIC;
    inst->setFloat(4, 2.5);
    EXPECT_EQ(ctl->uiErr, PF_Err_NONE);
    EXPECT_EQ(inst->ui(4).flags, PF_PUI_DISABLED | PF_PUI_TOPIC);
    EXPECT_EQ(inst->valueAt(4, inst->time()).ui_flags, PF_PUI_DISABLED | PF_PUI_TOPIC);
    EXPECT_EQ(inst->valueAt(4, inst->time()).u.fs_d.value, 2.5);
    EXPECT_FALSE(inst->ui(4).hidden);
    // Only the UI state and the checkout take the new flags. The value, the hidden state and the
    // definition stay as they were.
    EXPECT_EQ(inst->definition(4).ui_flags, 0);  // the definition as added stays

    struct Case {
        int index;
        PF_ParamType type;
        PF_Err err;
    };
    // Index 9 and index -1 are out of range. A copy typed as a slider for the float-slider at
    // index 4 is refused, and every refusal keeps the earlier flags.
    for (Case c : {Case{9, -1, PF_Err_INVALID_INDEX}, Case{-1, -1, PF_Err_INVALID_INDEX},
                   Case{4, PF_Param_SLIDER, PF_Err_BAD_CALLBACK_PARAM}}) {
        ctl->uiIndex = c.index;
        ctl->uiType = c.type;
        ctl->uiFlags = 0;
        inst->updateParamsUI();
        EXPECT_EQ(ctl->uiErr, c.err) << c.index;
        EXPECT_EQ(inst->ui(4).flags, PF_PUI_DISABLED | PF_PUI_TOPIC) << c.index;
    }
}

TEST_F(ParamUITest, ARenderCannotChangeTheUIState) {
    // The module calls PF_UpdateParamUI from inside the render. The call must be refused and leave
    // parameter 2's flags at 0.
    ctl->uiDuringRender = true;
    ctl->uiIndex = 2;
    ctl->uiFlags = PF_PUI_DISABLED;
    EffectInstance::FrameResult fr = inst->renderFrame();
    EXPECT_EQ(fr.err, PF_Err_NONE);
    EXPECT_EQ(ctl->renderUIErr, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(inst->ui(2).flags, 0);
}

}  // namespace
