// Every format lumora-render writes: a file that reads back as the image
// rendered, or a refusal with the target as it was and nothing left beside
// it; the same bytes for the same render; what the encoder takes told
// before it takes it.
#include "cli_test_support.h"
#include "image_io.h"
#include "lumora_host/host.h"
#include "lumora_host/probes.h"

#include <OpenImageIO/imageio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace lumora::render;
using clitest::TempDir;
using lumora::host::Host;
using lumora::host::World;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The pictures: a straight colour over alpha that is half or whole (or
// whole everywhere), in the sizes writers get wrong.
struct Picture {
    const char* name;
    int w;
    int h;
    bool opaque;
};
constexpr Picture kPictures[] = {
    {"1x1", 1, 1, true},        {"2000x1", 2000, 1, false}, {"1x16", 1, 16, true},    {"9x9", 9, 9, true},
    {"9x9 alpha", 9, 9, false}, {"64x48", 64, 48, false},   {"1x2000", 1, 2000, true}};

PF_Pixel pixelAt(const Picture& p, int x, int y) {
    const auto c = [&](int k) { return static_cast<A_u_char>((x * 37 + y * 11 + k * 83) % 256); };
    const A_u_char alpha = p.opaque || (x + y) % 2 ? 255 : 128;
    // A run, then one pixel apart, at each row's end (where RLE writers slip).
    if (x == p.w - 1 && p.w > 1) return PF_Pixel{alpha, 200, 10, 60};
    if (x > p.w / 2) return PF_Pixel{alpha, 0, 0, 0};
    return PF_Pixel{alpha, c(0), c(1), c(2)};
}

World makeWorld(Host& host, const Picture& p) {
    World w(host, p.w, p.h, PF_PixelFormat_ARGB32);
    for (int y = 0; y < p.h; ++y) {
        for (int x = 0; x < p.w; ++x) *w.pixel<PF_Pixel>(x, y) = pixelAt(p, x, y);
    }
    return w;
}

// Formats whose pixels change by design: only size and channels are checked.
bool lossy(const std::string& ext) {
    return ext == ".jpg" || ext == ".webp" || ext == ".heic" || ext == ".avif" || ext == ".gif" ||
           ext == ".hdr";
}
// Formats written premultiplied.
bool premultiplied(const std::string& ext) {
    return ext == ".exr" || ext == ".dpx" || ext == ".iff" || ext == ".rla" || ext == ".sgi" ||
           ext == ".webp";
}

// The file as it is stored, as floats: RGB and alpha (opaque where it has none).
struct Stored {
    int w = 0, h = 0, nch = 0;
    std::vector<float> rgba;
};
Stored readStored(const std::string& path) {
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(path, &config);
    Stored s;
    if (!in) return s;
    const OIIO::ImageSpec& spec = in->spec();
    s.w = spec.width;
    s.h = spec.height;
    s.nch = spec.nchannels;
    std::vector<float> px(static_cast<std::size_t>(s.w) * s.h * s.nch);
    if (!in->read_image(0, 0, 0, s.nch, OIIO::TypeDesc::FLOAT, px.data())) return Stored{};
    for (std::size_t i = 0; i < px.size(); i += static_cast<std::size_t>(s.nch)) {
        const bool gray = s.nch <= 2;
        const float a = s.nch == 2 || s.nch == 4 ? px[i + static_cast<std::size_t>(s.nch) - 1] : 1.0f;
        s.rgba.insert(s.rgba.end(), {px[i], px[i + (gray ? 0 : 1)], px[i + (gray ? 0 : 2)], a});
    }
    return s;
}

// What the image library's writers cannot write right: ICO over 256 pixels
// a side, JPEG 2000 under 32 (an empty or broken file), RLA at 8 bits (its
// encoder loses a row's last pixel after a run), Zfile in colour.
bool refused(const std::string& ext, const Picture& p) {
    if (ext == ".ico") return p.w > 256 || p.h > 256;
    if (ext == ".jp2" || ext == ".j2k") return p.w < 32 || p.h < 32;
    return ext == ".rla" || ext == ".zfile";
}

class Writing : public testing::TestWithParam<const char*> {
protected:
    Writing() { host.probes().log().setEnabled(false); }
    Host host;
    TempDir dir;
};

// A file written reads back as the picture (to a step of its 8-bit values,
// in straight or premultiplied colour as the format stores it); a file that
// would not is refused, and the file that stood there stays as it was.
TEST_P(Writing, GivesThePictureOrLeavesTheTargetAlone) {
    const std::string ext = GetParam();
    for (const Picture& p : kPictures) {
        SCOPED_TRACE(std::string(p.name) + " " + ext);
        const std::string target = dir.file("out" + ext);
        { std::ofstream(target) << "old"; }
        World world = makeWorld(host, p);
        try {
            writeImage(*world.get(), PF_PixelFormat_ARGB32, target, Layout{false, true});
        } catch (const RenderError& e) {
            EXPECT_TRUE(refused(ext, p)) << e.what();
            EXPECT_EQ(clitest::slurp(target), "old") << e.what();
            EXPECT_EQ(dir.names(), std::vector<std::string>{"out" + ext}) << e.what();
            continue;
        }
        EXPECT_FALSE(refused(ext, p)) << "written";
        EXPECT_EQ(dir.names(), std::vector<std::string>{"out" + ext});
        const Stored s = readStored(target);
        ASSERT_EQ(s.w, p.w);
        ASSERT_EQ(s.h, p.h);
        if (lossy(ext)) continue;
        int wrong = 0;
        for (int y = 0; y < p.h; ++y) {
            for (int x = 0; x < p.w; ++x) {
                const PF_Pixel px = pixelAt(p, x, y);
                // A format without alpha holds the straight colour alone.
                const bool alpha = s.nch == 2 || s.nch == 4;
                const float a = alpha ? px.alpha / 255.0f : 1.0f;
                const float k = premultiplied(ext) ? a : 1.0f;
                const float want[4] = {px.red / 255.0f * k, px.green / 255.0f * k, px.blue / 255.0f * k, a};
                for (std::size_t c = 0; c < 4; ++c) {
                    const float got = s.rgba[(static_cast<std::size_t>(y) * p.w + x) * 4 + c];
                    if (!(std::fabs(got - want[c]) <= 1.0f / 255) && wrong++ < 3)
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << got
                                      << " for " << want[c];
                }
            }
        }
    }
}

// The same render gives the same bytes: no temporary file's name, no time,
// nothing the writer left as it found it in memory.
TEST_P(Writing, IsTheSameBytesEveryTime) {
    const std::string ext = GetParam();
    const std::string target = dir.file("out" + ext);
    for (const Picture& p : {kPictures[0], kPictures[5]}) {
        SCOPED_TRACE(std::string(p.name) + " " + ext);
        World world = makeWorld(host, p);
        std::string first;
        for (int i = 0; i < 3; ++i) {
            try {
                writeImage(*world.get(), PF_PixelFormat_ARGB32, target);
            } catch (const RenderError&) {
                break;  // refused: the test above sees to it
            }
            const std::string bytes = clitest::slurp(target);
            if (i == 0) first = bytes;
            EXPECT_EQ(bytes, first) << "write " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Writing,
                         testing::Values(".png", ".tif", ".exr", ".jpg", ".tga", ".bmp", ".dpx", ".gif",
                                         ".heic", ".avif", ".hdr", ".ico", ".iff", ".jp2", ".j2k", ".ppm",
                                         ".pgm", ".rla", ".sgi", ".webp", ".zfile"),
                         [](const testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param + 1);
                         });

// What was wrong before, right now: a small opaque ICO, straight colour in
// the formats that store it so, gray where the format holds it.
TEST(WritingFixed, SmallIconsStraightColourAndGray) {
    Host host;
    host.probes().log().setEnabled(false);
    TempDir dir;
    World one(host, 1, 1, PF_PixelFormat_ARGB32);
    *one.pixel<PF_Pixel>(0, 0) = PF_Pixel{255, 10, 20, 30};
    writeImage(*one.get(), PF_PixelFormat_ARGB32, dir.file("one.ico"));
    const Stored icon = readStored(dir.file("one.ico"));
    ASSERT_EQ(icon.rgba.size(), 4u);
    EXPECT_NEAR(icon.rgba[2], 30 / 255.0f, 1e-6);
    EXPECT_EQ(icon.rgba[3], 1.0f);

    World half(host, 64, 48, PF_PixelFormat_ARGB32);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) *half.pixel<PF_Pixel>(x, y) = PF_Pixel{128, 204, 102, 51};
    }
    for (const char* name : {"h.ico", "h.heic", "h.png", "h.tif", "h.tga", "h.jp2", "h.gif"}) {
        const std::string path = dir.file(std::string("s") + name);
        writeImage(*half.get(), PF_PixelFormat_ARGB32, path);
        const Stored s = readStored(path);
        ASSERT_EQ(s.rgba.size(), 64u * 48 * 4) << name;
        // GIF holds no half alpha, but the colour is the straight one.
        EXPECT_NEAR(s.rgba[0], 0.8f, 3.0f / 255) << name;
        EXPECT_NEAR(s.rgba[1], 0.4f, 3.0f / 255) << name;
    }

    // RLA is written right as floats (what the refusal at 8 bits suggests).
    World floats(host, 64, 48, PF_PixelFormat_ARGB128);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x)
            *floats.pixel<PF_PixelFloat>(x, y) = PF_PixelFloat{1, x == 63 ? 0.8f : 0, 0, 0};
    }
    writeImage(*floats.get(), PF_PixelFormat_ARGB128, dir.file("f.rla"));
    EXPECT_NEAR(readStored(dir.file("f.rla")).rgba[63 * 4], 0.8f, 1e-6);
    // and without the time of writing, which its writer puts in its date field
    EXPECT_EQ(clitest::slurp(dir.file("f.rla")).substr(528, 20), std::string(20, '\0'));

    // WebP stores straight colour; its writer divides by alpha to 1/2.2.
    writeImage(*half.get(), PF_PixelFormat_ARGB32, dir.file("h.webp"));
    World back(host, 64, 48, PF_PixelFormat_ARGB128);
    openImage(dir.file("h.webp"))->read(*back.get(), PF_PixelFormat_ARGB128);
    EXPECT_NEAR(back.pixel<PF_PixelFloat>(32, 24)->red, 0.8f, 0.03f);
    EXPECT_NEAR(back.pixel<PF_PixelFloat>(32, 24)->alpha, 0.5f, 0.01f);

    World gray(host, 4, 2, PF_PixelFormat_ARGB32);
    for (int i = 0; i < 8; ++i) *gray.pixel<PF_Pixel>(i % 4, i / 4) = PF_Pixel{255, 40, 40, 40};
    writeImage(*gray.get(), PF_PixelFormat_ARGB32, dir.file("g.pgm"), Layout{true, false});
    EXPECT_EQ(clitest::slurp(dir.file("g.pgm")).substr(0, 2), "P5");
    writeImage(*gray.get(), PF_PixelFormat_ARGB32, dir.file("g.ppm"), Layout{true, false});
    EXPECT_EQ(clitest::slurp(dir.file("g.ppm")).substr(0, 2), "P6");
    writeImage(*gray.get(), PF_PixelFormat_ARGB32, dir.file("g.zfile"), Layout{true, false});
    EXPECT_EQ(readStored(dir.file("g.zfile")).nch, 1);
}

// An alpha the writer is handed full everywhere may be left out of the file
// (WebP's encoder does), even where the render's is not quite full: one
// pixel at 32767 of 16 bits is 255 once handed as 8 bits.
TEST(WritingFixed, AnAlphaFullOnceHandedMayBeLeftOut) {
    Host host;
    host.probes().log().setEnabled(false);
    TempDir dir;
    World world(host, 4, 4, PF_PixelFormat_ARGB64);
    for (int i = 0; i < 16; ++i)
        *world.pixel<PF_Pixel16>(i % 4, i / 4) =
            PF_Pixel16{i == 5 ? A_u_short{32767} : A_u_short{32768}, 9000, 20000, 3000};
    writeImage(*world.get(), PF_PixelFormat_ARGB64, dir.file("out.webp"));
    EXPECT_EQ(readStored(dir.file("out.webp")).w, 4);
}

// IFF's run-length encoder swaps the two bytes of a 16-bit alpha in the tiles
// it compresses: such a file is written again without compression, and reads
// back as rendered at every depth (flat tiles, which it compresses).
TEST(WritingFixed, IffKeepsA16BitAlpha) {
    Host host;
    host.probes().log().setEnabled(false);
    TempDir dir;
    constexpr float kAlphas[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (const PF_PixelFormat format : {PF_PixelFormat_ARGB64, PF_PixelFormat_ARGB128}) {
        World world(host, 100, 70, format);
        for (int y = 0; y < 70; ++y) {
            for (int x = 0; x < 100; ++x) {
                const float a = kAlphas[(x / 10 + y / 10) % 4];
                if (format == PF_PixelFormat_ARGB64) {
                    const auto v = [](float f) { return static_cast<A_u_short>(f * 32768 + 0.5f); };
                    *world.pixel<PF_Pixel16>(x, y) = PF_Pixel16{v(a), v(0.5f), v(0.25f), v(1)};
                } else {
                    *world.pixel<PF_PixelFloat>(x, y) = PF_PixelFloat{a, 0.5f, 0.25f, 1};
                }
            }
        }
        const std::string path = dir.file("out.iff");
        writeImage(*world.get(), format, path);
        const std::string first = clitest::slurp(path);
        const Stored s = readStored(path);
        ASSERT_EQ(s.rgba.size(), 100u * 70 * 4);
        int wrong = 0;
        for (int i = 0; i < 100 * 70; ++i) {
            const float want = kAlphas[(i % 100 / 10 + i / 100 / 10) % 4];
            if (!(std::fabs(s.rgba[static_cast<std::size_t>(i) * 4 + 3] - want) <= 1.0f / 65535) &&
                wrong++ < 3)
                ADD_FAILURE() << "alpha at " << i % 100 << "," << i / 100 << ": "
                              << s.rgba[static_cast<std::size_t>(i) * 4 + 3] << " for " << want;
        }
        writeImage(*world.get(), format, path);
        EXPECT_EQ(clitest::slurp(path), first);
    }
}

// The writers that hold the whole picture say so before they write.
TEST(WritingMemory, TheEncodersOwnCopyIsTold) {
    const std::size_t values = std::size_t{3840} * 2160 * 4;
    EXPECT_LT(prepareOutput("/tmp/a.png")->writingBytes(3840, 2160, 8), values / 8);
    EXPECT_GT(prepareOutput("/tmp/a.webp")->writingBytes(3840, 2160, 8), 5 * values);
    EXPECT_GT(prepareOutput("/tmp/a.heic")->writingBytes(3840, 2160, 8), 5 * values);
    EXPECT_GT(prepareOutput("/tmp/a.jp2")->writingBytes(3840, 2160, 16), 6 * values);
}

// A run whose writer would not fit is refused before rendering, by name;
// what is no image file is refused before anything.
TEST(WritingRun, RefusesWhatItCannotWrite) {
    TempDir dir;
    const std::string input = dir.file("in.png");
    clitest::writeFile(input, 600, 400, 3, OIIO::TypeDesc::UINT8, std::vector<float>(600 * 400 * 3, 0.5f));
    const std::string memory = "LUMORA_RENDER_MEMORY=8000000";
    EXPECT_EQ(clitest::render({"LumoraStretch", "-i", input, "-o", dir.file("out.png")}, memory).code, 0);
    clitest::Run const webp =
        clitest::render({"LumoraStretch", "-i", input, "-o", dir.file("out.webp")}, memory);
    EXPECT_EQ(webp.code, 2) << webp.err;
    EXPECT_TRUE(has(webp.err, "not enough memory")) << webp.err;
    EXPECT_TRUE(has(webp.err, "the writing of its output")) << webp.err;
    for (const char* name : {"out.null", "out.term", "out.pbm", "out.fits"}) {
        clitest::Run const r = clitest::render({"LumoraStretch", "-i", input, "-o", dir.file(name)});
        EXPECT_EQ(r.code, 2) << name << ": " << r.err;
        EXPECT_TRUE(has(r.err, "cannot write")) << r.err;
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png", "out.png"}));
}

}  // namespace
