// The built lumora-render run on image files. "Shape" = "Radial" renders these
// small images unchanged (the default start circle, 300 pixels, holds them
// whole), so pixel values show the conversions on the way in and out.
#include "cli_test_support.h"
#include "pixels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using clitest::TempDir;
using lumora::render::rescale;

namespace {

// Substring test used on the program's standard error.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test gets a fresh TempDir holding only in.png, a 3x2 RGBA 8-bit image. output is just a
// path, so dir.names() shows whether anything was written; the expected lists are written in name
// order.
class RenderRun : public testing::Test {
protected:
    void SetUp() override {
        input = dir.file("in.png");
        clitest::writeFile(
            input, 3, 2, 4, OIIO::TypeDesc::UINT8,
            {0, 0.2f, 0.4f, 1, 1, 1, 1, 0.5f, 0.6f, 0.2f, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1});
        output = dir.file("out.png");
    }
    // The fixture's -i and -o always come first, so an extra -i makes the option appear twice.
    clitest::Run run(std::vector<std::string> extra) {
        std::vector<std::string> args = {"LumoraStretch", "-i", input, "-o", output};
        args.insert(args.end(), extra.begin(), extra.end());
        return clitest::render(args);
    }
    TempDir dir;
    std::string input;
    std::string output;
};

// A refused command line: the arguments appended to run, and fragments that must all appear in
// standard error.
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
    testing::Values(BadSet{{"--set", "Lenght=300"},
                           {"unknown control \"Lenght\"", "did you mean \"Length\"?", "1 \"Type\"",
                            "8 \"Length\"", "45 \"Grow Bounds\""}},
                    BadSet{{"--set", "Shape=radial"}, {"did you mean \"Radial\"?", "2=\"Radial\""}},
                    BadSet{{"-i", "other.png"}, {"-i is given more than once"}},
                    BadSet{{"--depth", "8", "--depth=16"}, {"--depth is given more than once"}},
                    BadSet{{"--time", "1e8"}, {"--time is out of range", "71582788.23"}},
                    BadSet{{"--set", "46=1"}, {"unknown control", "5 \"Shape\""}},
                    BadSet{{"--set", "99=1"}, {"unknown control \"99\". The controls are"}},
                    BadSet{{"--set", "Layer=1"}, {"input layer", "-i IN", "--layer"}},
                    BadSet{{"--set", "Shape=Circle"}, {"\"Shape\"", "1=\"Linear\"", "2=\"Radial\""}},
                    BadSet{{"--set", "Blending Mode=(-"}, {"\"Blending Mode\"", "3=\"Darken\""}},
                    BadSet{{"--set", "Length=-5"}, {"\"Length\"", "0..60000"}},
                    BadSet{{"--set", "Blend Power=0"}, {"\"Blend Power\"", "0.001..100"}},
                    BadSet{{"--set", "Displacement=maybe"}, {"on, off"}},
                    BadSet{{"--set", "Start Color=300,0,0"}, {"0..255"}},
                    BadSet{{"--set", "Center=1"}, {"x,y"}}, BadSet{{"--set", "Length"}, {"CONTROL=VALUE"}},
                    BadSet{{"--depth", "12"}, {"8, 16 or 32"}}, BadSet{{"--downsample", "0"}, {"1..32768"}},
                    BadSet{{"--threads", "0"}, {"1..1024"}}, BadSet{{"--time", "soon"}, {"seconds"}},
                    BadSet{{"--bogus"}, {"unknown option"}}));

// The existing output holds "old" so that any overwrite, even a partial one, would show.
TEST_F(RenderRun, FailureLeavesAnExistingOutputUntouched) {
    { std::ofstream(output) << "old"; }
    // A refused control exits 2 before the existing file is touched.
    clitest::Run bad = run({"--set", "Shape=Square"});
    EXPECT_EQ(bad.code, 2);
    // a format that cannot take the render: the write fails after rendering
    std::string zfile = dir.file("out.zfile");
    { std::ofstream(zfile) << "old"; }
    // Here the command line is valid and rendering succeeds, so the failure is exit 1, not 2. Both
    // old files must still read "old", and no temporary file may remain.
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
    // Same argument order as run, but for an effect that has a layer control and writes to its own
    // output path.
    auto fit = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"LumoraLinearFitting", "-i", input, "-o", out};
        args.insert(args.end(), extra.begin(), extra.end());
        return clitest::render(args);
    };
    // The map is 2x1 while the input is 3x2; the result still takes the input's width of 3.
    clitest::Run r = fit({"--layer", "Fitting Map=" + map});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(clitest::readFile(out).w, 3);
    // Removed so that the final listing proves that none of the bad runs below wrote it.
    std::remove(out.c_str());

    struct Bad {
        std::string layer;
        char const* message;
    };
    // A missing file, a non-layer control, a missing =FILE and an unknown control name are each
    // refused with exit 2.
    for (Bad const& b :
         {Bad{"Fitting Map=" + dir.file("none.png"), "cannot read layer image"},
          Bad{"Threshold=" + map, "is a Float Slider, not a layer"},
          Bad{"Fitting Map", "--layer needs CONTROL=FILE"}, Bad{"Map=" + map, "unknown control"}}) {
        clitest::Run bad = fit({"--layer", b.layer});
        EXPECT_EQ(bad.code, 2) << b.layer;
        EXPECT_TRUE(has(bad.err, b.message)) << bad.err;
    }
    // A layer control given through --set is refused, and the message points to --layer.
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

    // each reason said as it is
    struct Case {
        std::string input;
        std::string prefix;
        const char* message;
    };
    // A directory named like an image, to draw the "folder" reason rather than a decode error.
    std::filesystem::create_directory(dir.file("folder.png"));
    const std::string secret = dir.file("secret.png");
    clitest::writeFile(secret, 1, 1, 3, OIIO::TypeDesc::UINT8, {1, 1, 1});
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    // The directory is opened to everyone so that the other user can reach secret.png, whose mode
    // denies that user.
    ASSERT_EQ(chmod(dir.file("").c_str(), 0777), 0);
    const clitest::OtherUser other = clitest::otherUser(LUMORA_SAMPLE, dir.file(""));
    // Unless running as root, mode 0 also denies the owner, so the reason is "Permission denied"
    // even when no other user is usable.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(secret.c_str(), 0), 0);
    }
    for (const Case& c : {Case{dir.file("none.png"), "", "No such file or directory"},
                          Case{dir.file("folder.png"), "", "it is a folder"},
                          Case{secret, other.prefix, "Permission denied"}}) {
        if (c.input == secret && !other.usable) continue;  // no other user can run the build here
        // c.prefix is passed to render; for the secret file the run goes through the other user's
        // prefix.
        clitest::Run bad =
            clitest::render({"LumoraStretch", "-i", c.input, "-o", dir.file("o.png")}, c.prefix);
        EXPECT_EQ(bad.code, 2) << c.input;
        EXPECT_TRUE(has(bad.err, c.message)) << bad.err;
    }
}

TEST_F(RenderRun, UnknownEffectIsABadCommandLine) {
    // A misspelt effect name gets a suggestion, and an unknown name after "about" is also exit 2.
    clitest::Run r = clitest::render({"LumoraStrech", "-i", input, "-o", output});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(has(r.err, "did you mean 'LumoraStretch'?")) << r.err;
    clitest::Run about = clitest::render({"about", "Vorla"});
    EXPECT_EQ(about.code, 2);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png"}));
}

// Controls are checked before a pixel is read: a file whose pixels are cut
// short is reported only once every control is right.
TEST_F(RenderRun, ControlsAreCheckedBeforeThePixels) {
    // 200x100x3 varied values make a file large enough that keeping half its bytes cuts the pixel
    // data short.
    std::vector<float> px(200 * 100 * 3);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<float>((i * 7919) % 256) / 255.0f;
    clitest::writeFile(input, 200, 100, 3, OIIO::TypeDesc::UINT8, px);
    std::string bytes = clitest::slurp(input);
    { std::ofstream(input, std::ios::binary) << bytes.substr(0, bytes.size() / 2); }
    // With the truncated file in place, a misspelt control is still what gets reported, so
    // controls are checked first.
    clitest::Run misspelt = run({"--set", "Lenght=3"});
    EXPECT_EQ(misspelt.code, 2);
    EXPECT_TRUE(has(misspelt.err, "unknown control")) << misspelt.err;
    // Only once the controls are valid does the truncation surface as an unreadable input.
    clitest::Run cut = run({"--set", "Length=3"});
    EXPECT_EQ(cut.code, 2);
    EXPECT_TRUE(has(cut.err, "cannot read input image")) << cut.err;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png"}));
}

// what labels the case, nch is the input's channel count, args are extra options, and outChannels
// is the channel count expected in the output.
struct LayoutCase {
    const char* what;
    int nch;
    std::vector<std::string> args;
    int outChannels;
};

class RenderLayout : public RenderRun, public testing::WithParamInterface<LayoutCase> {};

// The input's channels are kept where the result allows: colour is added
// where a gray input turns coloured, alpha where the result is not opaque.
TEST_P(RenderLayout, FollowsTheInput) {
    const LayoutCase& c = GetParam();
    std::vector<float> px;
    // 8x4 pixels at 0.5, with the last channel set to 1 for 2 and 4 channels, so the input alpha
    // is opaque.
    for (int i = 0; i < 8 * 4; ++i) {
        for (int k = 0; k < c.nch; ++k)
            px.push_back(k == c.nch - 1 && (c.nch == 2 || c.nch == 4) ? 1.0f : 0.5f);
    }
    clitest::writeFile(input, 8, 4, c.nch, OIIO::TypeDesc::UINT8, px);
    clitest::Run r = run(c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(clitest::readFile(output).nch, c.outChannels);
}

INSTANTIATE_TEST_SUITE_P(Cli, RenderLayout,
                         testing::Values(LayoutCase{"gray", 1, {"--set", "Shape=Radial"}, 1},
                                         LayoutCase{"gray, alpha", 2, {"--set", "Shape=Radial"}, 2},
                                         LayoutCase{"rgb", 3, {"--set", "Shape=Radial"}, 3},
                                         LayoutCase{"rgba", 4, {"--set", "Shape=Radial"}, 4},
                                         LayoutCase{"rgb made transparent",
                                                    3,
                                                    {"--set", "Length=3", "--set",
                                                     "Composite Settings=Stretch Only"},
                                                    4},
                                         LayoutCase{"gray made coloured",
                                                    1,
                                                    {"--set", "Length=3", "--set", "Color Mode=Fill", "--set",
                                                     "Start Color=#FF0000", "--set", "End Color=#FF0000"},
                                                    3}));

// 16-bit files: host white is 32768, so file values reach the host as
// round(v * 32768 / 65535) and come back as round(h * 65535 / 32768).
TEST_F(RenderRun, SixteenBitRoundTrip) {
    // Eight 16-bit values, a 2x1 RGBA image. 1 goes to rescale(1, 65535, 32768) = 1, then back to
    // rescale(1, 32768, 65535) = 2, so low values need not survive exactly.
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
    // Black, white and mid grey are fixed points: 32768 goes to 16384 and back to 32768.
    EXPECT_EQ(out.u16[0], 0);
    EXPECT_EQ(out.u16[1], 65535);
    EXPECT_EQ(out.u16[2], 32768);
}

// OpenEXR stores premultiplied colour: divided on the way in, multiplied on
// the way out; floats outside 0..1 survive.
TEST_F(RenderRun, FloatExrRoundTrip) {
    // Twelve floats make a 3x1 RGBA image, including 2.0, -0.25 and 8.0, which must come back bit
    // for bit.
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

// Input file name and sample type, extra options, output file name, and the sample type expected
// in the output.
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
    // Values that 8 bits hold within the 1e-3 tolerance, so every depth can be compared against
    // the same list.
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
    // Shape=2 selects Radial by its number, and --depth 16 forces a 16-bit output from the 8-bit
    // input.
    clitest::Run r = run({"--set", "Shape=2", "--depth", "16"});
    ASSERT_EQ(r.code, 0) << r.err;
    clitest::Image in = clitest::readFile(input);
    clitest::Image out = clitest::readFile(output);
    ASSERT_EQ(out.u16.size(), in.u16.size());
    for (std::size_t i = 0; i < in.u16.size(); ++i) {
        // The 8-bit input is read at 16 bits, so dividing by 257 recovers the 8-bit value. For
        // example, x = 51 goes to 6554 on the host and 13108 in the file, and 13108 * 255 / 65535
        // = 51.004 reads back as 51.
        const uint32_t x = in.u16[i] / 257u;
        EXPECT_EQ(out.u16[i], rescale(rescale(x, 255, 32768), 32768, 65535)) << i;
        EXPECT_EQ(rescale(out.u16[i], 65535, 255), x) << i;
    }
}

TEST_F(RenderRun, DownsampleRendersTheSmallerLayer) {
    input = dir.file("big.png");
    // A uniform 5x3 RGB image, so downsampling cannot change any value.
    clitest::writeFile(input, 5, 3, 3, OIIO::TypeDesc::UINT8, std::vector<float>(5 * 3 * 3, 0.6f));
    // --downsample 2 halves each side, rounding up, which gives 3x2. --time and --threads are
    // taken along in the same run.
    clitest::Run r = run({"--downsample", "2", "--set", "Shape=Radial", "--time", "1.5", "--threads", "2"});
    ASSERT_EQ(r.code, 0) << r.err;
    clitest::Image out = clitest::readFile(output);
    EXPECT_EQ(out.w, 3);
    EXPECT_EQ(out.h, 2);
    ASSERT_EQ(out.nch, 3);  // RGB in, opaque result: RGB out
    // 0.6 is 153/255 exactly, so the 8-bit output keeps it within 1e-6.
    for (std::size_t i = 0; i < out.px.size(); ++i) EXPECT_NEAR(out.px[i], 0.6f, 1e-6) << i;
}

// The README's main job: the sample through the linear stretch.
TEST_F(RenderRun, SampleThroughTheStretch) {
    input = LUMORA_SAMPLE;
    // input now names the shared sample, and the in.png created by SetUp still sits in the
    // directory.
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
    // Standard error is captured, not a terminal, so a successful run prints nothing there.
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

// Every frame's files are checked before the first frame is read: a missing
// or mis-sized input frame, a missing layer frame, an output frame that
// cannot be written are reported with their frame and nothing is written.
TEST_F(RenderRun, SequenceFilesAreCheckedBeforeAnyFrame) {
    std::string const map = dir.file("map.png");
    clitest::writeFile(map, 2, 1, 3, OIIO::TypeDesc::UINT8, {1, 0, 0, 0, 0, 1});
    // Each case builds its own TempDir. A name ending in "/" becomes a folder, ":small" becomes a
    // 2x2 image, a "map" prefix copies the map, and anything else copies the input.
    struct Case {
        char const* what;
        std::vector<std::string> make;  // in.N.png copies, map.N.png copies, out.N.png folders
        std::string layer;
        char const* message;
    };
    for (Case const& c :
         {Case{"missing input frame", {"in.7", "in.8", "in.10"}, "", "frame 9: cannot read input image"},
          Case{"input frame of another size",
               {"in.7", "in.8", "in.9:small", "in.10"},
               "",
               "the first frame was 3x2"},
          Case{"missing layer frame",
               {"in.7", "in.8", "in.9", "in.10", "map.7", "map.8", "map.9"},
               "map.#.png",
               "frame 10: cannot read layer image"},
          Case{"output frame that is a folder",
               {"in.7", "in.8", "in.9", "in.10", "out.9/"},
               "",
               "frame 9: cannot write"}}) {
        TempDir d;
        for (std::string const& m : c.make) {
            if (m.back() == '/') {
                std::filesystem::create_directory(d.file(m.substr(0, m.size() - 1) + ".png"));
            } else if (m.find(":small") != std::string::npos) {
                clitest::writeFile(d.file(m.substr(0, m.find(':')) + ".png"), 2, 2, 3, OIIO::TypeDesc::UINT8,
                                   std::vector<float>(12, 0.5f));
            } else {
                std::filesystem::copy_file(m.rfind("map", 0) == 0 ? map : input, d.file(m + ".png"));
            }
        }
        std::vector<std::string> const before = d.names();
        // A single # matches unpadded numbers, so frames 7-10 read in.7.png to in.10.png.
        std::vector<std::string> args = {
            "LumoraLinearFitting", "-i", d.file("in.#.png"), "-o", d.file("out.#.png"), "--frames", "7-10"};
        if (!c.layer.empty()) args.insert(args.end(), {"--layer", "Fitting Map=" + d.file(c.layer)});
        clitest::Run r = clitest::render(args);
        EXPECT_EQ(r.code, 2) << c.what << ": " << r.err;
        EXPECT_TRUE(has(r.err, c.message)) << c.what << ": " << r.err;
        // The listing taken before the run must match afterwards, so no frame and no temporary
        // file was written.
        EXPECT_EQ(d.names(), before) << c.what;
    }
}

// A frame whose file turns out damaged when its pixels are read stops the
// run with its number; the frames before it stay written, nothing of the
// failing one is, and no temporary file is left.
TEST_F(RenderRun, SequenceStopsAtTheFrameThatFails) {
    std::filesystem::copy_file(input, dir.file("in.7.png"));
    std::filesystem::copy_file(input, dir.file("in.8.png"));
    // frame 9: the right header, its pixels cut short
    clitest::writeFile(dir.file("in.9.png"), 3, 2, 3, OIIO::TypeDesc::UINT8, std::vector<float>(18, 0.5f));
    std::string const bytes = clitest::slurp(dir.file("in.9.png"));
    { std::ofstream(dir.file("in.9.png"), std::ios::binary) << bytes.substr(0, bytes.size() - 30); }
    std::filesystem::copy_file(input, dir.file("in.10.png"));
    clitest::Run r = clitest::render({"LumoraStretch", "-i", dir.file("in.#.png"), "-o",
                                      dir.file("out.#.png"), "--frames", "7-10", "--set", "Length=2"});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_TRUE(has(r.err, "frame 9: cannot read input image")) << r.err;
    // Frames 7 and 8 are written, and frame 10 is never reached.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.10.png", "in.7.png", "in.8.png", "in.9.png",
                                                     "in.png", "out.7.png", "out.8.png"}));
}

// Every frame is written as a single render is: a write that fails (a full
// disk) leaves no temporary file and stops the run at that frame.
TEST_F(RenderRun, SequenceFramesAreWrittenSafely) {
    std::string const out = dir.file("out.#.png");
    { std::ofstream(dir.file("out.1.png")) << "old"; }
    // An existing frame file with a restrictive mode, whose mode the later successful replacement
    // must keep.
    ASSERT_EQ(chmod(dir.file("out.1.png").c_str(), 0600), 0);
    // The second argument to render carries the fault setting, so the first write fails before any
    // frame is complete.
    clitest::Run full = clitest::render({"LumoraStretch", "-i", input, "-o", out, "--frames", "0-2"},
                                        "LUMORA_RENDER_FAULT=write:20");
    EXPECT_EQ(full.code, 1) << full.err;
    EXPECT_TRUE(has(full.err, "frame 0: cannot write")) << full.err;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png", "out.1.png"}));
    // The failure at frame 0 stops the run, so the old out.1.png is never replaced.
    EXPECT_EQ(clitest::slurp(dir.file("out.1.png")), "old");

    clitest::Run r = clitest::render({"LumoraStretch", "-i", input, "-o", out, "--frames", "0-2"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png", "out.0.png", "out.1.png", "out.2.png"}));
    struct stat st {};
    ASSERT_EQ(stat(dir.file("out.1.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "the mode of the file it replaces";
    EXPECT_EQ(clitest::readFile(dir.file("out.1.png")).nch, 4) << "RGBA in, RGBA out";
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
             Bad{{"--frames", "0-9999999", "--fps", "29.97"}, "past the last frame"},
             Bad{{"--fps", "0"}, "frames per second"},
             Bad{{"--key", "Length=5@0,7000000@1"}, "\"Length\""},
             Bad{{"--key", "Length=5@soon"}, "not a time"},
             Bad{{"--key", "Lenght=5@0"}, "unknown control"},
         }) {
        // The pattern case uses a plain output name, while every other case gets an out.#.png
        // pattern.
        bool const noPattern = std::string(b.message) == "frame-number pattern";
        std::vector<std::string> args = {"LumoraStretch", "-i", input, "-o",
                                         noPattern ? output : dir.file("out.#.png")};
        args.insert(args.end(), b.args.begin(), b.args.end());
        // Cases not about --frames get a valid frame range, so their own option is what fails.
        if (b.args[0] != "--frames") args.insert(args.end(), {"--frames", "0-1"});
        clitest::Run r = clitest::render(args);
        EXPECT_EQ(r.code, 2) << b.message;
        EXPECT_TRUE(has(r.err, b.message)) << r.err;
        // Every refusal comes before rendering, so only in.png remains.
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
    // Without -o only the overlay is drawn. The layer window at zoom 0.5 makes the 640x360 sample
    // 320x180.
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
    // Full red and no green at x = 300 on the centre row, which the direction handle must cover.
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
    // Each case is refused with exit 2 and leaves the directory untouched: an unknown window, a
    // zoom of 0 or NaN outside 0.01..16, no output at all, an overlay combined with frames, and an
    // unknown overlay format.
    Case const cases[] = {
        {{"LumoraStretch", "-i", input, "--overlay", overlay, "--window", "effect"}, "comp or layer"},
        {{"LumoraStretch", "-i", input, "--overlay", overlay, "--zoom", "0"}, "0.01..16"},
        {{"LumoraStretch", "-i", input, "--overlay", overlay, "--zoom", "nan"}, "0.01..16"},
        {{"LumoraStretch", "-i", input}, "--overlay OUT"},
        {{"LumoraStretch", "-i", input, "--overlay", dir.file("h.##.png"), "--frames", "0-2"}, "--frames"},
        {{"LumoraStretch", "-i", input, "--overlay", dir.file("handles.nosuchformat")}, "nosuchformat"},
        // the window's options do nothing without --overlay
        {{"LumoraStretch", "-i", input, "-o", output, "--zoom", "2"}, "--zoom sets the window of --overlay"},
        {{"LumoraStretch", "-i", input, "-o", output, "--window", "layer"},
         "--window sets the window of --overlay"},
    };
    for (Case const& c : cases) {
        clitest::Run r = clitest::render(c.args);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_TRUE(has(r.err, c.message)) << r.err << "\nlacks " << c.message;
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png"})) << c.message;
    }
}

}  // namespace
