// The commands every effect answers, over a small table of its own.
#include "lumora/effect/commands.h"
#include "support/fake_host.h"

#include <gtest/gtest.h>

#include <new>

namespace {

using namespace Lumora::Plugin;
using namespace Lumora::Plugin::Slots;
using lumora::test::FakeHost;

// TABLE and SETUP rows pair up by index. The static_assert fails the build if rowsConsistent finds
// them out of step, and the ids 1 to 4 reappear as uu.id of the added parameters.
constexpr ParameterDef TABLE[] = {
    {"Mode", KIND_POPUP, 1, I(2), I(1), I(3)},
    {"Amount", KIND_POPUP, 2, I(5), I(0), I(10), I(0), I(10)},
    {"Map", KIND_LAYER, 3},
    {"Swap", KIND_BOOL, 4, B(true)},
};
// The popup's choice string "A|B|C" becomes num_choices 3 in the added parameter.
constexpr ParamSetup SETUP[] = {
    {Add::Popup, 0, "A|B|C", 0},
    {Add::Slider, TW, {}, 0},
    {Add::Layer, 0, {}, 0},
    {Add::Checkbox, 0, {}, 0},
};
static_assert(rowsConsistent(TABLE, SETUP));

// renders counts SmartRender calls and renderAnswer sets its result, with -1 making it throw
// std::bad_alloc. They are globals because SmartRender is static, and a test that changes
// renderAnswer resets it.
int renders = 0;
PF_Err renderAnswer = PF_Err_NONE;

// TinyEffect supplies the static members that Commands<TinyEffect> and publishedRender<TinyEffect>
// are instantiated with. PARAM_COUNT matches the four table rows.
struct TinyEffect {
    static constexpr char NAME[] = "Tiny";
    static constexpr char const* YEARS = "2016";
    static constexpr Lumora::Default::Version VERSION{1, 0, 0, 3, 1};
    static constexpr int OUT_FLAGS = 0x06000000;
    static constexpr int OUT_FLAGS2 = 0x00001400;
    static constexpr auto const& PARAM_DEFS = TABLE;
    static constexpr auto const& PARAM_SETUP = SETUP;
    static constexpr int PARAM_COUNT = 4;
    static PF_Err SmartRender(int, PF_InData*, PF_OutData*, PF_SmartRenderExtra*, ParameterValue const*,
                              bool) {
        ++renders;
        if (renderAnswer == -1) throw std::bad_alloc();
        return renderAnswer;
    }
};

using Commands = Lumora::Effect::Commands<TinyEffect>;

TEST(Commands, ParameterSetupAddsEveryRowInOrder) {
    FakeHost host;
    PF_OutData out{};
    ASSERT_EQ(Commands::entry(PF_Cmd_PARAMS_SETUP, &host.in_data, &out, nullptr, nullptr, nullptr),
              PF_Err_NONE);
    ASSERT_EQ(host.added.size(), 4u);
    // num_params is one more than the four added rows.
    EXPECT_EQ(out.num_params, 5);
    EXPECT_EQ(host.added[0].param_type, PF_Param_POPUP);
    EXPECT_EQ(host.added[0].u.pd.num_choices, 3);
    EXPECT_EQ(host.added[1].param_type, PF_Param_SLIDER);
    EXPECT_EQ(host.added[1].flags, PF_ParamFlag_COLLAPSE_TWIRLY);
    EXPECT_EQ(host.added[2].param_type, PF_Param_LAYER);
    EXPECT_EQ(host.added[2].u.ld.dephault, 0);
    EXPECT_EQ(host.added[3].param_type, PF_Param_CHECKBOX);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(host.added[i].uu.id, i + 1);
        EXPECT_EQ(host.addIndices[i], -1);
    }
}

TEST(Commands, FirstFailingAddEndsSetupAndTheCountIsStillSet) {
    FakeHost host;
    // With add_param made to fail with code 33, entry returns 33 and adds no further rows, yet
    // num_params is still set to 5.
    host.faults.fail("add_param", 2, 33);
    PF_OutData out{};
    EXPECT_EQ(Commands::entry(PF_Cmd_PARAMS_SETUP, &host.in_data, &out, nullptr, nullptr, nullptr), 33);
    EXPECT_EQ(host.added.size(), 2u);
    EXPECT_EQ(out.num_params, 5);
}

TEST(Commands, CommandsTheEffectDoesNotHandleAnswerNothing) {
    FakeHost host;
    PF_OutData out{};
    // Commands without a handler, including the unknown value 99, return PF_Err_NONE and add
    // nothing.
    PF_Cmd const unhandled[] = {PF_Cmd_UPDATE_PARAMS_UI, PF_Cmd_EVENT, PF_Cmd_ARBITRARY_CALLBACK,
                                PF_Cmd_SEQUENCE_SETUP, static_cast<PF_Cmd>(99)};
    for (PF_Cmd cmd : unhandled) {
        EXPECT_EQ(Commands::entry(cmd, &host.in_data, &out, nullptr, nullptr, nullptr), PF_Err_NONE) << cmd;
    }
    EXPECT_TRUE(host.added.empty());
}

TEST(Commands, PublishedRenderTakesTheTablesValuesAndLetsNothingOut) {
    ParameterValue values[4];
    // Each value copies a row's id, kind and default, which is the shape publishedRender accepts.
    for (int r = 0; r < 4; ++r) values[r] = {TABLE[r].id, TABLE[r].kind, TABLE[r].defaultValue};
    auto render = [&](ParameterValue const* v) {
        return Lumora::Effect::publishedRender<TinyEffect>(1, nullptr, nullptr, nullptr, v, false);
    };
    renders = 0;
    renderAnswer = 7;
    EXPECT_EQ(render(values), 7);
    renderAnswer = -1;
    // An exception from SmartRender is returned as PF_Err_OUT_OF_MEMORY instead of reaching the
    // host.
    EXPECT_EQ(render(values), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(renders, 2);
    // Values that are not the table's rows are refused unread.
    values[2].kind = KIND_INT;
    EXPECT_EQ(render(values), PF_Err_BAD_CALLBACK_PARAM);
    values[2].kind = TABLE[2].kind;
    values[3].id = 9;
    EXPECT_EQ(render(values), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(render(nullptr), PF_Err_BAD_CALLBACK_PARAM);
    // renders is still 2, so none of the refused calls reached SmartRender.
    EXPECT_EQ(renders, 2);
    // Reset so later tests see a render that succeeds.
    renderAnswer = PF_Err_NONE;
}

}  // namespace
