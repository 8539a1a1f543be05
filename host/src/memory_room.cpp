// What memory the process can still take, read from the kernel's files: the
// machine's available memory, the limits of the control groups the process
// is in (v2 and v1) and the process's own limits.
#include "lumora_host/memory.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace lumora::host {

namespace {

constexpr std::uint64_t kKiB = 1024;

// The first number of a file ("max", a missing or unreadable file: nothing).
std::optional<std::uint64_t> numberIn(const fs::path& file) {
    std::ifstream f(file);
    std::uint64_t v = 0;
    if (f >> v) return v;
    return std::nullopt;
}

// The value of `key` in a file of "key value" lines (memory.stat), or of
// "Key: value [kB]" lines (meminfo, status), in bytes.
std::optional<std::uint64_t> keyedValue(const fs::path& file, const std::string& key) {
    std::ifstream f(file);
    for (std::string line; std::getline(f, line);) {
        std::istringstream fields(line);
        std::string name;
        std::uint64_t v = 0;
        if (!(fields >> name >> v)) continue;
        if (!name.empty() && name.back() == ':') name.pop_back();
        if (name != key) continue;
        std::string unit;
        fields >> unit;
        if (unit == "kB") {
            if (v > std::numeric_limits<std::uint64_t>::max() / kKiB) return std::nullopt;
            v *= kKiB;
        }
        return v;
    }
    return std::nullopt;
}

std::uint64_t less(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// The kernel's estimate of what it can give without swapping.
std::optional<std::uint64_t> machineAvailable(const fs::path& root) {
    const fs::path meminfo = root / "proc/meminfo";
    if (auto available = keyedValue(meminfo, "MemAvailable")) return available;
    auto free = keyedValue(meminfo, "MemFree");
    if (!free) return std::nullopt;
    return *free + keyedValue(meminfo, "Buffers").value_or(0) + keyedValue(meminfo, "Cached").value_or(0);
}

// mountinfo writes a space, tab, newline and backslash in a path as \ooo.
std::string unescapeMountPath(const std::string& s) {
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && octal(s[i + 1]) && octal(s[i + 2]) && octal(s[i + 3])) {
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A control-group mount: the group it shows at its mount point, and where.
struct GroupMount {
    std::string root;  // the group at the mount point, as proc/self/cgroup names groups
    fs::path point;    // the mount point
};

// The v2 mounts and the v1 memory controller's mounts, as mountinfo lists
// them: "id parent dev root point options [optional...] - type source
// superoptions".
struct GroupMounts {
    std::vector<GroupMount> v2;
    std::vector<GroupMount> v1;
};

GroupMounts findGroupMounts(const fs::path& root) {
    GroupMounts mounts;
    std::ifstream f(root / "proc/self/mountinfo");
    for (std::string line; std::getline(f, line);) {
        std::istringstream fields(line);
        std::vector<std::string> before;
        std::string field;
        while (fields >> field && field != "-") before.push_back(field);
        std::string type, source, options;
        if (before.size() < 5 || !(fields >> type >> source >> options)) continue;
        GroupMount m{unescapeMountPath(before[3]), unescapeMountPath(before[4])};
        if (type == "cgroup2") {
            mounts.v2.push_back(m);
        } else if (type == "cgroup") {
            std::istringstream opts(options);
            for (std::string o; std::getline(opts, o, ',');) {
                if (o == "memory") mounts.v1.push_back(m);
            }
        }
    }
    return mounts;
}

// Where a group's files are, inside `root`: its folder and the mount point
// above it.
struct GroupPlace {
    fs::path folder;
    fs::path point;
};

// The place of `group` under the mount that shows it with the most of the
// hierarchy above it. Nothing where no mount shows it: a mount of another
// part of the hierarchy, or a group outside the process's namespace ("/..").
std::optional<GroupPlace> groupPlace(const fs::path& root, const std::vector<GroupMount>& mounts,
                                     const std::string& group) {
    const GroupMount* best = nullptr;
    std::string rest;
    for (const GroupMount& m : mounts) {
        std::optional<std::string> below;
        if (m.root == "/") {
            below = group;
        } else if (group == m.root) {
            below = "";
        } else if (group.rfind(m.root + "/", 0) == 0) {
            below = group.substr(m.root.size());
        }
        if (below && (best == nullptr || m.root.size() > best->root.size())) {
            best = &m;
            rest = *below;
        }
    }
    if (best == nullptr) return std::nullopt;
    const fs::path relative = fs::path(rest).relative_path().lexically_normal();
    if (!relative.empty() && *relative.begin() == "..") return std::nullopt;
    const fs::path point = root / best->point.relative_path();
    return GroupPlace{relative.empty() ? point : point / relative, point};
}

struct GroupFiles {
    const char* limit;
    const char* usage;
    const char* activeFile;  // keys in memory.stat: the group's file cache
    const char* inactiveFile;
};
constexpr GroupFiles kV2Files{"memory.max", "memory.current", "active_file", "inactive_file"};
constexpr GroupFiles kV1Files{"memory.limit_in_bytes", "memory.usage_in_bytes", "total_active_file",
                              "total_inactive_file"};

// The file cache a group's memory.stat counts: pages of files, which the
// kernel writes back and drops before it ends a process of the group.
std::uint64_t fileCache(const fs::path& stat, const GroupFiles& files) {
    std::uint64_t sum = 0;
    std::ifstream f(stat);
    for (std::string line; std::getline(f, line);) {
        std::istringstream fields(line);
        std::string name;
        std::uint64_t v = 0;
        if ((fields >> name >> v) && (name == files.activeFile || name == files.inactiveFile)) sum += v;
    }
    return sum;
}

// A limit this high is the kernel's "no limit" (v1 writes the largest page
// count in bytes).
constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 62;

// Lowers `room` to what the group at `place` and the groups above it, up to
// the mount point, leave below their limits. The files are read only as far
// as they can lower it: the usage below a limit, the file cache (which only
// adds room) where the group would otherwise be the tightest.
void lowerToGroups(const GroupPlace& place, const GroupFiles& files, std::optional<MemoryRoom>& room) {
    const fs::path& point = place.point;
    for (fs::path dir = place.folder; dir.native().size() >= point.native().size(); dir = dir.parent_path()) {
        std::optional<std::uint64_t> const limit = numberIn(dir / files.limit);
        std::optional<std::uint64_t> const usage =
            limit && *limit < kNoLimit ? numberIn(dir / files.usage) : std::nullopt;
        if (usage && (!room || less(*limit, *usage) < room->bytes)) {
            std::uint64_t const left = less(*limit, less(*usage, fileCache(dir / "memory.stat", files)));
            if (!room || left < room->bytes) room = MemoryRoom{left, MemoryBound::ControlGroup};
        }
        if (dir == point || dir == dir.parent_path()) break;
    }
}

// Lowers `room` to what every memory control group the process is in leaves.
void lowerToControlGroups(const fs::path& root, std::optional<MemoryRoom>& room) {
    GroupMounts const mounts = findGroupMounts(root);
    std::ifstream f(root / "proc/self/cgroup");
    for (std::string line; std::getline(f, line);) {
        // "hierarchy:controllers:path"; v2 is hierarchy 0 with no controllers.
        std::size_t const a = line.find(':');
        std::size_t const b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) continue;
        const std::string controllers = line.substr(a + 1, b - a - 1);
        const std::string group = line.substr(b + 1);
        bool memory = false;
        if (line.compare(0, a, "0") == 0 && controllers.empty()) {
            if (auto place = groupPlace(root, mounts.v2, group)) lowerToGroups(*place, kV2Files, room);
            continue;
        }
        std::istringstream list(controllers);
        for (std::string c; std::getline(list, c, ',');) memory = memory || c == "memory";
        if (!memory) continue;
        if (auto place = groupPlace(root, mounts.v1, group)) lowerToGroups(*place, kV1Files, room);
    }
}

// The soft limit of a proc/self/limits row ("Max address space  unlimited
// unlimited  bytes"); nothing when unlimited or unread.
std::optional<std::uint64_t> softLimit(const fs::path& file, const std::string& name) {
    std::ifstream f(file);
    for (std::string line; std::getline(f, line);) {
        if (line.rfind(name, 0) != 0) continue;
        std::istringstream fields(line.substr(name.size()));
        std::string soft;
        if (!(fields >> soft) || soft == "unlimited") return std::nullopt;
        std::istringstream number(soft);
        std::uint64_t v = 0;
        if (number >> v) return v;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> addressSpaceLeft(const std::string& rootFolder) {
    const fs::path root(rootFolder);
    auto as = softLimit(root / "proc/self/limits", "Max address space");
    if (!as) return std::nullopt;
    auto size = keyedValue(root / "proc/self/status", "VmSize");
    if (!size) return std::nullopt;
    return less(*as, *size);
}

std::optional<MemoryRoom> readMemoryRoom(const std::string& rootFolder) {
    const fs::path root(rootFolder);
    std::optional<MemoryRoom> room;
    auto consider = [&](std::optional<std::uint64_t> bytes, MemoryBound bound) {
        if (bytes && (!room || *bytes < room->bytes)) room = MemoryRoom{*bytes, bound};
    };
    consider(machineAvailable(root), MemoryBound::Machine);
    lowerToControlGroups(root, room);
    const fs::path limits = root / "proc/self/limits";
    const fs::path status = root / "proc/self/status";
    if (auto as = softLimit(limits, "Max address space")) {
        if (auto size = keyedValue(status, "VmSize")) consider(less(*as, *size), MemoryBound::AddressSpace);
    }
    if (auto data = softLimit(limits, "Max data size")) {
        if (auto size = keyedValue(status, "VmData")) consider(less(*data, *size), MemoryBound::DataSize);
    }
    return room;
}

std::optional<MemoryRoom> spareMemory(const std::string& root) {
    std::optional<MemoryRoom> room = readMemoryRoom(root);
    if (room) room->bytes = less(room->bytes, kMemoryReserve);
    return room;
}

const char* memoryBoundText(MemoryBound bound) {
    switch (bound) {
        case MemoryBound::Machine: return "the machine's available memory";
        case MemoryBound::ControlGroup: return "the memory limit of the process's control group";
        case MemoryBound::AddressSpace: return "the process's address-space limit";
        case MemoryBound::DataSize: return "the process's data-size limit";
        case MemoryBound::Figure: return "the memory figure the host was given";
    }
    return "";
}

std::string memoryText(std::uint64_t bytes) {
    constexpr double kGB = 1e9;
    constexpr double kMB = 1e6;
    // What would show as 0.0 MB is told in bytes.
    constexpr std::uint64_t kFewBytes = 50000;
    if (bytes < kFewBytes) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    double const b = static_cast<double>(bytes);
    char buf[32];
    std::snprintf(buf, sizeof buf, b >= kGB ? "%.1f GB" : "%.1f MB", b >= kGB ? b / kGB : b / kMB);
    return buf;
}

}  // namespace lumora::host
