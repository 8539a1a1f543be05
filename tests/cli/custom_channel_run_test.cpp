// lumora-render sets "Custom Channel" as a user does, through its dialog, and
// warns where the control shows a text it cannot use.
#include "cli_test_support.h"

#include <gtest/gtest.h>

using clitest::TempDir;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test gets its own `TempDir`, so outputs of several runs within a test can be compared by
// file name.
class CustomChannelRun : public testing::Test {
protected:
    // The sample at an eighth of its size, a stretch or smear that only
    // pixels above the threshold take part in.
    clitest::Run run(const std::string& effect, const std::string& out, std::vector<std::string> extra) {
        // Every run uses the same downsampled sample and threshold, so two runs differ only in
        // their extra options.
        std::vector<std::string> args = {effect,         "-i", LUMORA_SAMPLE, "-o",          dir.file(out),
                                         "--downsample", "8",  "--set",       "Threshold=40"};
        // `LumoraVorla` also gets the same Vorla and Whole Area settings in every run.
        if (effect == "LumoraVorla") {
            for (const char* s : {"Vorla=30", "Whole Area=on"}) {
                args.push_back("--set");
                args.push_back(s);
            }
        }
        args.insert(args.end(), extra.begin(), extra.end());
        return clitest::render(args);
    }
    // Comparisons use only the float pixels read back from the output file.
    std::vector<float> pixels(const std::string& out) { return clitest::readFile(dir.file(out)).px; }

    TempDir dir;
};

// The luminance weighting times alpha, typed as a custom expression, must give pixel for pixel the
// built-in Luminance output with no warning. `1 - y` must differ from it, which shows the
// expression really is applied.
TEST_F(CustomChannelRun, AnExpressionOfLuminanceRendersAsLuminance) {
    for (const char* effect : {"LumoraStretch", "LumoraVorla"}) {
        SCOPED_TRACE(effect);
        clitest::Run const luminance = run(effect, "luminance.png", {"--set", "Channel=Luminance"});
        ASSERT_EQ(luminance.code, 0) << luminance.err;
        clitest::Run const custom = run(
            effect, "custom.png",
            {"--set", "Channel=Custom", "--set", "Custom Channel=(0.299 * r + 0.587 * g + 0.114 * b) * a"});
        ASSERT_EQ(custom.code, 0) << custom.err;
        EXPECT_TRUE(custom.err.empty()) << custom.err;
        EXPECT_EQ(pixels("custom.png"), pixels("luminance.png"));
        clitest::Run const other =
            run(effect, "other.png", {"--set", "Channel=Custom", "--set", "Custom Channel=1 - y"});
        ASSERT_EQ(other.code, 0) << other.err;
        EXPECT_NE(pixels("other.png"), pixels("luminance.png"));
    }
}

TEST_F(CustomChannelRun, ATextThatIsNoExpressionIsKeptWithAWarning) {
    clitest::Run const luminance = run("LumoraStretch", "luminance.png", {});
    ASSERT_EQ(luminance.code, 0) << luminance.err;
    // An incomplete expression, an empty one and `SIN(h)` all still render with exit 0, warn, and
    // match the Luminance output pixel for pixel.
    for (const char* text : {"a * r *", "", "SIN(h)"}) {
        SCOPED_TRACE(text);
        clitest::Run const r =
            run("LumoraStretch", "custom.png",
                {"--set", "Channel=Custom", "--set", std::string("Custom Channel=") + text});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(has(r.err, "warning")) << r.err;
        EXPECT_TRUE(has(r.err, "falls back to \"Luminance\"")) << r.err;
        EXPECT_EQ(pixels("custom.png"), pixels("luminance.png"));
    }
}

TEST_F(CustomChannelRun, ATextLongerThanTheControlKeepsIsCut) {
    // 1 + 150 + 150 + 1 gives a 302-character text; only the warning is checked, not where the cut
    // falls.
    std::string const text = "r" + std::string(150, '+') + std::string(150, ' ') + "g";
    clitest::Run const r =
        run("LumoraStretch", "custom.png", {"--set", "Channel=Custom", "--set", "Custom Channel=" + text});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "\"Custom Channel\" keeps")) << r.err;
}

// The params listing must show the control as arbitrary data, together with the expression it
// stores.
TEST_F(CustomChannelRun, ParamsShowsTheStoredExpression) {
    for (const char* effect : {"LumoraStretch", "LumoraVorla"}) {
        clitest::Run const r = clitest::render({"params", effect});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(has(r.out, "Custom Channel  (Arbitrary Data")) << r.out;
        EXPECT_TRUE(has(r.out, "shows: \"a * r * s\"")) << r.out;
    }
}

}  // namespace
