// How lumora-render writes its output: a complete file at the output path,
// or the file that was there exactly as it was, an error and no leftovers.
#include "cli_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using clitest::TempDir;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Write : public testing::Test {
protected:
    void SetUp() override {
        input = dir.file("in.png");
        // 64 x 64 of changing colour, so that its PNG is not tiny
        std::vector<float> px;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) px.insert(px.end(), {x / 63.0f, y / 63.0f, ((x * y) % 64) / 63.0f});
        }
        clitest::writeFile(input, 64, 64, 3, OIIO::TypeDesc::UINT8, px);
    }
    clitest::Run run(const std::string& output, const std::string& prefix = "") {
        return clitest::render({"LumoraStretch", "-i", input, "-o", output, "--set", "Length=20"}, prefix);
    }
    TempDir dir;
    std::string input;
};

// A small filesystem of its own where the machine allows it (root may mount
// a size-limited tmpfs), else the writes fail by the command line's test hook.
class FullDisk {
public:
    explicit FullDisk(const std::string& path) : path_(path) {
        fs::create_directory(path_);
        mounted_ = geteuid() == 0 && mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=16k") == 0;
    }
    ~FullDisk() {
        if (mounted_) umount(path_.c_str());
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    // Shell prefix for lumora-render: the injected failure where nothing is mounted.
    std::string prefix() const { return mounted_ ? "" : "LUMORA_RENDER_FAULT=write:200"; }
    bool mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(folder)) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
}

TEST_F(Write, AFullDiskLeavesTheOldFileAndNoTemporaryFile) {
    FullDisk disk(dir.file("small"));
    RecordProperty("filesystem", disk.mounted() ? "tmpfs of 16 KiB" : "injected write failure");
    std::vector<std::string> names = {"out.png", "out.jpg", "out.tif", "out.exr"};
    // A format the image library writes to the file itself: the file is read
    // back in bands to find what the full disk cut off.
    if (disk.mounted()) names.push_back("out.sgi");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string out = dir.file("small") + "/" + name;
        { std::ofstream(out) << "old"; }
        // fill the rest of the disk
        if (disk.mounted()) {
            std::ofstream fill(dir.file("small") + "/fill", std::ios::binary);
            std::string block(1024, 'x');
            for (int i = 0; i < 64 && fill.write(block.data(), block.size()); ++i) {
            }
        }
        clitest::Run r = run(out, disk.prefix());
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_TRUE(has(r.err, "cannot write")) << r.err;
        EXPECT_EQ(clitest::slurp(out), "old");
        std::remove((dir.file("small") + "/fill").c_str());
        std::vector<std::string> left = namesIn(dir.file("small"));
        EXPECT_EQ(left, (std::vector<std::string>{name})) << r.err;
        std::remove(out.c_str());
    }
}

// Ctrl-C, a kill, a closed terminal, Ctrl-backslash: the program ends by the signal
// and takes its temporary file with it.
TEST_F(Write, ASignalDuringTheWriteRemovesTheTemporaryFile) {
    const std::string out = dir.file("out.png");
    { std::ofstream(out) << "old"; }
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        // no core file from SIGQUIT where cores are on
        clitest::Run r = run(out, "ulimit -c 0; LUMORA_RENDER_FAULT=signal:" + std::to_string(sig));
        EXPECT_EQ(r.code, 128 + sig) << sig << ": " << r.err;
        EXPECT_EQ(clitest::slurp(out), "old") << sig;
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png", "out.png"})) << sig;
    }
}

// A crash or an abort inside the image library while it writes: the program
// still ends by it (or by the sanitizer's report of it), and its temporary
// file goes with it.
TEST_F(Write, ACrashDuringTheWriteRemovesTheTemporaryFile) {
    const std::string out = dir.file("out.png");
    { std::ofstream(out) << "old"; }
    for (const std::string& fault :
         std::vector<std::string>{"crash", "signal:" + std::to_string(SIGABRT),
                                  "signal:" + std::to_string(SIGSEGV), "signal:" + std::to_string(SIGXFSZ)}) {
        clitest::Run r = run(out, "ulimit -c 0; LUMORA_RENDER_FAULT=" + fault);
        EXPECT_NE(r.code, 0) << fault << ": " << r.err;
        EXPECT_EQ(clitest::slurp(out), "old") << fault;
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png", "out.png"})) << fault;
    }
    // A signal the program was started ignoring stays ignored: the file is written.
    clitest::Run r = run(out, "trap '' HUP; LUMORA_RENDER_FAULT=signal:" + std::to_string(SIGHUP));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(clitest::readFile(out).w, 64);
}

// The test hooks reach every writer, those that write the file themselves
// (SGI, RLA, ICO, HEIF, AVIF, Zfile) as well as those that write through the
// checked file (PNG): a full disk past 200 bytes fails the run, a crash or a
// signal ends it, and either way the old file stays and nothing is left.
TEST_F(Write, TheFaultHooksReachEveryWriter) {
    const std::string gray = dir.file("gray.png");
    clitest::writeFile(gray, 64, 64, 1, OIIO::TypeDesc::UINT8, std::vector<float>(64 * 64, 0.25f));
    for (const char* ext : {".png", ".sgi", ".rla", ".ico", ".heic", ".avif", ".zfile"}) {
        const std::string out = dir.file(std::string("out") + ext);
        { std::ofstream(out) << "old"; }
        for (const std::string& fault :
             {std::string("write:200"), std::string("crash"), "signal:" + std::to_string(SIGTERM)}) {
            SCOPED_TRACE(std::string(ext) + " " + fault);
            const clitest::Run r =
                clitest::render({"LumoraStretch", "-i", std::string(ext) == ".zfile" ? gray : input, "-o",
                                 out, "--depth", "32"},
                                "ulimit -c 0; LUMORA_RENDER_FAULT=" + fault);
            if (fault == "write:200") {
                EXPECT_EQ(r.code, 1) << r.err;
            } else {
                EXPECT_NE(r.code, 0) << r.err;
            }
            EXPECT_EQ(clitest::slurp(out), "old");
            EXPECT_EQ(dir.names(),
                      (std::vector<std::string>{"gray.png", "in.png", std::string("out") + ext}));
        }
        fs::remove(out);
    }
}

TEST_F(Write, ThroughASymbolicLinkToItsTarget) {
    fs::create_directory(dir.file("real"));
    const std::string target = dir.file("real/picture.png");
    { std::ofstream(target) << "old"; }
    fs::create_symlink("real/picture.png", dir.file("link.png"));
    clitest::Run r = run(dir.file("link.png"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir.file("link.png")));
    EXPECT_EQ(clitest::readFile(target).w, 64);
    EXPECT_EQ(namesIn(dir.file("real")), (std::vector<std::string>{"picture.png"}));
    // a link to a file that does not exist yet makes it
    fs::create_symlink("real/new.png", dir.file("dangling.png"));
    r = run(dir.file("dangling.png"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir.file("dangling.png")));
    EXPECT_EQ(clitest::readFile(dir.file("real/new.png")).w, 64);
}

TEST_F(Write, KeepsTheModeOfTheFileItReplaces) {
    const std::string out = dir.file("out.png");
    { std::ofstream(out) << "old"; }
    ASSERT_EQ(chmod(out.c_str(), 0600), 0);
    clitest::Run r = run(out);
    ASSERT_EQ(r.code, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // a new file gets what the umask gives
    const std::string fresh = dir.file("fresh.png");
    r = run(fresh, "umask 027;");
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// What the user could not write directly is never replaced, not even in a
// folder anyone may write to; paths that are no regular file are refused.
TEST_F(Write, RefusesWhatTheUserCouldNotWriteDirectly) {
    ASSERT_EQ(chmod(dir.file("").c_str(), 0777), 0);
    const std::string out = dir.file("theirs.png");
    { std::ofstream(out) << "old"; }
    // as root: lumora-render runs as nobody on root's file; else on our own read-only file
    const clitest::OtherUser other = clitest::otherUser(input, dir.file(""));
    ASSERT_EQ(chmod(out.c_str(), geteuid() == 0 ? 0644 : 0444), 0);
    if (other.usable) {
        clitest::Run r = run(out, other.prefix);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_TRUE(has(r.err, "Permission denied")) << r.err;
        EXPECT_EQ(clitest::slurp(out), "old");
    } else {
        RecordProperty("skipped", "user nobody cannot run the build here");
    }

    fs::create_directory(dir.file("folder.png"));
    clitest::Run folder = run(dir.file("folder.png"));
    EXPECT_EQ(folder.code, 2) << folder.err;
    EXPECT_TRUE(has(folder.err, "not a regular file")) << folder.err;
    ASSERT_EQ(mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
    clitest::Run pipe = run(dir.file("pipe.png"));
    EXPECT_EQ(pipe.code, 2) << pipe.err;
    clitest::Run missing = run(dir.file("none/out.png"));
    EXPECT_EQ(missing.code, 2) << missing.err;
    EXPECT_TRUE(has(missing.err, "No such file or directory")) << missing.err;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"folder.png", "in.png", "pipe.png", "theirs.png"}));
}

// A folder where access() says yes but no file can be made (/proc, as root)
// is refused before a pixel is read: the input here is cut short, and its read
// would fail first.
TEST_F(Write, AFolderWhereNoFileCanBeMadeIsRefusedBeforeReading) {
    const std::string bytes = clitest::slurp(input);
    std::ofstream(input, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    clitest::Run const r = run("/proc/lumora-render-test.png");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_TRUE(has(r.err, "cannot write /proc/lumora-render-test.png")) << r.err;
    EXPECT_FALSE(has(r.err, "cannot read")) << r.err;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png"}));
}

// A format the image library writes to the file itself is read back in
// bands of rows (here four), and holds what the PNG holds.
TEST_F(Write, AFileItsWriterWritesItselfReadsBackInBands) {
    const std::string wide = dir.file("wide.png");
    std::vector<float> px;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 2000; ++x) px.insert(px.end(), {(x % 256) / 255.0f, (y % 256) / 255.0f, 0.5f});
    }
    clitest::writeFile(wide, 2000, 600, 3, OIIO::TypeDesc::UINT8, px);
    for (const char* name : {"out.sgi", "out.png"}) {
        clitest::Run const r =
            clitest::render({"LumoraStretch", "-i", wide, "-o", dir.file(name), "--set", "Length=20"});
        ASSERT_EQ(r.code, 0) << name << ": " << r.err;
    }
    EXPECT_EQ(clitest::readFile(dir.file("out.sgi")).px, clitest::readFile(dir.file("out.png")).px);
}

// Identical renders give identical files, in every format (no time of writing).
TEST_F(Write, IdenticalRendersGiveIdenticalFiles) {
    for (const char* ext : {".exr", ".tif", ".png", ".jpg"}) {
        const std::string a = dir.file(std::string("a") + ext);
        const std::string b = dir.file(std::string("b") + ext);
        ASSERT_EQ(run(a).code, 0);
        ASSERT_EQ(run(b).code, 0);
        EXPECT_EQ(clitest::slurp(a), clitest::slurp(b)) << ext;
        auto in = OIIO::ImageInput::open(a);
        ASSERT_TRUE(in);
        EXPECT_EQ(in->spec().get_string_attribute("DateTime"), "") << ext;
    }
}

// Started with standard input, output and error closed (`<&- >&- 2>&-`, as a
// service or a job runner may start it): no hang, no stray line in the
// picture, the same file as a run with them open; a file the PNG library
// complains of is refused as ever.
TEST_F(Write, WithTheStandardStreamsClosed) {
    const std::string closed = "timeout 120 sh -c 'exec \"$0\" \"$@\" <&- >&- 2>&-'";
    const std::string out = dir.file("out.png");
    clitest::Run r = run(out, closed);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(run(dir.file("open.png")).code, 0);
    EXPECT_EQ(clitest::slurp(out), clitest::slurp(dir.file("open.png")));

    const std::string bytes = clitest::slurp(input);
    { std::ofstream(dir.file("cut.png"), std::ios::binary) << bytes.substr(0, bytes.size() / 2); }
    r = clitest::render({"LumoraStretch", "-i", dir.file("cut.png"), "-o", dir.file("cut-out.png")}, closed);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"cut.png", "in.png", "open.png", "out.png"}));
}

}  // namespace
