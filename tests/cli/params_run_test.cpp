// lumora-render params: every control with the state the effect's UI rules
// give it for the values set.
#include "cli_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using clitest::render;

// The state line printed for the control named `name`.
std::string stateOf(const std::string& out, const std::string& name) {
    // A control's heading contains "] ", its name, then two spaces and "(", so "Edge Hue" cannot
    // match a longer name ending in it.
    std::size_t const at = out.find("] " + name + "  (");
    if (at == std::string::npos) return "missing";
    // The first state line after the heading is taken.
    std::size_t const line = out.find("    state: ", at);
    if (line == std::string::npos) return "no state";
    // 11 is the length of "    state: ", four spaces and seven characters.
    std::size_t const start = line + 11;
    // With no newline after the state, the count exceeds the remaining length and substr returns
    // the rest of the output.
    return out.substr(start, out.find('\n', start) - start);
}

// By default the hue control is enabled and the colour control disabled; setting Edge Mode to
// Color swaps them and leaves Channel enabled.
TEST(ParamsRun, ShowsTheStateTheRulesGiveForTheValuesSet) {
    clitest::Run const defaults = render({"params", "LumoraLinearFitting"});
    ASSERT_EQ(defaults.code, 0) << defaults.err;
    EXPECT_EQ(stateOf(defaults.out, "Edge Hue"), "shown, enabled");
    EXPECT_EQ(stateOf(defaults.out, "Edge Color"), "shown, disabled");

    clitest::Run const color = render({"params", "LumoraLinearFitting", "--set", "Edge Mode=Color"});
    ASSERT_EQ(color.code, 0) << color.err;
    for (const char* name : {"Edge Hue", "Edge Lightness", "Edge Saturation"}) {
        EXPECT_EQ(stateOf(color.out, name), "shown, disabled") << name;
    }
    EXPECT_EQ(stateOf(color.out, "Edge Color"), "shown, enabled");
    EXPECT_EQ(stateOf(color.out, "Channel"), "shown, enabled");
}

// Hidden controls are still listed, and visibility and enablement are reported separately, as
// "hidden, enabled" shows.
TEST(ParamsRun, ShowsHiddenControls) {
    clitest::Run const radial = render({"params", "LumoraStretch", "--set", "Shape=Radial"});
    ASSERT_EQ(radial.code, 0) << radial.err;
    EXPECT_EQ(stateOf(radial.out, "Start Radius"), "shown, enabled");
    EXPECT_EQ(stateOf(radial.out, "Width"), "hidden, enabled");
    EXPECT_EQ(stateOf(radial.out, "Transition Section"), "hidden, disabled");
    EXPECT_EQ(stateOf(radial.out, "Custom Channel"), "shown, disabled");
}

// Each wrong combination must exit with code 2, name the problem on stderr and print nothing on
// stdout.
TEST(ParamsRun, RefusesWhatDoesNotGoWithIt) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"params", "LumoraLinearFitting", "--set", "Edge Mode=Blue"}, "Edge Mode"},
        {{"params", "LumoraLinearFitting", "--depth", "16"}, "render options go with an effect name"},
        {{"list", "--set", "Edge Mode=Color"}, "--set goes with an effect name or with params"},
    };
    for (const Case& c : cases) {
        clitest::Run const r = render(c.args);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

}  // namespace
