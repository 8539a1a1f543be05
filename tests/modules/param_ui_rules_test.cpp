// Parameter-UI rules of the stretch, smear and linear fitting modules driven
// through our host: which controls each popup and checkbox enables, greys
// out, hides and shows, in which order the updates go out, and what an
// error stops.
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "support/host_fixture.h"
#include "linear_fitting/LumoraParams.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace lumora::host;

namespace {

// One PF_UpdateParamUI call: the index and whether the copy greys it out.
using Update = std::pair<long long, bool>;

class ParamUIRules : public lumora::test::HostTest {
protected:
    std::vector<Update> updates() {
        std::vector<Update> out;
        for (auto const& c : host.log().calls()) {
            if (c.name == "PF_UpdateParamUI") out.emplace_back(c.args[0], (c.args[1] & PF_PUI_DISABLED) != 0);
        }
        return out;
    }

    static bool disabled(EffectInstance const& inst, int index) {
        return (inst.ui(index).flags & PF_PUI_DISABLED) != 0;
    }

    // The UI-update command with the instance's values, one popup replaced.
    PF_Err sendWithPopup(EffectInstance& inst, int index, A_long value) {
        std::vector<PF_ParamDef> defs(static_cast<std::size_t>(inst.paramCount()));
        for (int i = 1; i < inst.paramCount(); ++i)
            defs[static_cast<std::size_t>(i)] = inst.valueAt(i, inst.time());
        defs[static_cast<std::size_t>(index)].u.pd.value = value;
        std::vector<PF_ParamDef*> ptrs;
        for (auto& d : defs) ptrs.push_back(&d);
        PF_InData in = inst.makeInData();
        PF_OutData out{};
        PF_Err const err =
            inst.module().send(PF_Cmd_UPDATE_PARAMS_UI, in, out, ptrs.data(), nullptr, nullptr);
        lastOutFlags = out.out_flags;
        lastDefs = std::move(defs);
        return err;
    }

    PF_OutFlags lastOutFlags = 0;
    std::vector<PF_ParamDef> lastDefs;  // as the command left them
};

// ---- linear fitting ---------------------------------------------------------------------

TEST_F(ParamUIRules, LinearFittingEdgeModeChoosesTheEdgeControls) {
    using namespace Fitting;
    struct Case {
        A_long mode;
        std::vector<Update> calls;
    };
    Case const cases[] = {
        {EDGE_MODE_HLS,
         {{EDGE_HUE, false}, {EDGE_LIGHTNESS, false}, {EDGE_SATURATION, false}, {EDGE_COLOR, true}}},
        {EDGE_MODE_COLOR,
         {{EDGE_HUE, true}, {EDGE_LIGHTNESS, true}, {EDGE_SATURATION, true}, {EDGE_COLOR, false}}},
    };
    auto inst = instance("LumoraLinearFitting");
    for (Case const& c : cases) {
        host.log().clear();
        inst->setPopup(EDGE_MODE, c.mode);
        EXPECT_EQ(updates(), c.calls) << c.mode;
        EXPECT_EQ(inst->lastUIUpdate(), PF_Err_NONE);
        EXPECT_TRUE(inst->lastUIUpdateFlags() & PF_OutFlag_REFRESH_UI);
        for (auto [index, greyed] : c.calls) {
            EXPECT_EQ(disabled(*inst, static_cast<int>(index)), greyed) << index;
            EXPECT_FALSE(inst->ui(static_cast<int>(index)).hidden) << index;
        }
        // The rule holds no state: the same mode again sends the same four.
        host.log().clear();
        EXPECT_EQ(inst->updateParamsUI(), PF_Err_NONE);
        EXPECT_EQ(updates(), c.calls) << c.mode;
    }
}

TEST_F(ParamUIRules, LinearFittingRunsAfterSetupAndKeepsOtherUIFlags) {
    using namespace Fitting;
    auto inst = instance("LumoraLinearFitting");
    // Set up with the default "HLS": "Edge Color" greyed out already.
    EXPECT_TRUE(disabled(*inst, EDGE_COLOR));
    EXPECT_FALSE(disabled(*inst, EDGE_HUE));
    inst->ui(EDGE_HUE).flags = PF_PUI_TOPIC;
    inst->setPopup(EDGE_MODE, EDGE_MODE_COLOR);
    EXPECT_EQ(inst->ui(EDGE_HUE).flags, PF_PUI_TOPIC | PF_PUI_DISABLED);
    inst->setPopup(EDGE_MODE, EDGE_MODE_HLS);
    EXPECT_EQ(inst->ui(EDGE_HUE).flags, PF_PUI_TOPIC);
}

TEST_F(ParamUIRules, LinearFittingStopsAtTheFirstErrorAndStillAsksForARefresh) {
    using namespace Fitting;
    auto inst = instance("LumoraLinearFitting");
    host.log().clear();
    host.faults().fail("PF_UpdateParamUI", 2, 4321);
    inst->setPopup(EDGE_MODE, EDGE_MODE_COLOR);
    host.faults().clear();
    EXPECT_EQ(inst->lastUIUpdate(), 4321);
    EXPECT_EQ(updates(), (std::vector<Update>{{EDGE_HUE, true}, {EDGE_LIGHTNESS, true}}));
    EXPECT_TRUE(inst->lastUIUpdateFlags() & PF_OutFlag_REFRESH_UI);
    // Later controls keep their state.
    EXPECT_TRUE(disabled(*inst, EDGE_HUE));
    EXPECT_FALSE(disabled(*inst, EDGE_SATURATION));
    EXPECT_TRUE(disabled(*inst, EDGE_COLOR));
}

TEST_F(ParamUIRules, LinearFittingLeavesTheControlsForAnUnknownModeAndTheHostsDefinitionsAlone) {
    using namespace Fitting;
    auto inst = instance("LumoraLinearFitting");
    host.log().clear();
    EXPECT_EQ(sendWithPopup(*inst, EDGE_MODE, 3), PF_Err_NONE);
    EXPECT_TRUE(updates().empty());
    EXPECT_TRUE(lastOutFlags & PF_OutFlag_REFRESH_UI);
    // The rule greys copies out, never the definitions it was handed.
    EXPECT_EQ(sendWithPopup(*inst, EDGE_MODE, EDGE_MODE_COLOR), PF_Err_NONE);
    EXPECT_EQ(updates().size(), 4u);
    for (int i : {EDGE_HUE, EDGE_LIGHTNESS, EDGE_SATURATION}) {
        EXPECT_FALSE(lastDefs[static_cast<std::size_t>(i)].ui_flags & PF_PUI_DISABLED) << i;
    }
}

}  // namespace
