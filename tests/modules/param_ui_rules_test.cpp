// Parameter-UI rules of the stretch, smear and linear fitting modules driven
// through our host: which controls each popup and checkbox enables, greys
// out, hides and shows, in which order the updates go out, and what an
// error stops.
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "support/host_fixture.h"
#include "linear_fitting/LumoraParams.h"
#include "stretch/LumoraParams.h"
#include "vorla/LumoraParams.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace lumora::host;

namespace {

// One PF_UpdateParamUI call: the index and whether the copy greys it out.
using Update = std::pair<long long, bool>;

// A popup or checkbox value a case sets, in order.
struct Set {
    int index;
    A_long value;
};

// The controls a case expects hidden, shown, disabled and enabled.
struct Expect {
    std::vector<int> hidden, shown, disabled, enabled;
};

struct RuleCase {
    const char* what;
    std::vector<Set> sets;
    Expect expect;
};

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

    static void apply(EffectInstance& inst, std::vector<Set> const& sets) {
        for (Set const& s : sets) {
            if (inst.definition(s.index).param_type == PF_Param_CHECKBOX) {
                inst.setCheckbox(s.index, s.value != 0);
            } else {
                inst.setPopup(s.index, s.value);
            }
        }
    }

    static void check(EffectInstance const& inst, RuleCase const& c) {
        for (int i : c.expect.hidden) EXPECT_TRUE(inst.ui(i).hidden) << c.what << ": " << i;
        for (int i : c.expect.shown) EXPECT_FALSE(inst.ui(i).hidden) << c.what << ": " << i;
        for (int i : c.expect.disabled) EXPECT_TRUE(disabled(inst, i)) << c.what << ": " << i;
        for (int i : c.expect.enabled) EXPECT_FALSE(disabled(inst, i)) << c.what << ": " << i;
    }

    // Each case on a new instance.
    void runCases(const char* module, std::vector<RuleCase> const& cases) {
        for (RuleCase const& c : cases) {
            auto inst = instance(module);
            apply(*inst, c.sets);
            EXPECT_EQ(inst->lastUIUpdate(), PF_Err_NONE) << c.what;
            EXPECT_TRUE(inst->lastUIUpdateFlags() & PF_OutFlag_REFRESH_UI) << c.what;
            check(*inst, c);
        }
    }

    // The instance as a state of the host: every control's flags.
    static std::vector<std::pair<bool, PF_ParamUIFlags>> states(EffectInstance const& inst) {
        std::vector<std::pair<bool, PF_ParamUIFlags>> out;
        for (int i = 1; i < inst.paramCount(); ++i) out.emplace_back(inst.ui(i).hidden, inst.ui(i).flags);
        return out;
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

// ---- stretch ------------------------------------------------------------------------------

TEST_F(ParamUIRules, StretchControlsFollowTypeColorShapeChannelAndComposite) {
    using namespace Stretcher;
    std::vector<RuleCase> const cases = {
        {"defaults",
         {},
         {{3, 4, 17, 18, 21, 22, 23, 26, 27, 28},
          {2, 8, 10, 11, 12, 13, 14, 15, 16, 20, 24, 25, 39},
          {16, 24, 25, 29, 33, 35, 36, 39, 42, 43, 44},
          {2, 8, 11, 32}}},
        {"Normal with Displacement", {{DISPLACEMENT, 1}}, {{3, 4}, {39}, {}, {2, 33, 39}}},
        {"Transition, Displacement off", {{TYPE, TYPE_TRANSITION}}, {{39, 4}, {3}, {3, 33}, {2}}},
        {"Transition with Displacement",
         {{TYPE, TYPE_TRANSITION}, {DISPLACEMENT, 1}},
         {{39, 4}, {3}, {}, {3, 33}}},
        {"Mirror", {{TYPE, TYPE_MIRROR}, {DISPLACEMENT, 1}}, {{39, 3, 4}, {}, {}, {2, 33}}},
        {"Scroll", {{TYPE, TYPE_SCROLL}, {DISPLACEMENT, 1}}, {{39, 3}, {4}, {2, 33}, {}}},
        {"Elastic, Tint 3",
         {{TYPE, TYPE_ELASTIC}, {COLOR_MODE, COLOR_RULE_TINT_3}},
         {{}, {24, 25, 29, 32}, {2, 24, 25, 32, 29}, {}}},
        {"Tint", {{COLOR_MODE, COLOR_RULE_TINT}}, {{}, {24, 25}, {24, 25, 29}, {32}}},
        {"Tint 3", {{COLOR_MODE, COLOR_RULE_TINT_3}}, {{}, {24, 25}, {}, {24, 25, 29, 32}}},
        {"Fill 2", {{COLOR_MODE, COLOR_RULE_FILL_2}}, {{}, {24, 25}, {24}, {25, 29, 32}}},
        {"HLS 2, Normal",
         {{COLOR_MODE, COLOR_RULE_HLS_2}},
         {{20, 24, 25}, {21, 22, 23, 26, 27, 28}, {}, {26, 27, 28, 29, 32}}},
        {"HLS", {{COLOR_MODE, COLOR_RULE_HLS}}, {{20, 24, 25}, {21, 26}, {26, 27, 28, 29}, {32}}},
        {"HLS 2, Elastic",
         {{TYPE, TYPE_ELASTIC}, {COLOR_MODE, COLOR_RULE_HLS_2}},
         {{20}, {26}, {26, 27, 28, 32, 29}, {}}},
        {"Infinite Length and Width, Fixed End",
         {{INFINITE_LENGTH, 1}, {INFINITE_WIDTH, 1}, {FIXED_END, 1}},
         {{}, {11}, {8, 11}, {16}}},
        // The linear controls keep whatever enabled state they had.
        {"Radial after Infinite Width and Fixed End",
         {{INFINITE_WIDTH, 1}, {FIXED_END, 1}, {SHAPE, SHAPE_RADIAL}},
         {{10, 11, 12, 13, 14, 15, 16}, {17, 18}, {11}, {16, 8}}},
        {"Radial, back to Linear",
         {{SHAPE, SHAPE_RADIAL}, {SHAPE, SHAPE_LINEAR}},
         {{17, 18}, {10, 11, 16}, {}, {}}},
        {"Channel Hue", {{CHANNEL, CHANNEL_HUE}}, {{}, {}, {36}, {35}}},
        {"Channel Distance RGB", {{CHANNEL, CHANNEL_DISTANCE_RGB}}, {{}, {}, {36}, {35}}},
        {"Channel Distance HSB", {{CHANNEL, CHANNEL_DISTANCE_HSB}}, {{}, {}, {36}, {35}}},
        {"Channel Custom", {{CHANNEL, CHANNEL_CUSTOM}}, {{}, {}, {35}, {36}}},
        {"On Source", {{COMPOSITE_SETTINGS, COMPOSITE_ON_SOURCE}}, {{}, {}, {}, {42, 43, 44}}},
        {"Behind Source", {{COMPOSITE_SETTINGS, COMPOSITE_BEHIND_SOURCE}}, {{}, {}, {}, {42, 43, 44}}},
        {"Stretch Only", {{COMPOSITE_SETTINGS, COMPOSITE_STRETCH_ONLY}}, {{}, {}, {42, 44}, {43}}},
    };
    runCases("LumoraStretch", cases);
}

TEST_F(ParamUIRules, StretchRepeatedChangesNoFlagThatIsSoAlready) {
    using namespace Stretcher;
    auto inst = instance("LumoraStretch");
    auto const before = states(*inst);
    host.log().clear();
    // A change that alters nothing: the same states, no stream flag set,
    // and still a refresh.
    inst->setPopup(WRAP, WRAP_ITEM_REPEAT);
    EXPECT_EQ(host.log().count("AEGP_SetDynamicStreamFlag"), 0u);
    EXPECT_TRUE(inst->lastUIUpdateFlags() & PF_OutFlag_REFRESH_UI);
    EXPECT_EQ(states(*inst), before);
    // Radial: two shown, seven hidden; and back.
    inst->setPopup(SHAPE, SHAPE_RADIAL);
    EXPECT_EQ(host.log().count("AEGP_SetDynamicStreamFlag"), 9u);
    inst->setPopup(SHAPE, SHAPE_LINEAR);
    EXPECT_EQ(host.log().count("AEGP_SetDynamicStreamFlag"), 18u);
    EXPECT_EQ(states(*inst), before);
    // Every effect and stream reference the rule took went back.
    EXPECT_EQ(host.liveEffectRefs(), 0);
    EXPECT_EQ(host.liveStreamRefs(), 0);
}

TEST_F(ParamUIRules, StretchStopsAtTheFirstError) {
    using namespace Stretcher;
    struct Case {
        const char* call;
        int nth;
        std::size_t updates;  // PF_UpdateParamUI calls made
        std::size_t flags;    // AEGP_SetDynamicStreamFlag calls made
    };
    // Radial with Displacement on Scroll: type 1 update, then streams.
    Case const cases[] = {
        {"PF_UpdateParamUI", 1, 1, 0},
        {"AEGP_GetNewEffectForEffect", 1, 0, 0},
        {"AEGP_GetNewEffectStreamByIndex", 2, 0, 0},
        {"AEGP_SetDynamicStreamFlag", 1, 1, 1},
    };
    for (Case const& c : cases) {
        auto inst = instance("LumoraStretch");
        host.log().clear();
        host.faults().fail(c.call, c.nth, 4711);
        inst->setPopup(TYPE, TYPE_SCROLL);
        host.faults().clear();
        EXPECT_EQ(inst->lastUIUpdate(), 4711) << c.call;
        EXPECT_TRUE(inst->lastUIUpdateFlags() & PF_OutFlag_REFRESH_UI) << c.call;
        EXPECT_EQ(updates().size(), c.updates) << c.call;
        EXPECT_EQ(host.log().count("AEGP_SetDynamicStreamFlag"), c.flags) << c.call;
        EXPECT_EQ(host.liveEffectRefs(), 0) << c.call;
        EXPECT_EQ(host.liveStreamRefs(), 0) << c.call;
    }
}

TEST_F(ParamUIRules, RulesWithoutGlobalDataAnswerDamagedAndTouchNothing) {
    for (const char* name : {"LumoraStretch", "LumoraVorla"}) {
        auto inst = instance(name);
        host.log().clear();
        std::vector<PF_ParamDef> defs(static_cast<std::size_t>(inst->paramCount()));
        std::vector<PF_ParamDef*> ptrs;
        for (int i = 1; i < inst->paramCount(); ++i)
            defs[static_cast<std::size_t>(i)] = inst->valueAt(i, inst->time());
        for (auto& d : defs) ptrs.push_back(&d);
        PF_InData in = inst->makeInData();
        PF_OutData out{};
        // The host's send puts the global data in: call the entry point as a
        // host would that has none.
        in.global_data = nullptr;
        void* dl = dlopen(inst->module().path().c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(dl, nullptr);
        auto entry = reinterpret_cast<PF_EffectEntryFunc>(dlsym(dl, "EntryPointFunc"));
        dlclose(dl);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry(PF_Cmd_UPDATE_PARAMS_UI, &in, &out, ptrs.data(), nullptr, nullptr),
                  PF_Err_INTERNAL_STRUCT_DAMAGED)
            << name;
        EXPECT_FALSE(out.out_flags & PF_OutFlag_REFRESH_UI) << name;
        EXPECT_TRUE(host.log().calls().empty()) << name;
    }
}

// ---- smear ------------------------------------------------------------------------------

TEST_F(ParamUIRules, SmearControlsFollowShapeWholeAreaChannelColorAndComposite) {
    using namespace Filter;
    std::vector<RuleCase> const cases = {
        {"defaults",
         {},
         {{10, 11, 12, 22, 23, 24, 27, 28, 29},
          {9, 21, 25, 26},
          {7, 25, 26, 30, 16, 17},
          {2, 5, 6, 8, 9, 13, 35, 36, 37}}},
        {"Infinite Vorla", {{INFINITE_VORLA, 1}}, {{}, {}, {2}, {}}},
        {"finite Length", {{INFINITE_LENGTH, 0}}, {{}, {}, {}, {7, 8}}},
        {"Linear, Whole Area",
         {{INFINITE_LENGTH, 0}, {WHOLE_AREA, 1}},
         {{10, 11, 12}, {9}, {5, 7, 8, 9, 13}, {6}}},
        {"Radial",
         {{INFINITE_LENGTH, 0}, {SHAPE, SHAPE_RADIAL}},
         {{9}, {10, 11, 12}, {}, {5, 6, 7, 8, 11, 12, 13}}},
        {"Radial, Whole Area",
         {{INFINITE_LENGTH, 0}, {SHAPE, SHAPE_RADIAL}, {WHOLE_AREA, 1}},
         {{9}, {10, 11, 12}, {6, 7, 8, 11, 12, 13}, {5}}},
        {"Tint to HLS 2",
         {{COLOR_MODE, COLOR_MODE_HLS_2}},
         {{21, 25, 26}, {22, 23, 24, 27, 28, 29}, {}, {27, 28, 29, 30}}},
        {"HLS", {{COLOR_MODE, COLOR_MODE_HLS}}, {{21, 25, 26}, {22, 27}, {27, 28, 29, 30}, {}}},
        {"Fill", {{COLOR_MODE, COLOR_MODE_FILL}}, {{}, {21, 25, 26}, {25, 26, 30}, {}}},
        {"Duotone", {{COLOR_MODE, COLOR_MODE_DUOTONE}}, {{}, {}, {25, 30}, {26}}},
        {"Tritone", {{COLOR_MODE, COLOR_MODE_TRITONE}}, {{}, {}, {30}, {25, 26}}},
        {"Tint 3", {{COLOR_MODE, COLOR_MODE_TINT_3}}, {{}, {}, {}, {25, 26, 30}}},
        {"Fill 2", {{COLOR_MODE, COLOR_MODE_FILL_2}}, {{}, {}, {25}, {26, 30}}},
        {"Channel Red", {{CHANNEL, Stretcher::CHANNEL_RED}}, {{}, {}, {16, 17}, {}}},
        {"Channel Hue", {{CHANNEL, Stretcher::CHANNEL_HUE}}, {{}, {}, {17}, {16}}},
        {"Channel Custom", {{CHANNEL, Stretcher::CHANNEL_CUSTOM}}, {{}, {}, {16}, {17}}},
        {"Behind Source", {{COMPOSITE_SETTINGS, COMPOSITE_BEHIND_SOURCE}}, {{}, {}, {}, {35, 36, 37}}},
        {"Vorla Only", {{COMPOSITE_SETTINGS, COMPOSITE_VORLA_ONLY}}, {{}, {}, {35, 37}, {36}}},
    };
    runCases("LumoraVorla", cases);
}

TEST_F(ParamUIRules, SmearRepeatsNothingAndStopsAtTheFirstError) {
    using namespace Filter;
    auto inst = instance("LumoraVorla");
    host.log().clear();
    EXPECT_EQ(inst->updateParamsUI(), PF_Err_NONE);
    EXPECT_EQ(host.log().count("AEGP_SetDynamicStreamFlag"), 0u);
    // Linear without Whole Area: every control its steps name, once each.
    EXPECT_EQ(updates().size(), 15u);

    host.log().clear();
    host.faults().fail("PF_UpdateParamUI", 3, 4242);
    inst->setPopup(SHAPE, SHAPE_RADIAL);
    host.faults().clear();
    EXPECT_EQ(inst->lastUIUpdate(), 4242);
    EXPECT_TRUE(inst->lastUIUpdateFlags() & PF_OutFlag_REFRESH_UI);
    EXPECT_EQ(updates().size(), 3u);
    EXPECT_EQ(host.log().count("AEGP_SetDynamicStreamFlag"), 0u);
    EXPECT_FALSE(inst->ui(WIDTH).hidden);  // the shape's streams were not reached
    EXPECT_EQ(host.liveEffectRefs(), 0);
    EXPECT_EQ(host.liveStreamRefs(), 0);
}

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
