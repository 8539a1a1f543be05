// A render whose worlds cannot fit where it runs is refused with one line
// that names the world, before the world's memory is taken: a world's size
// can follow the layer's diagonal (the radial smear unwraps a 4000 x 1
// picture into 3999 x 25126 polar pixels, 1.6 GB at 32 bits), which the
// check before rendering does not see.
#include "cli_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using clitest::TempDir;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Far below the polar world, above what the program needs of its own (the
// sanitizers' included).
constexpr long kPeakKb = 800L * 1024L;

// A picture of 4000 x 1 and the radial smear around its end.
class ThinPicture : public testing::Test {
protected:
    void SetUp() override {
        std::vector<float> px;
        for (int x = 0; x < kWidth; ++x)
            px.insert(px.end(), {(x % 97) / 96.0f, (x % 13) / 12.0f, 0.8f, 1.0f});
        clitest::writeFile(input, kWidth, 1, 4, OIIO::TypeDesc::UINT8, px);
    }
    std::vector<std::string> smear(const std::string& output, const char* depth) const {
        return {"LumoraVorla", "-i",    input,     "-o",    output,         "--depth",
                depth,         "--set", "Vorla=9", "--set", "Center=3999,0"};
    }
    static constexpr int kWidth = 4000;
    TempDir dir;
    const std::string input = dir.file("in.png");
};

TEST_F(ThinPicture, ItsRadialSmearIsRefusedBeforeThePolarWorldIsTaken) {
    const std::string memory = "LUMORA_RENDER_MEMORY=500000000";
    std::vector<std::string> args = smear(dir.file("out.png"), "32");
    args.insert(args.end(), {"--set", "Shape=Radial"});
    clitest::Run const r = clitest::render(args, memory);
    EXPECT_EQ(r.code, 1) << r.err;
    for (const char* part : {"LumoraVorla: not enough memory for a 3999x25126 world at 32 bits (1.6 GB)",
                             "499.9 MB more could be taken (as LUMORA_RENDER_MEMORY says)",
                             "--depth 8 would need about 402.2 MB", "nothing written"})
        EXPECT_TRUE(has(r.err, part)) << r.err << "\nlacks " << part;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_LT(r.peakKb, kPeakKb);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png"}));

    // At the depth it names, the same render fits.
    args[6] = "8";
    clitest::Run const eight = clitest::render(args, memory);
    EXPECT_EQ(eight.code, 0) << eight.err;
}

// In a sequence, the frames before the one that does not fit stay written.
TEST_F(ThinPicture, ASequenceStopsAtTheFrameThatCannotFit) {
    std::vector<std::string> args = smear(dir.file("out.#.png"), "32");
    args.insert(args.end(), {"--frames", "0-2", "--key", "Shape=Linear@0,Radial@0.05"});
    clitest::Run const r = clitest::render(args, "LUMORA_RENDER_MEMORY=500000000");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_TRUE(has(r.err, "frame 2: LumoraVorla: not enough memory for a 3999x25126 world")) << r.err;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png", "out.0.png", "out.1.png"}));
}

// With --overlay the handles' picture is written before the render: a
// refused render says it is the one file written.
TEST_F(ThinPicture, ARefusalAfterTheHandlesSaysTheyWereWritten) {
    std::vector<std::string> args = smear(dir.file("out.png"), "32");
    args.insert(args.end(), {"--set", "Shape=Radial", "--overlay", dir.file("handles.png")});
    clitest::Run const r = clitest::render(args, "LUMORA_RENDER_MEMORY=500000000");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_TRUE(has(r.err, "not enough memory for a 3999x25126 world")) << r.err;
    EXPECT_TRUE(has(r.err, "; only the handles were written (" + dir.file("handles.png") + ")")) << r.err;
    EXPECT_FALSE(has(r.err, "nothing written")) << r.err;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"handles.png", "in.png"}));
}

// The effect's own memory is the host's too: a module whose set-up the host
// refuses memory, and the smear's scratch rows (a set per band, so as many at
// once as there are threads), end with the memory named.
TEST_F(ThinPicture, TheEffectsOwnMemoryIsRefusedByName) {
    clitest::Run const setup = clitest::render(smear(dir.file("out.png"), "8"), "LUMORA_RENDER_MEMORY=0");
    EXPECT_EQ(setup.code, 1) << setup.err;
    EXPECT_TRUE(has(setup.err, "LumoraVorla: setting up the effect: not enough memory for a memory block "))
        << setup.err;

    // 4000 wide at 32 bits: the worlds take about 0.25 MB, the linear smear's
    // scratch rows 144 kB a band.
    std::vector<std::string> args = smear(dir.file("out.png"), "32");
    args.insert(args.end(), {"--threads", "1", "--set", "Direction=90"});
    clitest::Run const r = clitest::render(args, "LUMORA_RENDER_MEMORY=300000");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_TRUE(has(r.err, "LumoraVorla: not enough memory for a memory block (0.1 MB)")) << r.err;
    // A block's size tells little: what the render needs at once is named.
    EXPECT_TRUE(has(r.err, "; the render needs about 0.2 MB at once; nothing written")) << r.err;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png"}));
    clitest::Run const fits = clitest::render(args, "LUMORA_RENDER_MEMORY=500000");
    EXPECT_EQ(fits.code, 0) << fits.err;
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The process's own address-space limit, as the shell's ulimit sets it, is
// seen as well (the sanitizers need the whole address space, so not there).
TEST_F(ThinPicture, TheProcesssAddressSpaceLimitIsSeen) {
    std::vector<std::string> args = smear(dir.file("out.png"), "32");
    args.insert(args.end(), {"--set", "Shape=Radial", "--threads", "2"});
    clitest::Run const r = clitest::render(args, "ulimit -v 1500000;");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_TRUE(has(r.err, "more could be taken (the process's address-space limit)")) << r.err;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png"}));

    // Each worker thread's stack takes address space: more threads than the
    // limit leaves room for are refused before the image library is loaded
    // (its threads not started would end the process), and so is a limit
    // below what loading it takes.
    args = smear(dir.file("out.png"), "32");
    args.insert(args.end(), {"--threads", "1024"});
    for (const char* limit : {"ulimit -v 1500000;", "ulimit -v 300000;"}) {
        clitest::Run const refused = clitest::render(args, limit);
        EXPECT_EQ(refused.code, 2) << refused.err;
        EXPECT_EQ(
            refused.err.rfind("lumora-render: not enough address space: this process's address-space limit "
                              "(ulimit -v) leaves ",
                              0),
            0u)
            << refused.err;
        EXPECT_TRUE(has(refused.err, "starting 1024 worker threads")) << refused.err;
        EXPECT_TRUE(has(refused.err, "or give fewer --threads")) << refused.err;
        EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png"}));
}
#endif

// The system's limit on threads (here a user's processes, as nobody where
// the tests run as root): the worker threads it will not start are named.
TEST_F(ThinPicture, ThreadsTheSystemWillNotStartAreNamed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as a user of its own";
    ASSERT_EQ(chmod(dir.file("").c_str(), 0777), 0);
    const clitest::OtherUser other = clitest::otherUser(input, dir.file(""));
    if (!other.usable) GTEST_SKIP() << "user nobody cannot run the build here";
    std::vector<std::string> args = smear(dir.file("out.png"), "8");
    args.insert(args.end(), {"--threads", "64"});
    clitest::Run const r = clitest::render(args, "prlimit --nproc=40 " + other.prefix);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_TRUE(has(r.err, "cannot start 64 worker threads: the system started ")) << r.err;
    EXPECT_TRUE(has(r.err, "give fewer with --threads; nothing written")) << r.err;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png"}));
}

}  // namespace
