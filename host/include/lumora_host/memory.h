// What memory the process can still take, and the worlds the host refuses
// for want of it. Linux does not fail an allocation it cannot back: it hands
// out address space and ends the process when the pages are touched. So the
// host asks the system before it takes memory for a world, and a driver asks
// before a render starts.
#pragma once

#include "lumora_host/host.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lumora::host {

// What set the memory a process can still take.
enum class MemoryBound {
    Machine,       // the kernel's estimate of the memory it can give without swapping
    ControlGroup,  // a memory limit of the control group the process is in, or of one above it
    AddressSpace,  // the process's address-space limit (RLIMIT_AS)
    DataSize,      // the process's data-size limit (RLIMIT_DATA)
    Figure,        // a figure the driver gave in place of the system's
};

// Words for a bound, to end a sentence: "the machine's available memory", ...
const char* memoryBoundText(MemoryBound bound);

struct MemoryRoom {
    std::uint64_t bytes = 0;  // what can still be taken
    MemoryBound bound = MemoryBound::Machine;
};

// The memory this process can still take, as the system laid out under
// `root` says (the machine's own at "/"; a test lays out the same files in a
// folder): the least of
// - MemAvailable in proc/meminfo (MemFree + Buffers + Cached where the kernel
//   is too old to give it);
// - for each memory control group the process is in (proc/self/cgroup, found
//   through proc/self/mountinfo, cgroup v2 and v1 alike) and each group above
//   it within the mount, its limit less its usage: memory.max less
//   memory.current (v2), memory.limit_in_bytes less memory.usage_in_bytes
//   (v1), the usage without the group's file cache (memory.stat's
//   active_file and inactive_file, v1 total_...), which the kernel writes
//   back and drops before it ends anything;
// - the address-space and data-size limits of proc/self/limits less VmSize
//   and VmData of proc/self/status.
// Nothing when none of them can be read.
std::optional<MemoryRoom> readMemoryRoom(const std::string& root);

// The address space this process can still take under its soft limit
// (proc/self/limits' address-space row less VmSize), under `root` as above;
// nothing where it has no such limit.
std::optional<std::uint64_t> addressSpaceLeft(const std::string& root = "/");

// Memory the system's readings leave aside for what a render takes beside its
// worlds (rows of files being read and written, the image library's buffers,
// worker stacks), and for the slack of the kernel's estimate.
inline constexpr std::uint64_t kMemoryReserve = std::uint64_t{16} << 20;

// What a render may still take here: the reading of `root` (this machine's
// by default) less kMemoryReserve; nothing when the system does not say.
std::optional<MemoryRoom> spareMemory(const std::string& root = "/");

// A piece of memory the host would not take: a world's pixels, a copy of a
// world's pixels it reads from, or a handle block.
struct MemoryRefusal {
    enum class Kind { World, Copy, Block };
    Kind kind = Kind::World;
    A_long width = 0;  // of the world (or the copied area); 0 for a block
    A_long height = 0;
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    std::uint64_t bytes = 0;       // what it needed
    MemoryRoom room;               // what could still be taken, and what set that
    std::uint64_t worldBytes = 0;  // pixel bytes of the host's worlds alive then
};

// One line for a refusal: "not enough memory for a 4000x25126 world at 32
// bits (1.6 GB): 64.0 MB more could be taken (the machine's available
// memory)"; `boundWords` in place of the bound's own.
std::string describeRefusal(const MemoryRefusal& refusal, const char* boundWords = nullptr);
// "1.6 GB", "64.0 MB", "16 bytes".
std::string memoryText(std::uint64_t bytes);

// Raised where the host's own code makes a world that does not fit.
class OutOfMemoryError : public HostError {
public:
    explicit OutOfMemoryError(const MemoryRefusal& refusal)
        : HostError(describeRefusal(refusal)), refusal_(refusal) {}
    const MemoryRefusal& refusal() const { return refusal_; }

private:
    MemoryRefusal refusal_;
};

}  // namespace lumora::host
