// Files read as they are stored, in the layouts renderers and other programs
// write: tiled and mipmapped, channels by name, straight alpha, JPEG 2000
// read once its memory is known; and what cannot be read, refused by name.
#include "cli_test_support.h"
#include "image_io.h"
#include "lumora_host/host.h"
#include "lumora_host/probes.h"

#include <OpenImageIO/deepdata.h>
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cctype>
#include <fstream>
#include <functional>
#include <utility>
#include <memory>
#include <string>
#include <vector>

using namespace lumora::render;
using clitest::TempDir;
using lumora::host::Host;
using lumora::host::World;

namespace {

// The picture is 100 by 70, so the 32 by 16 tiles used below do not divide it (100/32 = 3.125,
// 70/16 = 4.375), and the readers must handle partial tiles at the right and bottom edges.
constexpr int kW = 100;
constexpr int kH = 70;

// Channel c of pixel x, y in the pictures the files hold (exact in 8 bits);
// the fourth channel, where it is alpha, half or whole.
float value(int x, int y, int c) {
    // Alpha is a checkerboard: pixels where x + y is odd get 0.5, the rest 1.0. Multiplying a
    // colour by 0.5 and dividing it back is exact in float.
    if (c == 3) return (x + y) % 2 ? 0.5f : 1.0f;
    // Every colour value is k/255, so it survives 8-bit storage and 16-bit storage (k·257/65535).
    // The c·61 term makes the three channels differ, so a swapped order shows. For example, x=2,
    // y=1, c=1 gives 6+5+61 = 72, which is 72/255.
    return static_cast<float>((x * 3 + y * 5 + c * 61) % 256) / 255.0f;
}

// The picture's channels: the alpha channel holds value 3, the others values
// 0, 1, 2 in their order.
std::vector<float> picture(int nch, int alpha = -1) {
    // Values are pushed row by row, pixel by pixel, channel by channel, in the interleaved layout
    // that write_image takes.
    std::vector<float> px;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            // Channels after the alpha slot move down by one so colour keeps values 0, 1, 2. With
            // alpha=0 and four channels, c=0..3 get values 3, 0, 1, 2. With alpha=-1 the
            // subtraction is zero and channel c gets value c.
            for (int c = 0; c < nch; ++c)
                px.push_back(value(x, y, c == alpha ? 3 : c - (alpha >= 0 && c > alpha)));
        }
    }
    return px;
}

// How a file is laid out: tiles of w x h pixels (or scanlines), the data
// window's origin, which channel is alpha, whether colour is stored
// multiplied by it (as OpenEXR stores it).
struct Layout {
    // A tile size of zero leaves the spec untiled, so the file is written as scanlines.
    int tileWidth = 0;
    int tileHeight = 0;
    // The data window moves to (origin, -origin), so pixel (0,0) of the picture is not at file
    // coordinate (0,0). Reads are still compared from the window's corner.
    int origin = 0;
    // Index of the alpha channel, or -1 for none. The same index tells picture() where to put
    // value 3.
    int alpha = -1;
    bool premultiplied = false;
};

// Writes the picture of `names.size()` channels.
void write(const std::string& path, const std::vector<std::string>& names, OIIO::TypeDesc type,
           const Layout& layout = {}) {
    // The writer is chosen from the path's extension.
    auto out = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(out) << OIIO::geterror();
    const int nch = static_cast<int>(names.size());
    OIIO::ImageSpec spec(kW, kH, nch, type);
    spec.channelnames = names;
    spec.alpha_channel = layout.alpha;
    // For example, origin 7 puts the window's corner at x=7, y=-7.
    spec.x = layout.origin;
    spec.y = -layout.origin;
    spec.tile_width = layout.tileWidth;
    spec.tile_height = layout.tileHeight;
    // Straight files are flagged as unassociated so the library takes the colour as given.
    // Premultiplied files are instead multiplied below before writing.
    if (layout.alpha >= 0 && !layout.premultiplied) spec.attribute("oiio:UnassociatedAlpha", 1);
    std::vector<float> px = picture(nch, layout.alpha);
    // Colour is multiplied by the pixel's alpha in place. A value of 0.4 under alpha 0.5 is stored
    // as 0.2, and the reader must give 0.4 back.
    if (layout.premultiplied) {
        for (std::size_t i = 0; i < px.size(); i += static_cast<std::size_t>(nch)) {
            for (int c = 0; c < nch; ++c) {
                if (c != layout.alpha)
                    px[i + static_cast<std::size_t>(c)] *= px[i + static_cast<std::size_t>(layout.alpha)];
            }
        }
    }
    ASSERT_TRUE(out->open(path, spec)) << out->geterror();
    // The source is always float. The writer converts it to the spec's type (half, 8 or 16 bits).
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, px.data())) << out->geterror();
    ASSERT_TRUE(out->close());
}

// One file as read through the tool's own reader: its info, plus every pixel as R, G, B, A floats.
struct Read {
    ImageInfo info;
    std::vector<float> rgba;  // straight, as the float world holds it
};

// Reads the whole file into a float world the size the file reports, then copies it out row by
// row. The file's pixel (x, y) lands at index (y·width + x)·4.
Read readAll(Host& host, const std::string& path) {
    std::unique_ptr<InputImage> img = openImage(path);
    Read r{img->info(), {}};
    World world(host, r.info.width, r.info.height, PF_PixelFormat_ARGB128);
    // readFirstBand is called before read, with the same float format.
    img->readFirstBand(PF_PixelFormat_ARGB128, false);
    img->read(*world.get(), PF_PixelFormat_ARGB128);
    for (int y = 0; y < r.info.height; ++y) {
        for (int x = 0; x < r.info.width; ++x) {
            const PF_PixelFloat& p = *world.pixel<PF_PixelFloat>(x, y);
            // The world holds ARGB, but values are appended in R, G, B, A order, the order the
            // test's channel index k uses.
            r.rgba.insert(r.rgba.end(), {p.red, p.green, p.blue, p.alpha});
        }
    }
    return r;
}

struct InputCase {
    const char* what;
    const char* file;
    // Writes the case's file at the given path. It may stop early on a failed assertion, leaving
    // the case to fail.
    std::function<void(const std::string&)> make;
    // Which of the picture's values R, G, B and A hold (-1: opaque).
    std::array<int, 4> from;
    // The default tolerance is for exact cases. Cases that store half or 8-bit values with
    // premultiplied alpha pass a wider one.
    float tolerance = 1e-6f;
};

class InputFiles : public testing::TestWithParam<InputCase> {
protected:
    // The host's probe log is turned off for each case's host.
    InputFiles() { host.probes().log().setEnabled(false); }
    Host host;
    TempDir dir;
};

TEST_P(InputFiles, AreReadAsStored) {
    const InputCase& c = GetParam();
    const std::string path = dir.file(c.file);
    c.make(path);
    const Read r = readAll(host, path);
    ASSERT_EQ(r.info.width, kW);
    ASSERT_EQ(r.info.height, kH);
    // Gray is expected exactly when R, G and B all come from the same picture value, as in the Y/A
    // and one-channel cases.
    EXPECT_EQ(r.info.gray, c.from[0] == c.from[1] && c.from[1] == c.from[2]);
    // An alpha is expected only when the case names a source for A.
    EXPECT_EQ(r.info.alpha, c.from[3] >= 0);
    int wrong = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            for (std::size_t k = 0; k < 4; ++k) {
                // A channel with no source must read as 1.0, so a file without alpha reads opaque.
                const float want = c.from[k] < 0 ? 1.0f : value(x, y, c.from[k]);
                const float got = r.rgba[(static_cast<std::size_t>(y) * kW + x) * 4 + k];
                // The negated comparison also fails on NaN. Only the first five mismatches are
                // reported, but any mismatch fails the case.
                if (!(std::fabs(got - want) <= c.tolerance) && wrong++ < 5)
                    ADD_FAILURE() << c.what << " at " << x << "," << y << " channel " << k << ": " << got
                                  << " for " << want;
            }
        }
    }
}

const auto kHalf = OIIO::TypeDesc::HALF;
// Half has 10 mantissa bits, so in [0.5, 1) a step is 2^-11 ≈ 4.9e-4 and rounding is off by at
// most half that, which is under 1e-3.
constexpr float kHalfStep = 1e-3f;
// A hair over one 8-bit step, so a value rounded once to 8 bits still passes.
constexpr float kByteStep = 1.001f / 255;

// Alpha in the fourth channel, stored straight, scanlines, window at zero.
constexpr Layout kStraight{0, 0, 0, 3, false};

INSTANTIATE_TEST_SUITE_P(
    Files, InputFiles,
    testing::Values(InputCase{"tiled EXR, tiles not dividing the picture, origin off zero",
                              "tiled.exr",
                              [](const std::string& p) {
                                  // Half floats, 32 by 16 tiles, window at (7, -7), premultiplied
                                  // alpha in channel 3.
                                  write(p, {"R", "G", "B", "A"}, kHalf, {32, 16, 7, 3, true});
                              },
                              {0, 1, 2, 3},
                              kHalfStep},
                    InputCase{"tiled 16-bit TIFF",
                              "tiled.tif",
                              [](const std::string& p) {
                                  // With no alpha, every value k/255 is exact in 16 bits, so the
                                  // default 1e-6 holds.
                                  write(p, {"R", "G", "B"}, OIIO::TypeDesc::UINT16, {32, 16});
                              },
                              {0, 1, 2, -1}},
                    InputCase{"IFF (always tiled)",
                              "in.iff",
                              [](const std::string& p) {
                                  // Premultiplying in 8 bits and dividing back can miss by about a
                                  // step: 0.5 itself is 127.5/255 and not stored exactly, and
                                  // halving then doubling an 8-bit value doubles its rounding.
                                  // Hence 2/255.
                                  write(p, {"R", "G", "B", "A"}, OIIO::TypeDesc::UINT8, {0, 0, 0, 3, true});
                              },
                              {0, 1, 2, 3},
                              2.0f / 255},
                    InputCase{"mipmapped texture: its first level",
                              "in.tx",
                              [](const std::string& p) {
                                  // The source picture is built in memory rather than through
                                  // write(), because make_texture writes the tiled, mipmapped file
                                  // itself.
                                  std::vector<float> px = picture(3);
                                  OIIO::ImageBuf src(OIIO::ImageSpec(kW, kH, 3, OIIO::TypeDesc::FLOAT),
                                                     px.data());
                                  OIIO::ImageSpec config;
                                  config.format = OIIO::TypeDesc::UINT8;
                                  config.tile_width = config.tile_height = 32;
                                  // Only the first, full-size level is expected back, at 100 by
                                  // 70.
                                  ASSERT_TRUE(OIIO::ImageBufAlgo::make_texture(
                                      OIIO::ImageBufAlgo::MakeTxTexture, src, p, config))
                                      << OIIO::geterror();
                              },
                              {0, 1, 2, -1},
                              0.5f / 255},
                    InputCase{"EXR of R, G, B and Z: no alpha",
                              "rgbz.exr",
                              [](const std::string& p) {
                                  // The fourth channel is named Z and no alpha index is set, so it
                                  // must not be taken as alpha.
                                  write(p, {"R", "G", "B", "Z"}, kHalf);
                              },
                              {0, 1, 2, -1},
                              kHalfStep},
                    InputCase{"EXR of gray and alpha by name",
                              "ya.exr",
                              [](const std::string& p) {
                                  // With two channels and alpha at index 1, picture() gives
                                  // channel 0 value 0 and channel 1 value 3. Gray then reads from
                                  // value 0.
                                  write(p, {"Y", "A"}, kHalf, {0, 0, 0, 1, true});
                              },
                              {0, 0, 0, 3},
                              kHalfStep},
                    InputCase{"EXR named in lower case, alpha first",
                              "abgr.exr",
                              [](const std::string& p) {
                                  // picture() puts value 3 in "a" and values 0, 1, 2 in "b", "g",
                                  // "r". So R must come from value 2 and B from value 0, which is
                                  // what {2, 1, 0, 3} says.
                                  write(p, {"a", "b", "g", "r"}, kHalf, {0, 0, 0, 0, true});
                              },
                              {2, 1, 0, 3},
                              kHalfStep},
                    InputCase{"EXR of one layer's channels",
                              "layer.exr",
                              [](const std::string& p) {
                                  // Channels carry a layer prefix, and must still be found as R, G
                                  // and B.
                                  write(p, {"diffuse.R", "diffuse.G", "diffuse.B"}, kHalf);
                              },
                              {0, 1, 2, -1},
                              kHalfStep},
                    InputCase{"one channel of any name is gray",
                              "depth.exr",
                              [](const std::string& p) { write(p, {"Z"}, kHalf); },
                              {0, 0, 0, -1},
                              kHalfStep},
                    InputCase{"one channel named A is gray too (a matte saved alone)",
                              "matte.exr",
                              [](const std::string& p) { write(p, {"A"}, kHalf); },
                              {0, 0, 0, -1},
                              kHalfStep},
                    InputCase{"straight ICO",
                              "in.ico",
                              [](const std::string& p) {
                                  // Straight 8-bit RGBA.
                                  write(p, {"R", "G", "B", "A"}, OIIO::TypeDesc::UINT8, kStraight);
                              },
                              {0, 1, 2, 3},
                              kByteStep},
                    InputCase{"straight JPEG 2000",
                              "in.jp2",
                              [](const std::string& p) {
                                  // Same straight 8-bit RGBA as the ICO case, in JPEG 2000.
                                  write(p, {"R", "G", "B", "A"}, OIIO::TypeDesc::UINT8, kStraight);
                              },
                              {0, 1, 2, 3},
                              kByteStep}));

// Files whose channels name no colour, and deep files, are refused with
// what they hold.
TEST(InputRefusals, SayWhatTheFileHolds) {
    TempDir dir;
    // Two channels, neither a colour nor alpha by name.
    write(dir.file("uv.exr"), {"U", "V"}, kHalf);
    try {
        // openImage must throw UsageError. Returning normally falls through to the failure below.
        openImage(dir.file("uv.exr"));
        ADD_FAILURE() << "a file of U and V was read";
    } catch (const UsageError& e) {
        // The message must give the channel count and the names in file order.
        EXPECT_NE(std::string(e.what()).find("has 2 channels (U, V)"), std::string::npos) << e.what();
    }

    // A 24-bit icon of a width the image library's ICO reader overruns its
    // memory on is not given to it.
    const std::string icon = dir.file("rgb.ico");
    {
        auto out = OIIO::ImageOutput::create(icon);
        // A 9 by 9, 3-channel 8-bit icon, written by the library's own ICO writer.
        ASSERT_TRUE(out->open(icon, OIIO::ImageSpec(9, 9, 3, OIIO::TypeDesc::UINT8)));
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, std::vector<float>(9 * 9 * 3, 0.5f).data()));
        ASSERT_TRUE(out->close());
    }
    try {
        openImage(icon);
        ADD_FAILURE() << "a 24-bit icon 9 pixels wide was given to the image library";
    } catch (const UsageError& e) {
        EXPECT_NE(std::string(e.what()).find("24-bit icon 9 pixels wide"), std::string::npos) << e.what();
    }

    // A plain bitmap whose bits are not parted by spaces (as netpbm writes
    // them): the image library fails on every row of it without a word.
    const std::string packed = dir.file("packed.pbm");
    { std::ofstream(packed) << "P1\n3 2\n101\n010\n"; }
    // Three bits per row with no spaces, in a 3 by 2 plain bitmap.
    try {
        openImage(packed);
        ADD_FAILURE() << "a packed plain bitmap was given to the image library";
    } catch (const UsageError& e) {
        EXPECT_NE(std::string(e.what()).find("plain bitmap (P1) whose bits are not parted by spaces"),
                  std::string::npos)
            << e.what();
    }
    { std::ofstream(packed) << "P1\n3 2\n1 0 1\n0 1 0\n"; }
    // The same bits, now separated by spaces, open normally, and the width comes from the "3 2"
    // header.
    EXPECT_EQ(openImage(packed)->info().width, 3);

    const std::string deep = dir.file("deep.exr");
    {
        auto out = OIIO::ImageOutput::create(deep);
        // A deep RGBA image of 4 by 2 pixels.
        OIIO::ImageSpec spec(4, 2, 4, OIIO::TypeDesc::FLOAT);
        spec.deep = true;
        spec.channelnames = {"R", "G", "B", "A"};
        spec.alpha_channel = 3;
        ASSERT_TRUE(out->open(deep, spec)) << out->geterror();
        OIIO::DeepData data;
        data.init(spec);
        // The eight pixels get 1, 2, 1, 2, … samples, so the sample counts vary per pixel.
        for (int i = 0; i < 8; ++i) data.set_samples(i, 1 + i % 2);
        ASSERT_TRUE(out->write_deep_image(data)) << out->geterror();
        ASSERT_TRUE(out->close());
    }
    try {
        openImage(deep);
        ADD_FAILURE() << "a deep file was read";
    } catch (const UsageError& e) {
        // A deep file is refused by openImage itself.
        EXPECT_NE(std::string(e.what()).find("is a deep image"), std::string::npos) << e.what();
    }
}

// Resident memory of this process, in bytes.
std::size_t residentBytes() {
    // Linux's per-process status file. Where it cannot be opened, nothing is read and the result
    // is 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line looks like "VmRSS:   12345 kB". stoul skips the spaces and stops at " kB", so
        // the value is 12345 · 1024 bytes.
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
    }
    // When no VmRSS line is found, the result is 0. The memory check then compares 0 with 0 and
    // passes.
    return 0;
}

// A smooth picture of `nch` channels, alpha (the fourth) half or whole.
void writeSmooth(const std::string& path, int w, int h, int nch, OIIO::TypeDesc type,
                 const std::vector<std::pair<std::string, int>>& attributes = {}) {
    auto out = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(out) << OIIO::geterror();
    OIIO::ImageSpec spec(w, h, nch, type);
    for (const auto& [name, v] : attributes) spec.attribute(name, v);
    // Four-channel pictures are written with straight alpha.
    if (nch == 4) spec.attribute("oiio:UnassociatedAlpha", 1);
    std::vector<float> px;
    px.reserve(static_cast<std::size_t>(w) * h * nch);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Alpha is 1.0 or 0.5 in 16 by 16 blocks. Colour runs along gradients in 1/511 steps,
            // kept smooth so lossy encoders stay close. For example, x=10, y=4, c=0 gives (10 +
            // 12) % 512 = 22, which is 22/511.
            for (int c = 0; c < nch; ++c)
                px.push_back(c == 3 ? ((x / 16 + y / 16) % 2 ? 0.5f : 1.0f)
                                    : static_cast<float>((x * (c + 1) + y * (3 - c)) % 512) / 511.0f);
        }
    }
    ASSERT_TRUE(out->open(path, spec)) << out->geterror();
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, px.data())) << out->geterror();
    ASSERT_TRUE(out->close());
}

struct DecodedCase {
    const char* file;
    int channels;
    OIIO::TypeDesc type;
    // Name and integer pairs set on the writer's spec, such as progressive JPEG or lossless WebP.
    std::vector<std::pair<std::string, int>> attributes;
};

class DecodedWhole : public testing::TestWithParam<DecodedCase> {
protected:
    DecodedWhole() { host.probes().log().setEnabled(false); }
    Host host;
    TempDir dir;
};

// The readers that decode a whole file as they open it: the picture is read
// from the file's own header and the reader is not opened (nothing of the
// picture is taken) until the file is read, which then gives the pixels the
// reader gives.
TEST_P(DecodedWhole, IsNotDecodedBeforeItIsRead) {
    const DecodedCase& c = GetParam();
    // A 2048 by 2048 picture: 12,582,912 values with three channels, large enough that decoding it
    // would show in resident memory.
    constexpr int kSide = 2048;
    const std::string small = dir.file(std::string("small-") + c.file);
    const std::string big = dir.file(c.file);
    writeSmooth(small, 64, 48, c.channels, c.type, c.attributes);
    writeSmooth(big, kSide, kSide, c.channels, c.type, c.attributes);
    {  // the reader's libraries loaded, its first buffers made
        // Opening and reading a small file of the same format first means its libraries' one-time
        // allocations are made before the measurement.
        std::unique_ptr<InputImage> warm = openImage(small);
        World w(host, 64, 48, PF_PixelFormat_ARGB128);
        warm->read(*w.get(), PF_PixelFormat_ARGB128);
    }
    const std::size_t before = residentBytes();
    std::unique_ptr<InputImage> img = openImage(big);
    const std::size_t opened = residentBytes();
    // The picture at a byte a value, the least any of these readers holds.
    const auto picture = static_cast<std::size_t>(kSide) * kSide * static_cast<std::size_t>(c.channels);
    // Opening must take under half the picture at one byte per value (6,291,456 bytes for three
    // channels), which a decoded picture would exceed.
    EXPECT_LT(opened, before + picture / 2) << "opening took " << (opened - before) << " bytes";
    // Nothing is counted as held by the opened image until it is read.
    EXPECT_EQ(img->heldBytes(), 0u);

    // The library's own reader is the reference for size, format name and pixels.
    auto own = OIIO::ImageInput::open(big);
    ASSERT_TRUE(own) << OIIO::geterror();
    const OIIO::ImageSpec& spec = own->spec();
    const ImageInfo& info = img->info();
    EXPECT_EQ(info.width, spec.width);
    EXPECT_EQ(info.height, spec.height);
    EXPECT_EQ(info.formatName, own->format_name());
    // One or two channels are gray, and two or four carry alpha.
    EXPECT_EQ(info.gray, spec.nchannels <= 2);
    EXPECT_EQ(info.alpha, spec.nchannels == 2 || spec.nchannels == 4);
    // The size told for decoding must be at least one byte per value.
    EXPECT_GE(info.decodedBytes, picture);

    World world(host, info.width, info.height, PF_PixelFormat_ARGB128);
    img->read(*world.get(), PF_PixelFormat_ARGB128);
    std::vector<float> px(static_cast<std::size_t>(spec.width) * spec.height * spec.nchannels);
    ASSERT_TRUE(own->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, px.data()));
    int wrong = 0;
    // Every seventh pixel in each direction is sampled, not all 4 million.
    for (int y = 0; y < spec.height; y += 7) {
        for (int x = 0; x < spec.width; x += 7) {
            // Opaque pixels, whose colour is the same straight or premultiplied.
            const float* p = &px[(static_cast<std::size_t>(y) * spec.width + x) * spec.nchannels];
            // Half-alpha pixels are skipped, since the reference read and the float world may
            // differ there by the alpha.
            if (spec.nchannels == 4 && p[3] != 1.0f) continue;
            const PF_PixelFloat& got = *world.pixel<PF_PixelFloat>(x, y);
            // Only red is compared, to 1e-5.
            if (!(std::fabs(got.red - p[0]) <= 1e-5f) && wrong++ < 3)
                ADD_FAILURE() << x << "," << y << ": " << got.red << " for " << p[0];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DecodedWhole,
    testing::Values(DecodedCase{"progressive.jpg", 3, OIIO::TypeDesc::UINT8, {{"jpeg:progressive", 1}}},
                    DecodedCase{"gray-progressive.jpg", 1, OIIO::TypeDesc::UINT8, {{"jpeg:progressive", 1}}},
                    DecodedCase{"in.ppm", 3, OIIO::TypeDesc::UINT8, {}},
                    DecodedCase{"in16.pgm", 1, OIIO::TypeDesc::UINT16, {}},
                    DecodedCase{"in.gif", 3, OIIO::TypeDesc::UINT8, {}},
                    DecodedCase{"in.webp", 3, OIIO::TypeDesc::UINT8, {}},
                    DecodedCase{"alpha.webp", 4, OIIO::TypeDesc::UINT8, {}},
                    DecodedCase{"lossless.webp", 4, OIIO::TypeDesc::UINT8, {{"compression:lossless", 1}}},
                    DecodedCase{"alpha.heic", 4, OIIO::TypeDesc::UINT8, {}},
                    DecodedCase{"in.avif", 3, OIIO::TypeDesc::UINT8, {}}),
    [](const testing::TestParamInfo<DecodedCase>& i) {
        std::string name = i.param.file;
        for (char& ch : name) {
            // gtest parameter names may hold only letters, digits and underscores, so
            // "gray-progressive.jpg" becomes "gray_progressive_jpg".
            if (std::isalnum(static_cast<unsigned char>(ch)) == 0) ch = '_';
        }
        return name;
    });

// A JPEG 2000 file is decoded whole as it is opened: its header is read on
// its own, and what the decoding takes (OpenJPEG's 32-bit values) is told
// for the memory check before any of it is taken.
TEST(Jpeg2000, TellsItsDecodingBeforeDecoding) {
    TempDir dir;
    const std::string path = dir.file("in.j2k");
    // A 16-bit RGB 100 by 70 J2K file.
    write(path, {"R", "G", "B"}, OIIO::TypeDesc::UINT16);
    const ImageInfo info = openImage(path)->info();
    EXPECT_EQ(info.formatName, "jpeg2000");
    // The depth is the file's own 16 bits, read from its header.
    EXPECT_EQ(info.depth, 16);
    // Six bytes per channel value: 6 × 100 × 70 × 3 = 126,000 bytes.
    EXPECT_EQ(info.decodedBytes, 6u * kW * kH * 3);
}

}  // namespace
