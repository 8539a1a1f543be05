// The built lumora-render run on image files. "Shape" = "Radial" renders the
// input unchanged, so pixel values show the conversions on the way in and out.
#include "cli_test_support.h"
#include "pixels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using clitest::TempDir;
using lumora::render::rescale;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class RenderRun : public testing::Test {
protected:
    void SetUp() override {
        input = dir.file("in.png");
        clitest::writeFile(
            input, 3, 2, 4, OIIO::TypeDesc::UINT8,
            {0, 0.2f, 0.4f, 1, 1, 1, 1, 0.5f, 0.6f, 0.2f, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1});
        output = dir.file("out.png");
    }
    clitest::Run run(std::vector<std::string> extra) {
        std::vector<std::string> args = {"LumoraStretch", "-i", input, "-o", output};
        args.insert(args.end(), extra.begin(), extra.end());
        return clitest::render(args);
    }
    TempDir dir;
    std::string input;
    std::string output;
};

struct BadSet {
    std::vector<std::string> args;
    std::vector<const char*> message;
};

class RenderRefuses : public RenderRun, public testing::WithParamInterface<BadSet> {};

// Refused: exit 2, a message saying what is allowed, nothing written.
TEST_P(RenderRefuses, SaysWhatIsAllowedAndWritesNothing) {
    clitest::Run r = run(GetParam().args);
    EXPECT_EQ(r.code, 2) << r.err;
    for (const char* part : GetParam().message) EXPECT_TRUE(has(r.err, part)) << r.err << "\nlacks " << part;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cli, RenderRefuses,
    testing::Values(
        BadSet{{"--set", "Lenght=300"},
               {"unknown control \"Lenght\"", "1 \"Type\"", "8 \"Length\"", "45 \"Grow Bounds\""}},
        BadSet{{"--set", "46=1"}, {"unknown control", "5 \"Shape\""}},
        BadSet{{"--set", "Shape=Circle"}, {"\"Shape\"", "1=\"Linear\"", "2=\"Radial\""}},
        BadSet{{"--set", "Blending Mode=(-"}, {"\"Blending Mode\"", "3=\"Darken\""}},
        BadSet{{"--set", "Length=-5"}, {"\"Length\"", "0..60000"}},
        BadSet{{"--set", "Blend Power=0"}, {"\"Blend Power\"", "0.001..100"}},
        BadSet{{"--set", "Displacement=maybe"}, {"on, off"}},
        BadSet{{"--set", "Start Color=300,0,0"}, {"0..255"}}, BadSet{{"--set", "Center=1"}, {"x,y"}},
        BadSet{{"--set", "Length"}, {"CONTROL=VALUE"}}, BadSet{{"--depth", "12"}, {"8, 16 or 32"}},
        BadSet{{"--downsample", "0"}, {"1..32768"}}, BadSet{{"--threads", "0"}, {"1..1024"}},
        BadSet{{"--time", "soon"}, {"seconds"}}, BadSet{{"--bogus"}, {"unknown option"}}));

TEST_F(RenderRun, FailureLeavesAnExistingOutputUntouched) {
    { std::ofstream(output) << "old"; }
    clitest::Run bad = run({"--set", "Shape=Square"});
    EXPECT_EQ(bad.code, 2);
    // a format that cannot take the render: the write fails after rendering
    std::string zfile = dir.file("out.zfile");
    { std::ofstream(zfile) << "old"; }
    clitest::Run r = clitest::render({"LumoraStretch", "-i", input, "-o", zfile, "--set", "Shape=Radial"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_TRUE(has(r.err, "cannot write")) << r.err;
    EXPECT_EQ(clitest::slurp(output), "old");
    EXPECT_EQ(clitest::slurp(zfile), "old");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png", "out.png", "out.zfile"}));
}

// A layer control takes an image of its own size; everything wrong with it is
// refused before rendering.
TEST_F(RenderRun, LayerControlsTakeImageFiles) {
    std::string const map = dir.file("map.png");
    clitest::writeFile(map, 2, 1, 3, OIIO::TypeDesc::UINT8, {1, 0, 0, 0, 0, 1});
    std::string const out = dir.file("fit.png");
    auto fit = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"LumoraLinearFitting", "-i", input, "-o", out};
        args.insert(args.end(), extra.begin(), extra.end());
        return clitest::render(args);
    };
    clitest::Run r = fit({"--layer", "Fitting Map=" + map});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(clitest::readFile(out).w, 3);
    std::remove(out.c_str());

    struct Bad {
        std::string layer;
        char const* message;
    };
    for (Bad const& b :
         {Bad{"Fitting Map=" + dir.file("none.png"), "cannot read layer image"},
          Bad{"Threshold=" + map, "is a Float Slider, not a layer"},
          Bad{"Fitting Map", "--layer needs CONTROL=FILE"}, Bad{"Map=" + map, "unknown control"}}) {
        clitest::Run bad = fit({"--layer", b.layer});
        EXPECT_EQ(bad.code, 2) << b.layer;
        EXPECT_TRUE(has(bad.err, b.message)) << bad.err;
    }
    clitest::Run set = fit({"--set", "Fitting Map=" + map});
    EXPECT_EQ(set.code, 2);
    EXPECT_TRUE(has(set.err, "--layer")) << set.err;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png", "map.png"}));
}

TEST_F(RenderRun, UnreadableInputIsRefused) {
    { std::ofstream(input) << "garbage"; }
    clitest::Run r = run({});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(has(r.err, "cannot read input image")) << r.err;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png"}));
}

// 16-bit files: host white is 32768, so file values reach the host as
// round(v * 32768 / 65535) and come back as round(h * 65535 / 32768).
TEST_F(RenderRun, SixteenBitRoundTrip) {
    const std::vector<uint16_t> in = {0, 65535, 32768, 1, 2, 12345, 65534, 40000};
    input = dir.file("in16.png");
    clitest::writeFile16(input, 2, 1, 4, in);
    output = dir.file("out16.png");
    clitest::Run r = run({"--set", "Shape=Radial"});
    ASSERT_EQ(r.code, 0) << r.err;
    clitest::Image out = clitest::readFile(output);
    EXPECT_EQ(out.format, OIIO::TypeDesc::UINT16);
    ASSERT_EQ(out.u16.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(out.u16[i], rescale(rescale(in[i], 65535, 32768), 32768, 65535)) << i;
    }
    EXPECT_EQ(out.u16[0], 0);
    EXPECT_EQ(out.u16[1], 65535);
    EXPECT_EQ(out.u16[2], 32768);
}

// OpenEXR stores premultiplied colour: divided on the way in, multiplied on
// the way out; floats outside 0..1 survive.
TEST_F(RenderRun, FloatExrRoundTrip) {
    const std::vector<float> in = {0.25f,  0.5f, 2.0f,     1.0f,    0.125f, -0.25f,
                                   0.375f, 0.5f, 0.03125f, 0.0625f, 8.0f,   0.25f};
    input = dir.file("in.exr");
    clitest::writeFile(input, 3, 1, 4, OIIO::TypeDesc::FLOAT, in, true);
    output = dir.file("out.exr");
    clitest::Run r = run({"--set", "Shape=Radial"});
    ASSERT_EQ(r.code, 0) << r.err;
    clitest::Image out = clitest::readFile(output);
    EXPECT_EQ(out.format, OIIO::TypeDesc::FLOAT);
    EXPECT_EQ(out.px, in);
}

struct DepthRun {
    const char* in;
    OIIO::TypeDesc inType;
    std::vector<std::string> args;
    const char* out;
    OIIO::TypeDesc outType;
};

class RenderDepth : public RenderRun, public testing::WithParamInterface<DepthRun> {};

TEST_P(RenderDepth, FollowsTheInputUnlessGiven) {
    const DepthRun& c = GetParam();
    input = dir.file(c.in);
    const std::vector<float> px = {0, 1, 0.2f, 1, 0.6f, 0.4f, 0.8f, 1};  // 8-bit exact values
    clitest::writeFile(input, 2, 1, 4, c.inType, px);
    output = dir.file(c.out);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--set", "Shape=Radial"});
    clitest::Run r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    clitest::Image out = clitest::readFile(output);
    EXPECT_EQ(out.format, c.outType);
    EXPECT_EQ(out.w, 2);
    ASSERT_EQ(out.px.size(), px.size());
    for (std::size_t i = 0; i < px.size(); ++i) EXPECT_NEAR(out.px[i], px[i], 1e-3) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, RenderDepth,
    testing::Values(
        DepthRun{"a.png", OIIO::TypeDesc::UINT8, {}, "o.png", OIIO::TypeDesc::UINT8},
        DepthRun{"a.png", OIIO::TypeDesc::UINT16, {}, "o.png", OIIO::TypeDesc::UINT16},
        DepthRun{"a.tif", OIIO::TypeDesc::UINT16, {}, "o.tif", OIIO::TypeDesc::UINT16},
        DepthRun{"a.exr", OIIO::TypeDesc::HALF, {}, "o.exr", OIIO::TypeDesc::FLOAT},
        DepthRun{"a.exr", OIIO::TypeDesc::HALF, {}, "o.tif", OIIO::TypeDesc::FLOAT},
        DepthRun{"a.png", OIIO::TypeDesc::UINT8, {"--depth", "16"}, "o.png", OIIO::TypeDesc::UINT16},
        DepthRun{"a.png", OIIO::TypeDesc::UINT8, {"--depth", "32"}, "o.exr", OIIO::TypeDesc::FLOAT},
        DepthRun{"a.exr", OIIO::TypeDesc::FLOAT, {"--depth=8"}, "o.png", OIIO::TypeDesc::UINT8},
        DepthRun{"a.png", OIIO::TypeDesc::UINT16, {"--depth", "32"}, "o.png", OIIO::TypeDesc::UINT16}));

// 8-bit values rendered at 16 bits: x -> round(x * 32768 / 255) -> 16-bit file,
// which an 8-bit reader takes back to x.
TEST_F(RenderRun, EightBitInputAtSixteenBits) {
    clitest::Run r = run({"--set", "Shape=2", "--depth", "16"});
    ASSERT_EQ(r.code, 0) << r.err;
    clitest::Image in = clitest::readFile(input);
    clitest::Image out = clitest::readFile(output);
    ASSERT_EQ(out.u16.size(), in.u16.size());
    for (std::size_t i = 0; i < in.u16.size(); ++i) {
        const uint32_t x = in.u16[i] / 257u;
        EXPECT_EQ(out.u16[i], rescale(rescale(x, 255, 32768), 32768, 65535)) << i;
        EXPECT_EQ(rescale(out.u16[i], 65535, 255), x) << i;
    }
}

TEST_F(RenderRun, DownsampleRendersTheSmallerLayer) {
    input = dir.file("big.png");
    clitest::writeFile(input, 5, 3, 3, OIIO::TypeDesc::UINT8, std::vector<float>(5 * 3 * 3, 0.6f));
    clitest::Run r = run({"--downsample", "2", "--set", "Shape=Radial", "--time", "1.5", "--threads", "2"});
    ASSERT_EQ(r.code, 0) << r.err;
    clitest::Image out = clitest::readFile(output);
    EXPECT_EQ(out.w, 3);
    EXPECT_EQ(out.h, 2);
    ASSERT_EQ(out.nch, 4);
    for (std::size_t i = 0; i < out.px.size(); ++i)
        EXPECT_NEAR(out.px[i], i % 4 == 3 ? 1.0f : 0.6f, 1e-6) << i;
}

// The README's main job: the sample through the linear stretch.
TEST_F(RenderRun, SampleThroughTheStretch) {
    input = LUMORA_SAMPLE;
    clitest::Run r = run({"--set", "Length=300"});
    ASSERT_EQ(r.code, 0) << r.err;
    clitest::Image out = clitest::readFile(output);
    EXPECT_GE(out.w, 640);
    EXPECT_GE(out.h, 360);
    EXPECT_EQ(out.format, OIIO::TypeDesc::UINT8);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png", "out.png"}));
}

}  // namespace

namespace {

// A keyed "Completion" from 0 to 100 % over one second at 2 frames per
// second: frame 0 is From (the input), frame 2 is To (the layer), frame 1
// lies between.
TEST_F(RenderRun, SequenceWithKeyedCompletion) {
    std::string const to = dir.file("to.png");
    clitest::writeFile(to, 3, 2, 4, OIIO::TypeDesc::UINT8, std::vector<float>(24, 1.0f));
    clitest::Run r =
        clitest::render({"LumoraLinearFittingTransition", "-i", input, "-o", dir.file("out.##.png"),
                         "--layer", "Layer 1=" + to, "--frames", "0-2", "--fps", "2", "--key",
                         "Completion=0@0,100@1", "--set", "Block Height=1"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no progress when standard error is not a terminal";
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"in.png", "out.00.png", "out.01.png", "out.02.png", "to.png"}));
    clitest::Image const in = clitest::readFile(input);
    clitest::Image const first = clitest::readFile(dir.file("out.00.png"));
    clitest::Image const middle = clitest::readFile(dir.file("out.01.png"));
    clitest::Image const last = clitest::readFile(dir.file("out.02.png"));
    EXPECT_EQ(first.px, in.px);
    EXPECT_EQ(last.px, std::vector<float>(24, 1.0f));
    EXPECT_NE(middle.px, in.px);
    EXPECT_NE(middle.px, last.px);
}

// Frame-numbered inputs: a missing frame stops the run with its number;
// the frames before it stay written, nothing of the failing one is.
TEST_F(RenderRun, SequenceStopsAtTheFrameThatFails) {
    std::filesystem::copy_file(input, dir.file("in.7.png"));
    std::filesystem::copy_file(input, dir.file("in.8.png"));
    clitest::Run r = clitest::render({"LumoraStretch", "-i", dir.file("in.#.png"), "-o",
                                      dir.file("out.#.png"), "--frames", "7-10", "--set", "Length=2"});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_TRUE(has(r.err, "frame 9: cannot read input image")) << r.err;
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"in.7.png", "in.8.png", "in.png", "out.7.png", "out.8.png"}));
}

TEST_F(RenderRun, SequenceOptionsAreCheckedBeforeRendering) {
    struct Bad {
        std::vector<std::string> args;
        char const* message;
    };
    for (Bad const& b : {
             Bad{{"--frames", "0-2"}, "frame-number pattern"},
             Bad{{"--frames", "2-1"}, "FIRST-LAST"},
             Bad{{"--frames", "0-2", "--time", "1"}, "give one"},
             Bad{{"--fps", "0"}, "frames per second"},
             Bad{{"--key", "Length=5@0,7000000@1"}, "\"Length\""},
             Bad{{"--key", "Length=5@soon"}, "not a time"},
             Bad{{"--key", "Lenght=5@0"}, "unknown control"},
         }) {
        bool const noPattern = std::string(b.message) == "frame-number pattern";
        std::vector<std::string> args = {"LumoraStretch", "-i", input, "-o",
                                         noPattern ? output : dir.file("out.#.png")};
        args.insert(args.end(), b.args.begin(), b.args.end());
        if (b.args[0] != "--frames") args.insert(args.end(), {"--frames", "0-1"});
        clitest::Run r = clitest::render(args);
        EXPECT_EQ(r.code, 2) << b.message;
        EXPECT_TRUE(has(r.err, b.message)) << r.err;
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png"})) << b.message;
    }
}

}  // namespace

namespace {

// --overlay: the handles over the input as a window shows them, without a
// render unless -o is given too.
TEST_F(RenderRun, OverlayDrawsTheHandlesOverTheWindow) {
    input = LUMORA_SAMPLE;
    std::string const overlay = dir.file("handles.png");
    clitest::Run r = clitest::render(
        {"LumoraStretch", "-i", input, "--overlay", overlay, "--window", "layer", "--zoom", "0.5"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"handles.png", "in.png"}));  // no render
    clitest::Image const img = clitest::readFile(overlay);
    EXPECT_EQ(img.w, 320);  // the 640 x 360 sample at half size
    EXPECT_EQ(img.h, 180);
    EXPECT_EQ(img.format, OIIO::TypeDesc::UINT8);
    // The red direction handle runs right from the centre (160, 90).
    auto px = [&](int x, int y, int c) { return img.px[(static_cast<std::size_t>(y) * img.w + x) * 4 + c]; };
    EXPECT_FLOAT_EQ(px(300, 90, 0), 1.0f);
    EXPECT_FLOAT_EQ(px(300, 90, 1), 0.0f);

    // With -o the render is written too.
    r = clitest::render(
        {"LumoraVorla", "-i", input, "--overlay", overlay, "-o", output, "--set", "Shape=Radial"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"handles.png", "in.png", "out.png"}));
}

TEST_F(RenderRun, OverlayOptionsAreChecked) {
    std::string const overlay = dir.file("handles.png");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    Case const cases[] = {
        {{"LumoraStretch", "-i", input, "--overlay", overlay, "--window", "effect"}, "comp or layer"},
        {{"LumoraStretch", "-i", input, "--overlay", overlay, "--zoom", "0"}, "0.01..16"},
        {{"LumoraStretch", "-i", input, "--overlay", overlay, "--zoom", "nan"}, "0.01..16"},
        {{"LumoraStretch", "-i", input}, "--overlay OUT"},
        {{"LumoraStretch", "-i", input, "--overlay", dir.file("h.##.png"), "--frames", "0-2"}, "--frames"},
        {{"LumoraStretch", "-i", input, "--overlay", dir.file("handles.nosuchformat")}, "nosuchformat"},
    };
    for (Case const& c : cases) {
        clitest::Run r = clitest::render(c.args);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_TRUE(has(r.err, c.message)) << r.err << "\nlacks " << c.message;
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png"})) << c.message;
    }
}

}  // namespace
