// Image files to worlds and back: depth, channels, alpha and safe writing.
#include "cli_test_support.h"
#include "image_io.h"
#include "image_io_internal.h"
#include "lumora_host/host.h"
#include "lumora_host/probes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

using namespace lumora::render;
using clitest::TempDir;
using lumora::host::Host;
using lumora::host::World;

namespace {

class ImageIo : public testing::Test {
protected:
    // Every test of this fixture gets its own host with the probe log switched off and an empty
    // temporary directory for its files.
    ImageIo() { host.probes().log().setEnabled(false); }
    Host host;
    TempDir dir;
};

// One row of the depth table: the file name, whose extension picks the format, the sample type
// written into it, and the depth and sourceMax that openImage must report.
struct DepthCase {
    const char* file;
    OIIO::TypeDesc type;
    int depth;
    // Largest integer code of the file's samples, so 255 for 8 bits and 65535 for 16 bits; float
    // files expect 0.
    uint32_t sourceMax;
};

class ImageDepth : public ImageIo, public testing::WithParamInterface<DepthCase> {};

// A 2x1 three-channel picture is written in the case's type, then only the reported info is
// checked, not the pixels.
TEST_P(ImageDepth, FollowsTheFile) {
    const DepthCase& c = GetParam();
    std::string path = dir.file(c.file);
    clitest::writeFile(path, 2, 1, 3, c.type, {0, 0.5f, 1, 1, 0.25f, 0});
    const ImageInfo info = openImage(path)->info();
    EXPECT_EQ(info.depth, c.depth);
    EXPECT_EQ(info.sourceMax, c.sourceMax);
}

// A half EXR reports depth 32 like a float one, so any float file lands at 32 bits whatever its
// stored precision.
INSTANTIATE_TEST_SUITE_P(Files, ImageDepth,
                         testing::Values(DepthCase{"a.png", OIIO::TypeDesc::UINT8, 8, 255},
                                         DepthCase{"a.jpg", OIIO::TypeDesc::UINT8, 8, 255},
                                         DepthCase{"b.png", OIIO::TypeDesc::UINT16, 16, 65535},
                                         DepthCase{"b.tif", OIIO::TypeDesc::UINT16, 16, 65535},
                                         DepthCase{"c.exr", OIIO::TypeDesc::HALF, 32, 0},
                                         DepthCase{"d.exr", OIIO::TypeDesc::FLOAT, 32, 0},
                                         DepthCase{"d.tif", OIIO::TypeDesc::FLOAT, 32, 0}));

// The file read into a float world of its size (or `w` x `h`, resized).
std::vector<float> pixels(Host& host, const std::string& path, int w = 0, int h = 0) {
    // A positive `w` selects the resizing read, and `h` is then taken as given; otherwise both
    // come from the file, so a caller passing only `w` gets h = 0 and an empty result.
    std::unique_ptr<InputImage> img = openImage(path);
    const bool resize = w > 0;
    if (!resize) {
        w = img->info().width;
        h = img->info().height;
    }
    World world(host, w, h, PF_PixelFormat_ARGB128);
    if (resize) {
        img->readResized(*world.get(), PF_PixelFormat_ARGB128);
    } else {
        img->read(*world.get(), PF_PixelFormat_ARGB128);
    }
    std::vector<float> px;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Channels are copied by field name, so the returned vector runs red, green, blue,
            // alpha per pixel, row by row, whatever the ARGB layout of the world.
            const PF_PixelFloat& p = *world.pixel<PF_PixelFloat>(x, y);
            px.insert(px.end(), {p.red, p.green, p.blue, p.alpha});
        }
    }
    return px;
}

struct ChannelCase {
    int nch;
    std::vector<float> file;  // one pixel
    std::vector<float> rgba;  // as read
};

class ImageChannels : public ImageIo, public testing::WithParamInterface<ChannelCase> {};

// One 16-bit pixel with the case's channel count; 1e-4 is looser than a 16-bit step (1/65535,
// about 1.5e-5), so only quantisation is forgiven.
TEST_P(ImageChannels, BecomeStraightRgba) {
    const ChannelCase& c = GetParam();
    std::string path = dir.file("c.png");
    clitest::writeFile(path, 1, 1, c.nch, OIIO::TypeDesc::UINT16, c.file);
    std::vector<float> px = pixels(host, path);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(px[i], c.rgba[i], 1e-4) << i;
}

// One channel is grey copied into RGB with opaque alpha, two are grey plus alpha, three gain alpha
// 1, four pass as written.
INSTANTIATE_TEST_SUITE_P(Files, ImageChannels,
                         testing::Values(ChannelCase{1, {0.5f}, {0.5f, 0.5f, 0.5f, 1}},
                                         ChannelCase{2, {0.5f, 0.25f}, {0.5f, 0.5f, 0.5f, 0.25f}},
                                         ChannelCase{3, {0.25f, 0.5f, 1}, {0.25f, 0.5f, 1, 1}},
                                         ChannelCase{4, {0.25f, 0.5f, 1, 0.5f}, {0.25f, 0.5f, 1, 0.5f}}));

// Straight-alpha formats keep their colour; associated ones are divided by alpha.
struct AlphaCase {
    const char* file;
    OIIO::TypeDesc type;
    // True when the file is written with colour already multiplied by alpha.
    bool associated;
};

class ImageAlpha : public ImageIo, public testing::WithParamInterface<AlphaCase> {};

// The straight pixel is 0.4, 0.2, 0.1 at alpha 0.5; its associated form is each colour times 0.5,
// so 0.2, 0.1, 0.05, and both must read back as the straight values.
TEST_P(ImageAlpha, ReadsStraight) {
    const AlphaCase& c = GetParam();
    std::string path = dir.file(c.file);
    std::vector<float> file = {0.4f, 0.2f, 0.1f, 0.5f};
    if (c.associated) file = {0.2f, 0.1f, 0.05f, 0.5f};
    clitest::writeFile(path, 1, 1, 4, c.type, file, c.associated);
    std::vector<float> px = pixels(host, path);
    // One 8-bit step for the TGA case, 1e-3 for the 16-bit and float files.
    const float tol = c.type == OIIO::TypeDesc::UINT8 ? 1.0f / 255 : 1e-3f;
    EXPECT_NEAR(px[0], 0.4f, tol);
    EXPECT_NEAR(px[1], 0.2f, tol);
    EXPECT_NEAR(px[2], 0.1f, tol);
    EXPECT_NEAR(px[3], 0.5f, tol);
}

INSTANTIATE_TEST_SUITE_P(Files, ImageAlpha,
                         testing::Values(AlphaCase{"a.png", OIIO::TypeDesc::UINT16, false},
                                         AlphaCase{"a.tif", OIIO::TypeDesc::UINT16, false},
                                         AlphaCase{"b.tif", OIIO::TypeDesc::UINT16, true},
                                         AlphaCase{"a.tga", OIIO::TypeDesc::UINT8, false},
                                         AlphaCase{"a.exr", OIIO::TypeDesc::HALF, true},
                                         AlphaCase{"b.exr", OIIO::TypeDesc::FLOAT, true}));

TEST_F(ImageIo, WritesPremultipliedExrAndStraightPng) {
    // PF_PixelFloat holds alpha, red, green, blue in that order, so the pixel below is alpha 0.5,
    // red 0.4, green 0.2 and blue 2.0, a value above 1.
    World w(host, 1, 1, PF_PixelFormat_ARGB128);
    *w.pixel<PF_PixelFloat>(0, 0) = PF_PixelFloat{0.5f, 0.4f, 0.2f, 2.0f};
    writeImage(*w.get(), PF_PixelFormat_ARGB128, dir.file("o.exr"));
    writeImage(*w.get(), PF_PixelFormat_ARGB128, dir.file("o.png"));
    writeImage(*w.get(), PF_PixelFormat_ARGB128, dir.file("o.jpg"));
    clitest::Image exr = clitest::readFile(dir.file("o.exr"));
    ASSERT_EQ(exr.nch, 4);
    EXPECT_EQ(exr.format, OIIO::TypeDesc::FLOAT);
    // EXR keeps floats and premultiplies: 0.4 x 0.5 = 0.2, 0.2 x 0.5 = 0.1, 2.0 x 0.5 = 1.0, alpha
    // 0.5.
    EXPECT_EQ(exr.px, (std::vector<float>{0.2f, 0.1f, 1.0f, 0.5f}));
    clitest::Image png = clitest::readFile(dir.file("o.png"));
    ASSERT_EQ(png.nch, 4);
    EXPECT_EQ(png.format, OIIO::TypeDesc::UINT16);  // floats into PNG as 16 bits
    // PNG stays straight: 0.4 x 65535 gives 26214, 0.2 gives 13107, blue 2.0 is clamped to 65535,
    // and alpha 0.5 gives 32767.5, stored as 32768.
    EXPECT_EQ(png.u16, (std::vector<uint16_t>{26214, 13107, 65535, 32768}));
    clitest::Image jpg = clitest::readFile(dir.file("o.jpg"));
    // JPEG has no alpha, so only three channels are written.
    EXPECT_EQ(jpg.nch, 3);
    // Nothing else is left in the directory after the three writes.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"o.exr", "o.jpg", "o.png"}));
}

TEST_F(ImageIo, WorldRowsFollowRowbytes) {
    std::vector<float> px;
    for (int i = 0; i < 3 * 2; ++i) px.insert(px.end(), {i / 8.0f, 0, 1, 1});
    const std::string path = dir.file("rows.exr");
    clitest::writeFile(path, 3, 2, 4, OIIO::TypeDesc::FLOAT, px, true);
    World w(host, 3, 2, PF_PixelFormat_ARGB64);
    // Guards the test's premise: the world's rows are padded, so a reader that packed rows at 3
    // pixels wide would put row 1 in the wrong place.
    ASSERT_NE(static_cast<std::size_t>(w.get()->rowbytes), 3 * sizeof(PF_Pixel16));
    openImage(path)->read(*w.get(), PF_PixelFormat_ARGB64);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const PF_Pixel16& p = *w.pixel<PF_Pixel16>(x, y);
            // 16-bit worlds top out at 32768, so red i/8 becomes i x 4096; pixel (0, 1) is i = 3
            // and reads 12288, while blue and alpha 1.0 read 32768.
            EXPECT_EQ(p.red, (y * 3 + x) * 4096);
            EXPECT_EQ(p.alpha, 32768);
            EXPECT_EQ(p.blue, 32768);
        }
    }
}

// Premultiplied, the red pixel counts for nothing at alpha 0, so the average is (0, 0, 0.5) at
// alpha 0.5, straight (0, 0, 1); averaging straight colour would give (0.5, 0, 0.5).
TEST_F(ImageIo, ResizeAveragesPremultipliedColour) {
    // transparent red beside opaque blue: blue at half alpha, no purple
    const std::string path = dir.file("two.exr");
    clitest::writeFile(path, 2, 1, 4, OIIO::TypeDesc::FLOAT, {1, 0, 0, 0, 0, 0, 1, 1});
    std::vector<float> out = pixels(host, path, 1, 1);
    EXPECT_NEAR(out[0], 0, 1e-6);
    EXPECT_NEAR(out[2], 1, 1e-6);
    EXPECT_NEAR(out[3], 0.5, 1e-6);
}

// fileType returns the sample type the format can hold that is nearest the requested bits: PNG
// caps 32 at UINT16, and EXR gives FLOAT even for 16.
TEST(FileType, NearestTheFormatHolds) {
    EXPECT_EQ(fileType("png", 8), OIIO::TypeDesc::UINT8);
    EXPECT_EQ(fileType("png", 16), OIIO::TypeDesc::UINT16);
    EXPECT_EQ(fileType("png", 32), OIIO::TypeDesc::UINT16);
    EXPECT_EQ(fileType("tiff", 32), OIIO::TypeDesc::FLOAT);
    EXPECT_EQ(fileType("openexr", 16), OIIO::TypeDesc::FLOAT);
    EXPECT_EQ(fileType("openexr", 32), OIIO::TypeDesc::FLOAT);
    EXPECT_EQ(fileType("jpeg", 16), OIIO::TypeDesc::UINT16);  // the writer makes it 8 bits
}

// Each failing write must leave the directory as it was: the old target keeps its bytes, and no
// new file appears.
TEST_F(ImageIo, FailedWriteLeavesTheTargetAlone) {
    World w(host, 2, 2, PF_PixelFormat_ARGB32);
    std::string target = dir.file("keep.zfile");  // a one-channel depth format: RGB cannot be written
    { std::ofstream(target) << "old"; }
    EXPECT_THROW(writeImage(*w.get(), PF_PixelFormat_ARGB32, target), RenderError);
    EXPECT_EQ(clitest::slurp(target), "old");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"keep.zfile"}));
    // A missing parent directory is a usage error (exit 2 elsewhere), unlike a format or
    // empty-world failure.
    EXPECT_THROW(writeImage(*w.get(), PF_PixelFormat_ARGB32, dir.file("missing/x.png")), UsageError);
    // Zero width with three rows: nothing can be written, and no e.png may appear.
    World empty(host, 0, 3, PF_PixelFormat_ARGB32);
    EXPECT_THROW(writeImage(*empty.get(), PF_PixelFormat_ARGB32, dir.file("e.png")), RenderError);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"keep.zfile"}));
}

TEST_F(ImageIo, UnreadableInputIsAUsageError) {
    std::string path = dir.file("bad.png");
    { std::ofstream(path) << "not an image"; }
    EXPECT_THROW(openImage(path), UsageError);
    EXPECT_THROW(openImage(dir.file("none.png")), UsageError);
    std::string wide = dir.file("wide.exr");
    {
        // Written directly through OpenImageIO so the file can carry five channels named X, Y, Z,
        // U and V, which writeImage would not produce.
        auto out = OIIO::ImageOutput::create(wide);
        OIIO::ImageSpec spec(1, 1, 5, OIIO::TypeDesc::HALF);
        spec.channelnames = {"X", "Y", "Z", "U", "V"};
        std::vector<float> px(5, 0.0f);
        ASSERT_TRUE(out->open(wide, spec) && out->write_image(OIIO::TypeDesc::FLOAT, px.data()) &&
                    out->close());
    }
    EXPECT_THROW(openImage(wide), UsageError);  // five unnamed channels
}

// A decoder that runs out of memory (as it may under an address-space limit
// the check before rendering does not foresee) is told as memory, exit 1,
// not as a bad file; the messages are those the decoders give.
TEST(ReadFailure, MemoryIsNotBlamedOnTheFile) {
    // Each message is classed as memory or not. A memory failure must be a RenderError whose text
    // starts with "not enough memory to read"; any other must be a UsageError whose text is
    // exactly "cannot read " + what + ": " + message.
    struct Case {
        const char* message;
        bool memory;
    };
    for (const Case& c :
         {Case{"JPEG error: Insufficient memory (case 4)", true},
          Case{"Size of tile data exceeds system limits; Failed to decode", true},
          Case{"std::bad_alloc", true}, Case{"Cannot allocate memory for image plane", true},
          Case{"Premature end of JPEG file", false}, Case{"Not a JPEG file: starts with 0x89 0x50", false}}) {
        SCOPED_TRACE(c.message);
        try {
            lumora::render::io::throwReadFailure("input image in.jpg", c.message);
        } catch (const UsageError& e) {
            EXPECT_FALSE(c.memory) << e.what();
            EXPECT_EQ(std::string(e.what()), std::string("cannot read input image in.jpg: ") + c.message);
        } catch (const RenderError& e) {
            EXPECT_TRUE(c.memory) << e.what();
            // rfind from position 0 matches only at the start, so this checks a prefix; the text
            // after it is left free.
            EXPECT_EQ(std::string(e.what()).rfind("not enough memory to read input image in.jpg: ", 0), 0u)
                << e.what();
        }
    }
}

}  // namespace
