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
    // Control index, taken from the module's parameter enum, for example Stretcher::TYPE.
    int index;
    // Nonzero turns a checkbox on; for a popup this is the item constant to choose, such as
    // TYPE_TRANSITION.
    A_long value;
};

// The controls a case expects hidden, shown, disabled and enabled.
struct Expect {
    // Only the indices a list names are checked; a control in no list is not looked at, and an
    // empty list asserts nothing.
    std::vector<int> hidden, shown, disabled, enabled;
};

// One scenario: a label for failure messages, the values to set in order on a fresh instance, and
// the UI state expected after the last set.
struct RuleCase {
    const char* what;
    std::vector<Set> sets;
    Expect expect;
};

// The helpers read the probe log and the instance's UI copies; the two fields keep what
// sendWithPopup last sent and got back.
class ParamUIRules : public lumora::test::HostTest {
protected:
    // Walks the whole probe log in call order, so it returns every PF_UpdateParamUI since the last
    // log clear; tests clear the log right before the step they measure. args[0] is the control
    // index, and args[1] is the flag word, reduced to whether PF_PUI_DISABLED was in it.
    std::vector<Update> updates() {
        std::vector<Update> out;
        for (auto const& c : host.probes().log().calls()) {
            if (c.name == "PF_UpdateParamUI") out.emplace_back(c.args[0], (c.args[1] & PF_PUI_DISABLED) != 0);
        }
        return out;
    }

    // Reads the host's current UI flags for the control, not a logged call, so it shows the result
    // of every update applied so far.
    static bool disabled(EffectInstance const& inst, int index) {
        return (inst.ui(index).flags & PF_PUI_DISABLED) != 0;
    }

    // Sets the values in the listed order, each through the instance, so the module's UI rule runs
    // after every single one; later rules see earlier values, as in "Transition with
    // Displacement", which sets TYPE before DISPLACEMENT.
    static void apply(EffectInstance& inst, std::vector<Set> const& sets) {
        for (Set const& s : sets) {
            // Only checkboxes are told apart; every other control goes through setPopup, so cases
            // list popups and checkboxes only.
            if (inst.definition(s.index).param_type == PF_Param_CHECKBOX) {
                inst.setCheckbox(s.index, s.value != 0);
            } else {
                inst.setPopup(s.index, s.value);
            }
        }
    }

    // Each failure message names the case and the control index, since one case checks many
    // controls.
    static void check(EffectInstance const& inst, RuleCase const& c) {
        for (int i : c.expect.hidden) EXPECT_TRUE(inst.ui(i).hidden) << c.what << ": " << i;
        for (int i : c.expect.shown) EXPECT_FALSE(inst.ui(i).hidden) << c.what << ": " << i;
        for (int i : c.expect.disabled) EXPECT_TRUE(disabled(inst, i)) << c.what << ": " << i;
        for (int i : c.expect.enabled) EXPECT_FALSE(disabled(inst, i)) << c.what << ": " << i;
    }

    // Each case on a new instance.
    void runCases(const char* module, std::vector<RuleCase> const& cases) {
        // A fresh instance per case keeps the values and UI flags of one case from leaking into
        // the next.
        for (RuleCase const& c : cases) {
            auto inst = instance(module);
            apply(*inst, c.sets);
            // Both checks read what the instance recorded for its last UI update, the one run by
            // the case's final set.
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
        // Written after the copy, so this is the only control that differs from the instance's
        // state.
        defs[static_cast<std::size_t>(index)].u.pd.value = value;
        std::vector<PF_ParamDef*> ptrs;
        // The pointers are taken once every element exists, and defs is not resized afterwards, so
        // they stay valid for the send.
        for (auto& d : defs) ptrs.push_back(&d);
        PF_InData in = inst.probes().makeInData();
        PF_OutData out{};
        PF_Err const err =
            inst.module().send(PF_Cmd_UPDATE_PARAMS_UI, in, out, ptrs.data(), nullptr, nullptr);
        lastOutFlags = out.out_flags;
        // Moving the vector keeps its buffer, so lastDefs holds the very structures the module was
        // handed.
        lastDefs = std::move(defs);
        return err;
    }

    // Out flags of the last sendWithPopup, for the REFRESH_UI check.
    PF_OutFlags lastOutFlags = 0;
    std::vector<PF_ParamDef> lastDefs;  // as the command left them
};

// ---- stretch ------------------------------------------------------------------------------

TEST_F(ParamUIRules, StretchControlsFollowTypeColorShapeChannelAndComposite) {
    using namespace Stretcher;
    // Each case is {label, values set, {hidden, shown, disabled, enabled}}. For example
    // "Transition, Displacement off": TYPE_TRANSITION alone hides CUT_OFF_DISPLACEMENT and SCROLL
    // and shows TRANSITION_LIMIT but greys it out, as well as APPLY_TO_DISPLACEMENT, while
    // DISPLACEMENT stays enabled; the next case turns Displacement on and both become enabled.
    std::vector<RuleCase> const cases = {
        {"defaults",
         {},
         {{TRANSITION_LIMIT, SCROLL, START_RADIUS, CENTRAL_ANGLE, START_HUE, START_LIGHTNESS,
           START_SATURATION, END_HUE, END_LIGHTNESS, END_SATURATION},
          {DISPLACEMENT, LENGTH, LINEAR_DIRECTION, WIDTH, INFINITE_WIDTH, EDGE_ANGLE, ABSOLUTE_EDGE_ANGLE,
           FIXED_END, TRANSITION_SECTION, START_COLOR, MID_COLOR, END_COLOR, CUT_OFF_DISPLACEMENT},
          {TRANSITION_SECTION, MID_COLOR, END_COLOR, BLEND_POWER, APPLY_TO_DISPLACEMENT, REFERENCE_COLOR,
           CUSTOM_CHANNEL, CUT_OFF_DISPLACEMENT, SOURCE_OPACITY, STRETCH_OPACITY, BLENDING_MODE},
          {DISPLACEMENT, LENGTH, WIDTH, END_OPACITY}}},
        {"Normal with Displacement",
         {{DISPLACEMENT, 1}},
         {{TRANSITION_LIMIT, SCROLL},
          {CUT_OFF_DISPLACEMENT},
          {},
          {DISPLACEMENT, APPLY_TO_DISPLACEMENT, CUT_OFF_DISPLACEMENT}}},
        {"Transition, Displacement off",
         {{TYPE, TYPE_TRANSITION}},
         {{CUT_OFF_DISPLACEMENT, SCROLL},
          {TRANSITION_LIMIT},
          {TRANSITION_LIMIT, APPLY_TO_DISPLACEMENT},
          {DISPLACEMENT}}},
        {"Transition with Displacement",
         {{TYPE, TYPE_TRANSITION}, {DISPLACEMENT, 1}},
         {{CUT_OFF_DISPLACEMENT, SCROLL}, {TRANSITION_LIMIT}, {}, {TRANSITION_LIMIT, APPLY_TO_DISPLACEMENT}}},
        {"Mirror",
         {{TYPE, TYPE_MIRROR}, {DISPLACEMENT, 1}},
         {{CUT_OFF_DISPLACEMENT, TRANSITION_LIMIT, SCROLL}, {}, {}, {DISPLACEMENT, APPLY_TO_DISPLACEMENT}}},
        {"Scroll",
         {{TYPE, TYPE_SCROLL}, {DISPLACEMENT, 1}},
         {{CUT_OFF_DISPLACEMENT, TRANSITION_LIMIT}, {SCROLL}, {DISPLACEMENT, APPLY_TO_DISPLACEMENT}, {}}},
        {"Elastic, Tint 3",
         {{TYPE, TYPE_ELASTIC}, {COLOR_MODE, COLOR_RULE_TINT_3}},
         {{},
          {MID_COLOR, END_COLOR, BLEND_POWER, END_OPACITY},
          {DISPLACEMENT, MID_COLOR, END_COLOR, END_OPACITY, BLEND_POWER},
          {}}},
        {"Tint",
         {{COLOR_MODE, COLOR_RULE_TINT}},
         {{}, {MID_COLOR, END_COLOR}, {MID_COLOR, END_COLOR, BLEND_POWER}, {END_OPACITY}}},
        {"Tint 3",
         {{COLOR_MODE, COLOR_RULE_TINT_3}},
         {{}, {MID_COLOR, END_COLOR}, {}, {MID_COLOR, END_COLOR, BLEND_POWER, END_OPACITY}}},
        {"Fill 2",
         {{COLOR_MODE, COLOR_RULE_FILL_2}},
         {{}, {MID_COLOR, END_COLOR}, {MID_COLOR}, {END_COLOR, BLEND_POWER, END_OPACITY}}},
        {"HLS 2, Normal",
         {{COLOR_MODE, COLOR_RULE_HLS_2}},
         {{START_COLOR, MID_COLOR, END_COLOR},
          {START_HUE, START_LIGHTNESS, START_SATURATION, END_HUE, END_LIGHTNESS, END_SATURATION},
          {},
          {END_HUE, END_LIGHTNESS, END_SATURATION, BLEND_POWER, END_OPACITY}}},
        {"HLS",
         {{COLOR_MODE, COLOR_RULE_HLS}},
         {{START_COLOR, MID_COLOR, END_COLOR},
          {START_HUE, END_HUE},
          {END_HUE, END_LIGHTNESS, END_SATURATION, BLEND_POWER},
          {END_OPACITY}}},
        {"HLS 2, Elastic",
         {{TYPE, TYPE_ELASTIC}, {COLOR_MODE, COLOR_RULE_HLS_2}},
         {{START_COLOR}, {END_HUE}, {END_HUE, END_LIGHTNESS, END_SATURATION, END_OPACITY, BLEND_POWER}, {}}},
        {"Infinite Length and Width, Fixed End",
         {{INFINITE_LENGTH, 1}, {INFINITE_WIDTH, 1}, {FIXED_END, 1}},
         {{}, {WIDTH}, {LENGTH, WIDTH}, {TRANSITION_SECTION}}},
        // The linear controls keep whatever enabled state they had.
        {"Radial after Infinite Width and Fixed End",
         {{INFINITE_WIDTH, 1}, {FIXED_END, 1}, {SHAPE, SHAPE_RADIAL}},
         {{LINEAR_DIRECTION, WIDTH, INFINITE_WIDTH, EDGE_ANGLE, ABSOLUTE_EDGE_ANGLE, FIXED_END,
           TRANSITION_SECTION},
          {START_RADIUS, CENTRAL_ANGLE},
          {WIDTH},
          {TRANSITION_SECTION, LENGTH}}},
        {"Radial, back to Linear",
         {{SHAPE, SHAPE_RADIAL}, {SHAPE, SHAPE_LINEAR}},
         {{START_RADIUS, CENTRAL_ANGLE}, {LINEAR_DIRECTION, WIDTH, TRANSITION_SECTION}, {}, {}}},
        {"Channel Hue", {{CHANNEL, CHANNEL_HUE}}, {{}, {}, {CUSTOM_CHANNEL}, {REFERENCE_COLOR}}},
        {"Channel Distance RGB",
         {{CHANNEL, CHANNEL_DISTANCE_RGB}},
         {{}, {}, {CUSTOM_CHANNEL}, {REFERENCE_COLOR}}},
        {"Channel Distance HSB",
         {{CHANNEL, CHANNEL_DISTANCE_HSB}},
         {{}, {}, {CUSTOM_CHANNEL}, {REFERENCE_COLOR}}},
        {"Channel Custom", {{CHANNEL, CHANNEL_CUSTOM}}, {{}, {}, {REFERENCE_COLOR}, {CUSTOM_CHANNEL}}},
        {"On Source",
         {{COMPOSITE_SETTINGS, COMPOSITE_ON_SOURCE}},
         {{}, {}, {}, {SOURCE_OPACITY, STRETCH_OPACITY, BLENDING_MODE}}},
        {"Behind Source",
         {{COMPOSITE_SETTINGS, COMPOSITE_BEHIND_SOURCE}},
         {{}, {}, {}, {SOURCE_OPACITY, STRETCH_OPACITY, BLENDING_MODE}}},
        {"Stretch Only",
         {{COMPOSITE_SETTINGS, COMPOSITE_STRETCH_ONLY}},
         {{}, {}, {SOURCE_OPACITY, BLENDING_MODE}, {STRETCH_OPACITY}}},
    };
    runCases("LumoraStretch", cases);
}

TEST_F(ParamUIRules, StretchRepeatedChangesNoFlagThatIsSoAlready) {
    using namespace Stretcher;
    // Counting starts after setup, so only the changes below add AEGP_SetDynamicStreamFlag calls.
    auto inst = instance("LumoraStretch");
    auto const before = states(*inst);
    host.probes().log().clear();
    // A change that alters nothing: the same states, no stream flag set,
    // and still a refresh.
    inst->setPopup(WRAP, WRAP_ITEM_REPEAT);
    // Choosing WRAP_ITEM_REPEAT here changes no control's visibility, so no stream flag call goes
    // out, yet a refresh is still requested.
    EXPECT_EQ(host.probes().log().count("AEGP_SetDynamicStreamFlag"), 0u);
    EXPECT_TRUE(inst->lastUIUpdateFlags() & PF_OutFlag_REFRESH_UI);
    EXPECT_EQ(states(*inst), before);
    // Radial: two shown, seven hidden; and back.
    inst->setPopup(SHAPE, SHAPE_RADIAL);
    // Nine calls, one per control whose hidden state changes: two shown and seven hidden.
    EXPECT_EQ(host.probes().log().count("AEGP_SetDynamicStreamFlag"), 9u);
    inst->setPopup(SHAPE, SHAPE_LINEAR);
    // The log was not cleared, so 18 is cumulative: nine more calls undo the radial switch.
    EXPECT_EQ(host.probes().log().count("AEGP_SetDynamicStreamFlag"), 18u);
    EXPECT_EQ(states(*inst), before);
    // Every effect and stream reference the rule took went back.
    EXPECT_EQ(host.probes().liveEffectRefs(), 0);
    EXPECT_EQ(host.probes().liveStreamRefs(), 0);
}

TEST_F(ParamUIRules, StretchStopsAtTheFirstError) {
    using namespace Stretcher;
    // Which call fails and on which occurrence, and how many update and flag calls the log then
    // holds.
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
    // As the table reads, a failing effect lookup or second stream lookup leaves no update and no
    // flag call, a failing first update is still logged, and a failing flag call follows one
    // update; so the rule fetches its effect and streams before any PF_UpdateParamUI and sets
    // flags after it.
    for (Case const& c : cases) {
        // A fresh instance per case, so one case's partial updates cannot affect the next.
        auto inst = instance("LumoraStretch");
        host.probes().log().clear();
        // The fault is armed after the log clear and removed right after the set, so only the rule
        // run by setPopup meets it.
        host.probes().faults().fail(c.call, c.nth, 4711);
        inst->setPopup(TYPE, TYPE_SCROLL);
        host.probes().faults().clear();
        // The injected code comes back unchanged as the update's result, and the refresh is
        // requested all the same.
        EXPECT_EQ(inst->lastUIUpdate(), 4711) << c.call;
        EXPECT_TRUE(inst->lastUIUpdateFlags() & PF_OutFlag_REFRESH_UI) << c.call;
        EXPECT_EQ(updates().size(), c.updates) << c.call;
        EXPECT_EQ(host.probes().log().count("AEGP_SetDynamicStreamFlag"), c.flags) << c.call;
        // Even after an early stop, references already taken are released.
        EXPECT_EQ(host.probes().liveEffectRefs(), 0) << c.call;
        EXPECT_EQ(host.probes().liveStreamRefs(), 0) << c.call;
    }
}

TEST_F(ParamUIRules, RulesWithoutGlobalDataAnswerDamagedAndTouchNothing) {
    for (const char* name : {"LumoraStretch", "LumoraVorla"}) {
        auto inst = instance(name);
        host.probes().log().clear();
        // The parameter array is built as in sendWithPopup, index 0 left default.
        std::vector<PF_ParamDef> defs(static_cast<std::size_t>(inst->paramCount()));
        std::vector<PF_ParamDef*> ptrs;
        for (int i = 1; i < inst->paramCount(); ++i)
            defs[static_cast<std::size_t>(i)] = inst->valueAt(i, inst->time());
        for (auto& d : defs) ptrs.push_back(&d);
        PF_InData in = inst->probes().makeInData();
        PF_OutData out{};
        // The host's send puts the global data in: call the entry point as a
        // host would that has none.
        in.global_data = nullptr;
        // RTLD_NOLOAD returns a handle only if the library is already loaded, without loading it
        // again; dlclose then drops just that extra reference, and the host's own handle keeps the
        // entry pointer valid.
        void* dl = dlopen(inst->module().path().c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(dl, nullptr);
        auto entry = reinterpret_cast<PF_EffectEntryFunc>(dlsym(dl, "EntryPointFunc"));
        dlclose(dl);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry(PF_Cmd_UPDATE_PARAMS_UI, &in, &out, ptrs.data(), nullptr, nullptr),
                  PF_Err_INTERNAL_STRUCT_DAMAGED)
            << name;
        EXPECT_FALSE(out.out_flags & PF_OutFlag_REFRESH_UI) << name;
        EXPECT_TRUE(host.probes().log().calls().empty()) << name;
    }
}

// ---- smear ------------------------------------------------------------------------------

TEST_F(ParamUIRules, SmearControlsFollowShapeWholeAreaChannelColorAndComposite) {
    using namespace Filter;
    // Same shape as the stretch table. In "Linear, Whole Area" with finite length the radial
    // controls stay hidden, and Whole Area greys out CENTER, LENGTH, INFINITE_LENGTH, WIDTH and
    // SOFTNESS while DIRECTION stays enabled; in "Radial, Whole Area" it instead leaves only
    // CENTER enabled.
    std::vector<RuleCase> const cases = {
        {"defaults",
         {},
         {{RADIAL_DIRECTION, START_RADIUS, CENTRAL_ANGLE, START_HUE, START_LIGHTNESS, START_SATURATION,
           END_HUE, END_LIGHTNESS, END_SATURATION},
          {WIDTH, START_COLOR, MID_COLOR, END_COLOR},
          {LENGTH, MID_COLOR, END_COLOR, BLEND_POWER, REFERENCE_COLOR, CUSTOM_CHANNEL},
          {VORLA, CENTER, DIRECTION, INFINITE_LENGTH, WIDTH, SOFTNESS, SOURCE_OPACITY, VORLA_OPACITY,
           BLENDING_MODE}}},
        {"Infinite Vorla", {{INFINITE_VORLA, 1}}, {{}, {}, {VORLA}, {}}},
        {"finite Length", {{INFINITE_LENGTH, 0}}, {{}, {}, {}, {LENGTH, INFINITE_LENGTH}}},
        {"Linear, Whole Area",
         {{INFINITE_LENGTH, 0}, {WHOLE_AREA, 1}},
         {{RADIAL_DIRECTION, START_RADIUS, CENTRAL_ANGLE},
          {WIDTH},
          {CENTER, LENGTH, INFINITE_LENGTH, WIDTH, SOFTNESS},
          {DIRECTION}}},
        {"Radial",
         {{INFINITE_LENGTH, 0}, {SHAPE, SHAPE_RADIAL}},
         {{WIDTH},
          {RADIAL_DIRECTION, START_RADIUS, CENTRAL_ANGLE},
          {},
          {CENTER, DIRECTION, LENGTH, INFINITE_LENGTH, START_RADIUS, CENTRAL_ANGLE, SOFTNESS}}},
        {"Radial, Whole Area",
         {{INFINITE_LENGTH, 0}, {SHAPE, SHAPE_RADIAL}, {WHOLE_AREA, 1}},
         {{WIDTH},
          {RADIAL_DIRECTION, START_RADIUS, CENTRAL_ANGLE},
          {DIRECTION, LENGTH, INFINITE_LENGTH, START_RADIUS, CENTRAL_ANGLE, SOFTNESS},
          {CENTER}}},
        {"Tint to HLS 2",
         {{COLOR_MODE, COLOR_MODE_HLS_2}},
         {{START_COLOR, MID_COLOR, END_COLOR},
          {START_HUE, START_LIGHTNESS, START_SATURATION, END_HUE, END_LIGHTNESS, END_SATURATION},
          {},
          {END_HUE, END_LIGHTNESS, END_SATURATION, BLEND_POWER}}},
        {"HLS",
         {{COLOR_MODE, COLOR_MODE_HLS}},
         {{START_COLOR, MID_COLOR, END_COLOR},
          {START_HUE, END_HUE},
          {END_HUE, END_LIGHTNESS, END_SATURATION, BLEND_POWER},
          {}}},
        {"Fill",
         {{COLOR_MODE, COLOR_MODE_FILL}},
         {{}, {START_COLOR, MID_COLOR, END_COLOR}, {MID_COLOR, END_COLOR, BLEND_POWER}, {}}},
        {"Duotone", {{COLOR_MODE, COLOR_MODE_DUOTONE}}, {{}, {}, {MID_COLOR, BLEND_POWER}, {END_COLOR}}},
        {"Tritone", {{COLOR_MODE, COLOR_MODE_TRITONE}}, {{}, {}, {BLEND_POWER}, {MID_COLOR, END_COLOR}}},
        {"Tint 3", {{COLOR_MODE, COLOR_MODE_TINT_3}}, {{}, {}, {}, {MID_COLOR, END_COLOR, BLEND_POWER}}},
        {"Fill 2", {{COLOR_MODE, COLOR_MODE_FILL_2}}, {{}, {}, {MID_COLOR}, {END_COLOR, BLEND_POWER}}},
        {"Channel Red", {{CHANNEL, Stretcher::CHANNEL_RED}}, {{}, {}, {REFERENCE_COLOR, CUSTOM_CHANNEL}, {}}},
        {"Channel Hue", {{CHANNEL, Stretcher::CHANNEL_HUE}}, {{}, {}, {CUSTOM_CHANNEL}, {REFERENCE_COLOR}}},
        {"Channel Custom",
         {{CHANNEL, Stretcher::CHANNEL_CUSTOM}},
         {{}, {}, {REFERENCE_COLOR}, {CUSTOM_CHANNEL}}},
        {"Behind Source",
         {{COMPOSITE_SETTINGS, COMPOSITE_BEHIND_SOURCE}},
         {{}, {}, {}, {SOURCE_OPACITY, VORLA_OPACITY, BLENDING_MODE}}},
        {"Vorla Only",
         {{COMPOSITE_SETTINGS, COMPOSITE_VORLA_ONLY}},
         {{}, {}, {SOURCE_OPACITY, BLENDING_MODE}, {VORLA_OPACITY}}},
    };
    // The Channel cases above take their item values from Stretcher, so the test relies on both
    // modules numbering their Channel items alike.
    runCases("LumoraVorla", cases);
}

TEST_F(ParamUIRules, SmearRepeatsNothingAndStopsAtTheFirstError) {
    using namespace Filter;
    auto inst = instance("LumoraVorla");
    host.probes().log().clear();
    // The default values run again: no stream flag changes, since nothing differs from setup.
    EXPECT_EQ(inst->updateParamsUI(), PF_Err_NONE);
    EXPECT_EQ(host.probes().log().count("AEGP_SetDynamicStreamFlag"), 0u);
    // Linear without Whole Area: every control its steps name, once each.
    EXPECT_EQ(updates().size(), 15u);

    host.probes().log().clear();
    // The third PF_UpdateParamUI fails on the switch to radial: three updates are logged,
    // including the failed one, and no flag call follows.
    host.probes().faults().fail("PF_UpdateParamUI", 3, 4242);
    inst->setPopup(SHAPE, SHAPE_RADIAL);
    host.probes().faults().clear();
    EXPECT_EQ(inst->lastUIUpdate(), 4242);
    EXPECT_TRUE(inst->lastUIUpdateFlags() & PF_OutFlag_REFRESH_UI);
    EXPECT_EQ(updates().size(), 3u);
    EXPECT_EQ(host.probes().log().count("AEGP_SetDynamicStreamFlag"), 0u);
    // WIDTH stays shown because the stream flags that would hide it come after the updates.
    EXPECT_FALSE(inst->ui(WIDTH).hidden);  // the shape's streams were not reached
    EXPECT_EQ(host.probes().liveEffectRefs(), 0);
    EXPECT_EQ(host.probes().liveStreamRefs(), 0);
}

// ---- linear fitting ---------------------------------------------------------------------

TEST_F(ParamUIRules, LinearFittingEdgeModeChoosesTheEdgeControls) {
    using namespace Fitting;
    // A mode and the exact ordered PF_UpdateParamUI calls, as (index, greyed), it must produce.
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
    // One instance serves both cases, so the second mode also shows that the first one's greying
    // is undone.
    auto inst = instance("LumoraLinearFitting");
    for (Case const& c : cases) {
        host.probes().log().clear();
        inst->setPopup(EDGE_MODE, c.mode);
        // Compared as whole vectors: order, indices and greyed bits must all match, and no other
        // control may be updated.
        EXPECT_EQ(updates(), c.calls) << c.mode;
        EXPECT_EQ(inst->lastUIUpdate(), PF_Err_NONE);
        EXPECT_TRUE(inst->lastUIUpdateFlags() & PF_OutFlag_REFRESH_UI);
        // Each updated control's live flags agree with its call, and none is hidden: this rule
        // only greys.
        for (auto [index, greyed] : c.calls) {
            EXPECT_EQ(disabled(*inst, static_cast<int>(index)), greyed) << index;
            EXPECT_FALSE(inst->ui(static_cast<int>(index)).hidden) << index;
        }
        // The rule holds no state: the same mode again sends the same four.
        host.probes().log().clear();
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
    // A flag set directly on the host's UI copy, standing for any flag the rule does not own.
    inst->ui(EDGE_HUE).flags = PF_PUI_TOPIC;
    inst->setPopup(EDGE_MODE, EDGE_MODE_COLOR);
    // The rule ORs in PF_PUI_DISABLED and keeps PF_PUI_TOPIC.
    EXPECT_EQ(inst->ui(EDGE_HUE).flags, PF_PUI_TOPIC | PF_PUI_DISABLED);
    inst->setPopup(EDGE_MODE, EDGE_MODE_HLS);
    // Going back clears only PF_PUI_DISABLED.
    EXPECT_EQ(inst->ui(EDGE_HUE).flags, PF_PUI_TOPIC);
}

TEST_F(ParamUIRules, LinearFittingStopsAtTheFirstErrorAndStillAsksForARefresh) {
    using namespace Fitting;
    auto inst = instance("LumoraLinearFitting");
    host.probes().log().clear();
    // The second PF_UpdateParamUI fails, in the middle of the four calls EDGE_MODE_COLOR makes.
    host.probes().faults().fail("PF_UpdateParamUI", 2, 4321);
    inst->setPopup(EDGE_MODE, EDGE_MODE_COLOR);
    host.probes().faults().clear();
    EXPECT_EQ(inst->lastUIUpdate(), 4321);
    // The failed call is still logged, so there are two entries and no third or fourth.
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
    host.probes().log().clear();
    // Item 3 takes neither branch of the rule: no control is updated, yet a refresh is requested.
    EXPECT_EQ(sendWithPopup(*inst, EDGE_MODE, 3), PF_Err_NONE);
    EXPECT_TRUE(updates().empty());
    EXPECT_TRUE(lastOutFlags & PF_OutFlag_REFRESH_UI);
    // The rule greys copies out, never the definitions it was handed.
    EXPECT_EQ(sendWithPopup(*inst, EDGE_MODE, EDGE_MODE_COLOR), PF_Err_NONE);
    EXPECT_EQ(updates().size(), 4u);
    for (int i : {EDGE_HUE, EDGE_LIGHTNESS, EDGE_SATURATION}) {
        // lastDefs holds the array the module was handed; its ui_flags stay without
        // PF_PUI_DISABLED even though the four updates greyed these controls.
        EXPECT_FALSE(lastDefs[static_cast<std::size_t>(i)].ui_flags & PF_PUI_DISABLED) << i;
    }
}

}  // namespace
