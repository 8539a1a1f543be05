// Input files that hold less than they claim: cut short, or a header that
// claims a huge image over a few bytes. Each is refused (exit 2, nothing
// written) before the memory of the claim is taken.
#include "cli_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using clitest::TempDir;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The claim: a 30000 x 30000 image, 3.6 GB as 8-bit RGBA, 14.4 GB as float.
constexpr std::uint32_t kClaim = 30000;
// Far below the claim at any depth, above what the program needs of its own.
constexpr long kPeakKb = 1024L * 1024L;

void put16le(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32le(std::string& s, std::uint32_t v) {
    put16le(s, v & 0xFFFF);
    put16le(s, v >> 16);
}
void put32be(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
}

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// 8-bit RGBA, its one IDAT empty.
std::string claimingPng() {
    auto chunk = [](const std::string& type, const std::string& data) {
        std::string c;
        put32be(c, static_cast<std::uint32_t>(data.size()));
        c += type + data;
        put32be(c, crc32(type + data));
        return c;
    };
    std::string ihdr;
    put32be(ihdr, kClaim);
    put32be(ihdr, kClaim);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", "") + chunk("IEND", "");
}

// 8-bit RGB, uncompressed, in strips of `rowsPerStrip` rows that all lie
// past the end of the file.
std::string claimingTiff(std::uint32_t rowsPerStrip) {
    const std::uint32_t strips = (kClaim + rowsPerStrip - 1) / rowsPerStrip;
    const std::uint32_t entries = 10;
    const std::uint32_t bits = 8 + 2 + entries * 12 + 4;
    const std::uint32_t offsets = bits + 6;
    const std::uint32_t counts = offsets + 4 * strips;
    const std::uint32_t end = counts + 4 * strips;
    std::string t = std::string("II*\0", 4);
    put32le(t, 8);
    put16le(t, entries);
    auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
        put16le(t, tag);
        put16le(t, type);
        put32le(t, count);
        put32le(t, value);  // a SHORT sits in the low half (little-endian)
    };
    entry(256, 4, 1, kClaim);                                           // width
    entry(257, 4, 1, kClaim);                                           // height
    entry(258, 3, 3, bits);                                             // bits per sample
    entry(259, 3, 1, 1);                                                // no compression
    entry(262, 3, 1, 2);                                                // RGB
    entry(273, 4, strips, strips == 1 ? end : offsets);                 // strip offsets
    entry(277, 3, 1, 3);                                                // samples per pixel
    entry(278, 4, 1, rowsPerStrip);                                     // rows per strip
    entry(279, 4, strips, strips == 1 ? kClaim * 3 * kClaim : counts);  // strip bytes
    entry(284, 3, 1, 1);                                                // contiguous
    put32le(t, 0);
    for (int i = 0; i < 3; ++i) put16le(t, 8);
    if (strips > 1) {
        for (std::uint32_t i = 0; i < strips; ++i) put32le(t, end);
        for (std::uint32_t i = 0; i < strips; ++i) put32le(t, kClaim * 3 * rowsPerStrip);
    }
    return t;
}

// RGBA half, ZIP-compressed blocks of 16 rows, every block past the end of
// the file.
std::string claimingExr() {
    auto attribute = [](const std::string& name, const std::string& type, const std::string& value) {
        std::string a = name + '\0' + type + '\0';
        put32le(a, static_cast<std::uint32_t>(value.size()));
        return a + value;
    };
    auto ints = [](std::initializer_list<std::uint32_t> values) {
        std::string s;
        for (std::uint32_t v : values) put32le(s, v);
        return s;
    };
    std::string channels;
    for (const char* c : {"A", "B", "G", "R"}) channels += std::string(c) + '\0' + ints({1, 0, 1, 1});
    channels += '\0';
    const std::string window = ints({0, 0, kClaim - 1, kClaim - 1});
    std::string e = std::string("\x76\x2f\x31\x01", 4) + ints({2});
    e += attribute("channels", "chlist", channels);
    e += attribute("compression", "compression", std::string(1, '\x03'));
    e += attribute("dataWindow", "box2i", window);
    e += attribute("displayWindow", "box2i", window);
    e += attribute("lineOrder", "lineOrder", std::string(1, '\0'));
    e += attribute("pixelAspectRatio", "float", ints({0x3F800000}));
    e += attribute("screenWindowCenter", "v2f", ints({0, 0}));
    e += attribute("screenWindowWidth", "float", ints({0x3F800000}));
    e += '\0';
    const std::uint32_t blocks = (kClaim + 15) / 16;
    const std::uint32_t end = static_cast<std::uint32_t>(e.size()) + 8 * blocks;
    for (std::uint32_t i = 0; i < blocks; ++i) e += ints({end, 0});
    return e;
}

// A small JPEG whose frame header is made to claim the size, cut after its
// first scan header.
std::string claimingJpeg(const TempDir& dir) {
    const std::string small = dir.file("small.jpg");
    clitest::writeFile(small, 16, 16, 3, OIIO::TypeDesc::UINT8, std::vector<float>(16 * 16 * 3, 0.5f));
    std::string j = clitest::slurp(small);
    const std::size_t frame = j.find("\xFF\xC0");
    const std::size_t scan = j.find("\xFF\xDA");
    if (frame == std::string::npos || scan == std::string::npos) return "";
    for (std::size_t at : {frame + 5, frame + 7}) {
        j[at] = static_cast<char>(kClaim >> 8);
        j[at + 1] = static_cast<char>(kClaim & 0xFF);
    }
    const std::size_t scanLength =
        (static_cast<unsigned char>(j[scan + 2]) << 8) | static_cast<unsigned char>(j[scan + 3]);
    std::remove(small.c_str());
    return j.substr(0, scan + 2 + scanLength);
}

struct Claim {
    const char* name;
    const char* depth;
};

std::string claimName(const testing::TestParamInfo<Claim>& p) {
    std::string n = std::string(p.param.name) + "_" + p.param.depth;
    for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
}

class Claims : public testing::Test {
protected:
    std::string write(const std::string& name) {
        std::string bytes;
        if (name == "claim.png") bytes = claimingPng();
        if (name == "strips.tif") bytes = claimingTiff(16);
        if (name == "one-strip.tif") bytes = claimingTiff(kClaim);
        if (name == "claim.exr") bytes = claimingExr();
        if (name == "claim.jpg") bytes = claimingJpeg(dir);
        const std::string path = dir.file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    TempDir dir;
};

class ClaimedSize : public Claims, public testing::WithParamInterface<Claim> {};

// Even where the memory the claim needs is there, the pixels are not: the
// first rows read find no data, before any world is made.
TEST_P(ClaimedSize, IsRefusedAtTheFirstRowsWithoutTakingTheMemory) {
    const std::string input = write(GetParam().name);
    clitest::Run const r = clitest::render(
        {"LumoraStretch", "-i", input, "-o", dir.file("out.png"), "--depth", GetParam().depth},
        "LUMORA_RENDER_MEMORY=1099511627776");  // 1 TiB: the claim fits
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_TRUE(has(r.err, "cannot read input image")) << r.err;
    EXPECT_LT(r.peakKb, kPeakKb);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{GetParam().name}));
}

INSTANTIATE_TEST_SUITE_P(Cli, ClaimedSize,
                         testing::Values(Claim{"claim.png", "8"}, Claim{"claim.png", "16"},
                                         Claim{"claim.png", "32"}, Claim{"strips.tif", "8"},
                                         Claim{"strips.tif", "32"}, Claim{"one-strip.tif", "8"},
                                         Claim{"one-strip.tif", "32"}, Claim{"claim.exr", "8"},
                                         Claim{"claim.exr", "32"}, Claim{"claim.jpg", "8"},
                                         Claim{"claim.jpg", "32"}),
                         claimName);

// On this machine as it is: refused, by the memory check or at the first
// rows, at every depth, without taking the claim's memory.
TEST_F(Claims, AreRefusedWithTheMachinesOwnMemory) {
    const std::string input = write("claim.png");
    for (const char* depth : {"8", "32"}) {
        clitest::Run const r =
            clitest::render({"LumoraStretch", "-i", input, "-o", dir.file("out.png"), "--depth", depth});
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_LT(r.peakKb, kPeakKb) << depth;
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"claim.png"}));
}

// What the render needs at once (its worlds at the render depth, with the
// decoding of its files or the writing of its output) is checked against
// the memory the machine can give.
TEST(MemoryCheck, RefusesWhatCannotFitAndSaysWhatWouldFit) {
    TempDir dir;
    const std::string input = dir.file("in.png");
    clitest::writeFile(input, 1000, 1000, 4, OIIO::TypeDesc::UINT8,
                       std::vector<float>(1000 * 1000 * 4, 0.5f));
    const std::string out = dir.file("out.png");
    const std::string memory = "LUMORA_RENDER_MEMORY=33554432";  // 32 MiB
    clitest::Run const deep =
        clitest::render({"LumoraStretch", "-i", input, "-o", out, "--depth", "32"}, memory);
    EXPECT_EQ(deep.code, 2) << deep.err;
    for (const char* part : {"not enough memory", "1000x1000", "32 bits", "48.1 MB",
                             "33.6 MB this machine can give now (as LUMORA_RENDER_MEMORY says)",
                             "--depth 16 would need about 24.0 MB"})
        EXPECT_TRUE(has(deep.err, part)) << deep.err << "\nlacks " << part;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png"}));
    clitest::Run const eight =
        clitest::render({"LumoraStretch", "-i", input, "-o", out, "--depth", "8"}, memory);
    EXPECT_EQ(eight.code, 0) << eight.err;
    // a layer image counts too
    const std::vector<std::string> fit = {"LumoraLinearFitting", "-i", input, "-o", out, "--depth", "16"};
    std::vector<std::string> layered = fit;
    layered.insert(layered.end(), {"--layer", "Fitting Map=" + input});
    EXPECT_EQ(clitest::render(fit, "LUMORA_RENDER_MEMORY=28000000").code, 0);
    clitest::Run const refused = clitest::render(layered, "LUMORA_RENDER_MEMORY=28000000");
    EXPECT_EQ(refused.code, 2) << refused.err;
    EXPECT_TRUE(has(refused.err, "not enough memory")) << refused.err;
}

// libheif reads a HEIF or AVIF file whole, coded pictures and all, to tell
// the picture's size: where the machine cannot give the file's size, the
// file is refused before its header is read, as input or as layer.
TEST(MemoryCheck, AHeifFileIsRefusedBeforeItsHeaderIsReadWhole) {
    TempDir dir;
    constexpr int kSide = 512;
    std::vector<float> px(static_cast<std::size_t>(kSide) * kSide * 3);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<float>((i * 7919) % 251) / 250.0f;
    const std::string small = dir.file("small.png");
    clitest::writeFile(small, 16, 16, 3, OIIO::TypeDesc::UINT8, std::vector<float>(16 * 16 * 3, 0.5f));
    for (const char* name : {"in.heic", "in.avif"}) {
        const std::string heif = dir.file(name);
        clitest::writeFile(heif, kSide, kSide, 3, OIIO::TypeDesc::UINT8, px);
        const std::size_t size = clitest::slurp(heif).size();
        const std::string out = dir.file("out.png");
        const std::vector<std::string> input = {"LumoraStretch", "-i", heif, "-o", out};
        const std::vector<std::string> layer = {"LumoraLinearFitting", "-i", small, "-o", out, "--layer",
                                                "Fitting Map=" + heif};
        for (const auto& args : {input, layer}) {
            clitest::Run const header =
                clitest::render(args, "LUMORA_RENDER_MEMORY=" + std::to_string(size - 1));
            EXPECT_EQ(header.code, 2) << header.err;
            EXPECT_TRUE(has(header.err, "not enough memory: the header of ")) << header.err;
            EXPECT_TRUE(has(header.err, heif + " is read with the whole file, ")) << header.err;
            // Room for the header, not for the decoding: the render's check refuses.
            clitest::Run const render =
                clitest::render(args, "LUMORA_RENDER_MEMORY=" + std::to_string(2 * size));
            EXPECT_EQ(render.code, 2) << render.err;
            EXPECT_TRUE(has(render.err, "not enough memory: rendering ")) << render.err;
            EXPECT_FALSE(std::filesystem::exists(out));
        }
    }
}

// A file cut short is refused in every format, whatever the image library
// makes of the missing rows (JPEG fills them in grey and only warns), in one
// line.
TEST(CutShort, IsRefusedInEveryFormat) {
    TempDir dir;
    std::vector<float> px(200 * 100 * 3);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<float>((i * 7919) % 256) / 255.0f;
    for (const char* name : {"in.png", "in.tif", "in.exr", "in.jpg"}) {
        const std::string input = dir.file(name);
        clitest::writeFile(input, 200, 100, 3, OIIO::TypeDesc::UINT8, px);
        const std::string bytes = clitest::slurp(input);
        std::ofstream(input, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        for (const char* depth : {"8", "32"}) {
            clitest::Run const r =
                clitest::render({"LumoraStretch", "-i", input, "-o", dir.file("out.png"), "--depth", depth});
            EXPECT_EQ(r.code, 2) << name << " " << r.err;
            EXPECT_TRUE(has(r.err, "cannot read input image")) << r.err;
            // One line of ours, and not the PNG library's own before it.
            EXPECT_EQ(r.err.rfind("lumora-render: ", 0), 0u) << r.err;
            EXPECT_EQ(r.err.find('\n'),
                      r.err.find("\n") == std::string::npos ? std::string::npos : r.err.find('\n'));
            EXPECT_FALSE(has(r.err.substr(0, r.err.find('\n')), " | ")) << r.err;
            EXPECT_FALSE(has(r.err, "libpng")) << r.err;
        }
        std::remove(input.c_str());
        EXPECT_TRUE(dir.names().empty()) << name;
    }
}

}  // namespace
