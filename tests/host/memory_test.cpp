// What memory the process can still take, read from the kernel's files as
// they are laid out (in a folder the test makes), and the host refusing the
// memory that is not there.
#include "lumora_host/memory.h"
#include "lumora_host/probes.h"
#include "memory_budget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

using namespace lumora::host;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// A machine's files, laid out under a fresh folder as the kernel lays them out.
class FakeSystem {
public:
    // A random folder name keeps separate FakeSystems apart. Each file's parent folders are made
    // first, and the readers are handed root() in place of the filesystem root.
    explicit FakeSystem(const std::map<std::string, std::string>& files) {
        std::random_device seed;
        root_ = fs::temp_directory_path() / ("lumora-memory-" + std::to_string(seed()));
        for (const auto& [path, text] : files) {
            fs::create_directories((root_ / path).parent_path());
            std::ofstream(root_ / path) << text;
        }
    }
    // The whole tree is removed on destruction. Copying is deleted so that only one object ever
    // removes a folder.
    ~FakeSystem() { fs::remove_all(root_); }
    FakeSystem(const FakeSystem&) = delete;
    FakeSystem& operator=(const FakeSystem&) = delete;
    std::string root() const { return root_.string(); }

private:
    fs::path root_;
};

// Only MemAvailable varies. The other fields are fixed so that each case controls the machine's
// figure alone.
std::string meminfo(std::uint64_t availableKb) {
    return "MemTotal:       24000000 kB\nMemFree:        20000000 kB\nMemAvailable:   " +
           std::to_string(availableKb) + " kB\nBuffers:           10000 kB\nCached:           200000 kB\n";
}

// mountinfo rows: a hybrid layout (v1 controllers and the unified hierarchy),
// or v2 alone.
const std::string kHybridMounts =
    "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "32 31 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
const std::string kV2Mounts =
    "24 20 0:22 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate,memory_recursiveprot\n";

// Pads the name to 26 columns, where the table's header starts "Soft Limit". The hard limit is
// always "unlimited", so only the soft limit is exercised.
std::string limitsRow(const std::string& name, const std::string& soft) {
    std::string row = name;
    row.resize(26, ' ');
    return row + soft + "  unlimited  bytes\n";
}

struct ReadCase {
    const char* what;
    std::map<std::string, std::string> files;
    std::optional<std::uint64_t> bytes;
    // An empty bytes means no reading is expected. The bound defaults to the machine for cases
    // where nothing tighter applies.
    MemoryBound bound = MemoryBound::Machine;
};

// Each case lays its files out under a fresh folder and reads from it. The answer is the smallest
// room among the machine, each control group from the process's own up through its ancestors, and
// the process's own limits, and the bound says which one it was.
TEST(MemoryRoom, ReadsTheMachineItsControlGroupsAndItsLimits) {
    // v2 cases: a 1 GiB max, with 300 MiB current less 100 MiB inactive file cache, leaves 1 GiB -
    // 200 MiB. With "max" on the process's own group, the parent's 500 - 400 = 100 MiB decides.
    // With no limit anywhere, the machine's 8000000 kB stands.
    const std::string v2Group = "sys/fs/cgroup/user.slice/render.scope/";
    // Hybrid v1 case: 4 GiB limit, usage 1 GiB less total_inactive_file 0.5 GiB, leaving 3.5 GiB;
    // inactive_file 999 is not used. The root group's limit counts as none, as the v1 no-limit
    // case shows by getting the machine's figure.
    const std::string v1Group = "sys/fs/cgroup/memory/process_api/abc/";
    // Edge cases traced: with no MemAvailable, 1000+200+30 kB = 1230 kB. Usage 5000 above limit
    // 1000 clamps to 0. "\040" in a mount point reads as a space, giving 7000-2000. v2 counts
    // active and inactive cache both, so 3 GiB 900 MiB less 3.4 GiB leaves 4 GiB - 500 MiB. Each
    // case stays within 100 words.
    const ReadCase cases[] = {
        {"the machine alone", {{"proc/meminfo", meminfo(8000000)}}, 8000000 * kKiB},
        {"a kernel without MemAvailable: free, buffers and cache",
         {{"proc/meminfo", "MemTotal: 24000000 kB\nMemFree: 1000 kB\nBuffers: 200 kB\nCached: 30 kB\n"}},
         1230 * kKiB},
        {"nothing to read", {}, std::nullopt},
        {"cgroup v2: the limit less the usage without its inactive file cache",
         {{"proc/meminfo", meminfo(8000000)},
          {"proc/self/cgroup", "0::/user.slice/render.scope\n"},
          {"proc/self/mountinfo", kV2Mounts},
          {v2Group + "memory.max", std::to_string(kGiB) + "\n"},
          {v2Group + "memory.current", std::to_string(300 * kMiB) + "\n"},
          {v2Group + "memory.stat",
           "anon 1000\nfile 5000\nactive_file 0\ninactive_file " + std::to_string(100 * kMiB) + "\n"}},
         kGiB - 200 * kMiB,
         MemoryBound::ControlGroup},
        {"cgroup v2: a group above leaves less; \"max\" is no limit",
         {{"proc/meminfo", meminfo(8000000)},
          {"proc/self/cgroup", "0::/user.slice/render.scope\n"},
          {"proc/self/mountinfo", kV2Mounts},
          {v2Group + "memory.max", "max\n"},
          {v2Group + "memory.current", "1000\n"},
          {"sys/fs/cgroup/user.slice/memory.max", std::to_string(500 * kMiB) + "\n"},
          {"sys/fs/cgroup/user.slice/memory.current", std::to_string(400 * kMiB) + "\n"}},
         100 * kMiB,
         MemoryBound::ControlGroup},
        {"cgroup v2 without a limit anywhere: the machine",
         {{"proc/meminfo", meminfo(8000000)},
          {"proc/self/cgroup", "0::/user.slice/render.scope\n"},
          {"proc/self/mountinfo", kV2Mounts},
          {v2Group + "memory.max", "max\n"},
          {v2Group + "memory.current", "1000\n"}},
         8000000 * kKiB},
        {"cgroup v1 memory controller beside the unified hierarchy",
         {{"proc/meminfo", meminfo(23000000)},
          {"proc/self/cgroup", "9:name=systemd:/\n4:memory:/process_api/abc\n1:cpu:/\n0::/\n"},
          {"proc/self/mountinfo", kHybridMounts},
          {v1Group + "memory.limit_in_bytes", std::to_string(4 * kGiB) + "\n"},
          {v1Group + "memory.usage_in_bytes", std::to_string(kGiB) + "\n"},
          {v1Group + "memory.stat",
           "cache 0\ninactive_file 999\ntotal_inactive_file " + std::to_string(kGiB / 2) + "\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
          {"sys/fs/cgroup/memory/memory.usage_in_bytes", "64458752\n"}},
         3 * kGiB + kGiB / 2,
         MemoryBound::ControlGroup},
        {"cgroup v1 mounted at the group itself, as a container sees it",
         {{"proc/meminfo", meminfo(23000000)},
          {"proc/self/cgroup", "4:cpuacct,memory:/docker/abc\n"},
          {"proc/self/mountinfo",
           "40 31 0:32 /docker/abc /sys/fs/cgroup/memory ro,nosuid - cgroup cgroup rw,cpuacct,memory\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", std::to_string(400 * kMiB) + "\n"},
          {"sys/fs/cgroup/memory/memory.usage_in_bytes", std::to_string(5 * kMiB) + "\n"}},
         395 * kMiB,
         MemoryBound::ControlGroup},
        {"cgroup v1 without a limit: the machine",
         {{"proc/meminfo", meminfo(23000000)},
          {"proc/self/cgroup", "4:memory:/\n"},
          {"proc/self/mountinfo", kHybridMounts},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
          {"sys/fs/cgroup/memory/memory.usage_in_bytes", "64458752\n"}},
         23000000 * kKiB},
        {"a usage above the limit leaves nothing",
         {{"proc/meminfo", meminfo(23000000)},
          {"proc/self/cgroup", "0::/\n"},
          {"proc/self/mountinfo", kV2Mounts},
          {"sys/fs/cgroup/memory.max", "1000\n"},
          {"sys/fs/cgroup/memory.current", "5000\n"}},
         0,
         MemoryBound::ControlGroup},
        {"a mount point with a space in it",
         {{"proc/meminfo", meminfo(23000000)},
          {"proc/self/cgroup", "0::/\n"},
          {"proc/self/mountinfo", "24 20 0:22 / /cg\\040two rw - cgroup2 cgroup2 rw\n"},
          {"cg two/memory.max", "7000\n"},
          {"cg two/memory.current", "2000\n"}},
         5000,
         MemoryBound::ControlGroup},
        {"the group's file cache, active and inactive, is room",
         {{"proc/meminfo", meminfo(23000000)},
          {"proc/self/cgroup", "0::/\n"},
          {"proc/self/mountinfo", kV2Mounts},
          {"sys/fs/cgroup/memory.max", std::to_string(4 * kGiB) + "\n"},
          {"sys/fs/cgroup/memory.current", std::to_string(3 * kGiB + 900 * kMiB) + "\n"},
          {"sys/fs/cgroup/memory.stat", "anon 1000\nactive_file " + std::to_string(3 * kGiB) +
                                            "\ninactive_file " + std::to_string(400 * kMiB) + "\n"}},
         4 * kGiB - 500 * kMiB,
         MemoryBound::ControlGroup},
        {"a group below the group a container's mount shows",
         {{"proc/meminfo", meminfo(23000000)},
          {"proc/self/cgroup", "4:memory:/docker/abc/job\n"},
          {"proc/self/mountinfo",
           "40 31 0:32 /docker/abc /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", std::to_string(kGiB) + "\n"},
          {"sys/fs/cgroup/memory/memory.usage_in_bytes", std::to_string(100 * kMiB) + "\n"},
          {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", std::to_string(500 * kMiB) + "\n"},
          {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", std::to_string(50 * kMiB) + "\n"}},
         450 * kMiB,
         MemoryBound::ControlGroup},
        {"a mount of another part of the hierarchy is no group of the process's",
         {{"proc/meminfo", meminfo(23000000)},
          {"proc/self/cgroup", "0::/b\n"},
          {"proc/self/mountinfo", "24 20 0:22 /a /mnt/a rw - cgroup2 cgroup2 rw\n" + kV2Mounts},
          {"mnt/a/memory.max", "1000\n"},
          {"mnt/a/memory.current", "0\n"},
          {"sys/fs/cgroup/b/memory.max", std::to_string(2 * kGiB) + "\n"},
          {"sys/fs/cgroup/b/memory.current", std::to_string(kGiB) + "\n"}},
         kGiB,
         MemoryBound::ControlGroup},
        {"a group outside the process's namespace is not read",
         {{"proc/meminfo", meminfo(23000000)},
          {"proc/self/cgroup", "0::/../other\n"},
          {"proc/self/mountinfo", kV2Mounts},
          {"sys/fs/cgroup/memory.max", "1000\n"},
          {"sys/fs/cgroup/memory.current", "0\n"}},
         23000000 * kKiB},
        {"the address-space limit less the address space in use",
         {{"proc/meminfo", meminfo(23000000)},
          {"proc/self/limits", "Limit                     Soft Limit           Hard Limit           Units\n" +
                                   limitsRow("Max data size", "unlimited") +
                                   limitsRow("Max address space", std::to_string(2 * kGiB))},
          {"proc/self/status",
           "Name:\tlumora-render\nVmPeak:\t  600000 kB\nVmSize:\t  524288 kB\n"
           "VmData:\t  100000 kB\n"}},
         2 * kGiB - 512 * kMiB,
         MemoryBound::AddressSpace},
        {"the data-size limit less the data in use",
         {{"proc/meminfo", meminfo(23000000)},
          {"proc/self/limits",
           limitsRow("Max data size", std::to_string(kGiB)) + limitsRow("Max address space", "unlimited")},
          {"proc/self/status", "VmSize:\t 9000000 kB\nVmData:\t  262144 kB\n"}},
         kGiB - 256 * kMiB,
         MemoryBound::DataSize},
    };
    // Container mounts: the mount's root /docker/abc maps to the mount point itself, so 400-5 =
    // 395 MiB. A group below it, job, lives in a subfolder: 500-50 = 450 MiB beats the mount's 1
    // GiB - 100 MiB.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A mount of /a does not serve a process in /b, so only sys/fs/cgroup/b is read: 2 GiB - 1
        // GiB. A group path climbing out with ".." is not read, and the machine's figure stands.
        FakeSystem system(c.files);
        // Limit cases: an address-space limit of 2 GiB less a VmSize of 524288 kB (512 MiB) leaves
        // 1.5 GiB. A data-size limit of 1 GiB less a VmData of 262144 kB (256 MiB) leaves 768 MiB,
        // and the large VmSize is ignored because address space is unlimited.
        std::optional<MemoryRoom> room = readMemoryRoom(system.root());
        // Only the case with no files at all yields no reading.
        ASSERT_EQ(room.has_value(), c.bytes.has_value());
        if (!room) continue;
        EXPECT_EQ(room->bytes, *c.bytes);
        EXPECT_EQ(room->bound, c.bound);
    }
}

// The address space left under the process's own limit, whatever the
// machine has: nothing where there is no limit.
TEST(MemoryRoom, AddressSpaceLeftUnderTheLimit) {
    const std::string status = "VmSize:\t  524288 kB\n";
    FakeSystem limited({{"proc/self/limits", limitsRow("Max address space", std::to_string(2 * kGiB))},
                        {"proc/self/status", status}});
    // 524288 kB is 512 MiB, so a 2 GiB limit leaves 1.5 GiB. No meminfo is laid out, because this
    // reading uses only limits and status.
    EXPECT_EQ(addressSpaceLeft(limited.root()), 2 * kGiB - 512 * kMiB);
    FakeSystem unlimited(
        {{"proc/self/limits", limitsRow("Max address space", "unlimited")}, {"proc/self/status", status}});
    EXPECT_EQ(addressSpaceLeft(unlimited.root()), std::nullopt);
}

// What a render may take: the reading less the reserve, nothing below it.
TEST(MemoryRoom, SpareMemoryIsTheReadingLessTheReserve) {
    // The second value puts available memory just under the reserve, so the subtraction would go
    // below zero and is clamped to 0. The first value leaves available memory less the reserve.
    for (std::uint64_t availableKb : {std::uint64_t{8000000}, kMemoryReserve / kKiB - 1}) {
        FakeSystem system({{"proc/meminfo", meminfo(availableKb)}});
        std::optional<MemoryRoom> const spare = spareMemory(system.root());
        ASSERT_TRUE(spare.has_value());
        std::uint64_t const available = availableKb * kKiB;
        EXPECT_EQ(spare->bytes, available > kMemoryReserve ? available - kMemoryReserve : 0);
    }
}

// The budget between readings: a reading is kept for a while and what is
// taken since is counted off it; memory granted but not yet filled is
// counted off a new reading too, until it settles.
TEST(MemoryBudgetTest, CountsWhatWasTakenSinceTheReading) {
    std::uint64_t system = 100 * kMiB;
    int readings = 0;
    MemoryBudget::Clock::time_point now{};
    // The reader counts how often it is called and returns whatever system holds at that moment.
    // The clock only moves when the test advances now.
    MemoryBudget budget(
        [&] {
            ++readings;
            return std::optional<MemoryRoom>(MemoryRoom{system, MemoryBound::ControlGroup});
        },
        [&] { return now; });
    // The first take makes the only reading so far, 100 MiB, and grants 60 MiB, which is then
    // counted off that reading.
    EXPECT_TRUE(budget.take(60 * kMiB, 0, false).granted);
    EXPECT_EQ(readings, 1);
    // The system does not see the 60 MiB yet: the count does.
    MemoryBudget::Answer a = budget.take(60 * kMiB, 0, false);
    EXPECT_FALSE(a.granted);
    ASSERT_TRUE(a.room.has_value());
    EXPECT_EQ(a.room->bytes, 40 * kMiB);
    EXPECT_EQ(a.room->bound, MemoryBound::ControlGroup);
    EXPECT_EQ(readings, 1);
    // A fresh reading before the 60 MiB are filled still counts them off.
    EXPECT_FALSE(budget.take(60 * kMiB, 0, true).granted);
    EXPECT_EQ(readings, 2);
    // Filled: the system sees them, and later readings no longer count them.
    system -= 60 * kMiB;
    budget.settle(60 * kMiB);
    // The third reading sees 40 MiB. settle(60 MiB) has dropped the pending count, so the room is
    // 40 MiB, not 40 - 60.
    EXPECT_EQ(budget.fits(40 * kMiB, 0, true).room->bytes, 40 * kMiB);
    // Given back to the system: seen once the reading is old.
    system += 60 * kMiB;
    // The kept reading still says 40 MiB, so the 60 MiB given back is not seen yet.
    EXPECT_FALSE(budget.fits(60 * kMiB, 0, false).granted);
    now += MemoryBudget::kReadingLifetime + std::chrono::milliseconds(1);
    // Past kReadingLifetime the reading expires and the fourth reading sees 100 MiB. fits only
    // checks and takes nothing, which is why the next checks do not count this 60 MiB.
    EXPECT_TRUE(budget.fits(60 * kMiB, 0, false).granted);
    EXPECT_EQ(readings, 4);
    // A figure in place of the system: less what the host holds and what is in flight.
    budget.setFigure(50 * kMiB);
    // A set figure replaces readings, so the reader is no longer called. 50 MiB less the 20 MiB
    // held leaves 30 MiB, enough for 10 MiB, which is now in flight.
    EXPECT_TRUE(budget.take(10 * kMiB, 20 * kMiB, false).granted);
    // 50 MiB less 20 MiB held less 10 MiB in flight leaves 20 MiB.
    EXPECT_EQ(budget.fits(0, 20 * kMiB, false).room->bytes, 20 * kMiB);
    EXPECT_EQ(readings, 4);
}

std::uint64_t worldBytes(A_long w, A_long h, std::size_t pixel) {
    // Two extra pixels per row, each row padded up to 16 bytes, times the height. For 256x256 at
    // 16 bytes a pixel: 258*16 = 4128 bytes a row, times 256 = 1056768 bytes. The peak checks
    // below show the host uses the same figure.
    return ((static_cast<std::uint64_t>(w) + 2) * pixel + 15) / 16 * 16 * static_cast<std::uint64_t>(h);
}

// A world the process cannot back is answered PF_Err_OUT_OF_MEMORY with
// nothing taken, whether a module asks through the world suite or the
// host's own code makes it; the refusal says what and how much there was.
TEST(MemoryRefusals, AWorldThatCannotFitIsRefusedWithNothingTaken) {
    Host host;
    host.setMemoryFigure(8 * kMiB);
    World small(host, 256, 256, PF_PixelFormat_ARGB128);  // 1 MiB and a bit
    std::uint64_t const held = worldBytes(256, 256, 16);

    auto* ws =
        static_cast<const PF_WorldSuite2*>(host.probes().findSuite(kPFWorldSuite, kPFWorldSuiteVersion2));
    PF_EffectWorld w{};
    // A 1024x1024 world at 16 bytes a pixel needs 16416*1024 = 16809984 bytes, far past the 8 MiB
    // figure. It is refused with no data set and no world counted.
    EXPECT_EQ(ws->PF_NewWorld(nullptr, 1024, 1024, true, PF_PixelFormat_ARGB128, &w), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(w.data, nullptr);
    EXPECT_EQ(host.probes().liveWorlds(), 1);
    EXPECT_EQ(host.probes().peakWorldBytes(), held);

    try {
        // At 8 bytes a pixel: 3002*8 = 24016 bytes a row, times 2000 = 48032000 bytes. The refusal
        // reports room of 8 MiB - 1056768 = 7331840 bytes and names 16 bits, the channel depth of
        // ARGB64.
        World big(host, 3000, 2000, PF_PixelFormat_ARGB64);
        ADD_FAILURE() << "a world past the figure was made";
    } catch (const OutOfMemoryError& e) {
        const MemoryRefusal& r = e.refusal();
        EXPECT_EQ(r.kind, MemoryRefusal::Kind::World);
        EXPECT_EQ(r.width, 3000);
        EXPECT_EQ(r.height, 2000);
        EXPECT_EQ(r.format, PF_PixelFormat_ARGB64);
        EXPECT_GE(r.bytes, worldBytes(3000, 2000, 8));
        EXPECT_EQ(r.room.bound, MemoryBound::Figure);
        EXPECT_EQ(r.room.bytes, 8 * kMiB - held);
        EXPECT_EQ(r.worldBytes, held);
        EXPECT_NE(std::string(e.what()).find("3000x2000 world at 16 bits"), std::string::npos) << e.what();
    }
    EXPECT_EQ(host.probes().liveWorlds(), 1);
    EXPECT_EQ(host.probes().peakWorldBytes(), held);

    // What fits is still made, up to the figure.
    PF_EffectWorld fits{};
    // 16416*300 = 4924800 bytes fits in the 7331840 bytes left.
    EXPECT_EQ(ws->PF_NewWorld(nullptr, 1024, 300, false, PF_PixelFormat_ARGB128, &fits), PF_Err_NONE);
    EXPECT_EQ(ws->PF_DisposeWorld(nullptr, &fits), PF_Err_NONE);
}

// The blocks kept of disposed worlds are given back when they stand in the
// way of a new world.
TEST(MemoryRefusals, KeptBlocksAreGivenBackBeforeAWorldIsRefused) {
    Host host;
    { World first(host, 1000, 1000, PF_PixelFormat_ARGB32); }  // about 4 MB, kept
    EXPECT_GT(host.probes().cachedWorldBytes(), 0u);
    host.setMemoryFigure(6 * kMiB);
    // 1202*4 = 4808 bytes a row, padded to 4816, times 1200 = 5779200 bytes. Beside the kept
    // 4016000 that exceeds 6 MiB (6291456 bytes), so the kept block is given back first and the
    // world is made.
    World larger(host, 1200, 1200, PF_PixelFormat_ARGB32);  // does not fit beside the kept block
    EXPECT_EQ(host.probes().cachedWorldBytes(), 0u);
    // A second 5779200-byte world beside the live one exceeds the figure, and nothing is left to
    // give back.
    EXPECT_THROW(World(host, 1200, 1200, PF_PixelFormat_ARGB32), OutOfMemoryError);
}

// The copy the host reads an overlapping source from, and handle blocks, are
// asked for too.
TEST(MemoryRefusals, CopiesAndHandleBlocksThatCannotFitAreRefused) {
    Host host;
    World world(host, 1024, 1024, PF_PixelFormat_ARGB32);
    PF_EffectWorld view;
    // The view begins one row into the world, so copying rows 0..1023 of the world into it reads
    // and writes overlapping pixels, and the host must first copy the source.
    ASSERT_EQ(host.probes().newView(*world.get(), {0, 1, 1024, 1024}, &view), PF_Err_NONE);
    // The world already holds 4112*1024 = 4210688 bytes, so the figure leaves 1 MiB of room, too
    // little for a copy of 1023 rows of 4096 bytes.
    host.setMemoryFigure(worldBytes(1024, 1024, 4) + kMiB);
    PF_Rect const src{0, 0, 1024, 1023};
    PF_CompositeMode mode{PF_Xfer_COPY, 0, 255, 0, 32768};
    EXPECT_EQ(host.probes().utilCallbacks()->transfer_rect(nullptr, PF_Quality_HI, PF_MF_Alpha_STRAIGHT,
                                                           PF_Field_FRAME, &src, world.get(), &mode, nullptr,
                                                           0, 0, &view),
              PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(host.probes().disposeView(&view), PF_Err_NONE);

    // 2 MiB is past the 1 MiB of room. 1000 bytes fits.
    EXPECT_EQ(host.probes().newHandle(2 * kMiB), nullptr);
    PF_Handle h = host.probes().newHandle(1000);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(host.probes().utilCallbacks()->host_resize_handle(2 * kMiB, &h), PF_Err_OUT_OF_MEMORY);
    // A refused resize leaves the handle at its old size.
    EXPECT_EQ(host.probes().handleSize(h), 1000u);
    host.probes().disposeHandle(h);
}

}  // namespace
