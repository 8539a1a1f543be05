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

// The v2 mount and the v1 memory controller's mount, as mountinfo lists them:
// "id parent dev root point options [optional...] - type source superoptions".
void findGroupMounts(const fs::path& root, std::optional<GroupMount>& v2, std::optional<GroupMount>& v1) {
    std::ifstream f(root / "proc/self/mountinfo");
    for (std::string line; std::getline(f, line);) {
        std::istringstream fields(line);
        std::vector<std::string> before;
        std::string field;
        while (fields >> field && field != "-") before.push_back(field);
        std::string type, source, options;
        if (before.size() < 5 || !(fields >> type >> source >> options)) continue;
        GroupMount m{unescapeMountPath(before[3]), unescapeMountPath(before[4])};
        if (type == "cgroup2" && !v2) {
            v2 = m;
        } else if (type == "cgroup" && !v1) {
            std::istringstream opts(options);
            for (std::string o; std::getline(opts, o, ',');) {
                if (o == "memory") v1 = m;
            }
        }
    }
}

// The folder of `group` under its mount, inside `root`. A group outside the
// mount's own (a namespace that shows more than the mount) is taken as the
// mount point's.
fs::path groupFolder(const fs::path& root, const GroupMount& m, const std::string& group) {
    const fs::path point = root / fs::path(m.point).relative_path();
    std::string rest;
    if (m.root == "/") {
        rest = group;
    } else if (group == m.root) {
        rest = "";
    } else if (group.rfind(m.root + "/", 0) == 0) {
        rest = group.substr(m.root.size());
    }
    const fs::path relative = fs::path(rest).relative_path().lexically_normal();
    if (relative.empty() || *relative.begin() == "..") return point;
    return point / relative;
}

struct GroupFiles {
    const char* limit;
    const char* usage;
    const char* inactiveFile;  // key in memory.stat
};
constexpr GroupFiles kV2Files{"memory.max", "memory.current", "inactive_file"};
constexpr GroupFiles kV1Files{"memory.limit_in_bytes", "memory.usage_in_bytes", "total_inactive_file"};

// A limit this high is the kernel's "no limit" (v1 writes the largest page
// count in bytes).
constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 62;

// Lowers `room` to what `folder` and the groups above it, up to the mount
// point, leave below their limits. The files are read only as far as they can
// lower it: the usage below a limit, the inactive file cache (which only adds
// room) where the group would otherwise be the tightest.
void lowerToGroups(const fs::path& folder, const fs::path& point, const GroupFiles& files,
                   std::optional<MemoryRoom>& room) {
    for (fs::path dir = folder; dir.native().size() >= point.native().size(); dir = dir.parent_path()) {
        std::optional<std::uint64_t> const limit = numberIn(dir / files.limit);
        std::optional<std::uint64_t> const usage =
            limit && *limit < kNoLimit ? numberIn(dir / files.usage) : std::nullopt;
        if (usage && (!room || less(*limit, *usage) < room->bytes)) {
            std::uint64_t const inactive = keyedValue(dir / "memory.stat", files.inactiveFile).value_or(0);
            std::uint64_t const left = less(*limit, less(*usage, inactive));
            if (!room || left < room->bytes) room = MemoryRoom{left, MemoryBound::ControlGroup};
        }
        if (dir == point || dir == dir.parent_path()) break;
    }
}

// Lowers `room` to what every memory control group the process is in leaves.
void lowerToControlGroups(const fs::path& root, std::optional<MemoryRoom>& room) {
    std::optional<GroupMount> v2, v1;
    findGroupMounts(root, v2, v1);
    auto lower = [&](const GroupMount& m, const std::string& group, const GroupFiles& files) {
        lowerToGroups(groupFolder(root, m, group), root / m.point.relative_path(), files, room);
    };
    std::ifstream f(root / "proc/self/cgroup");
    for (std::string line; std::getline(f, line);) {
        // "hierarchy:controllers:path"; v2 is hierarchy 0 with no controllers.
        std::size_t const a = line.find(':');
        std::size_t const b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) continue;
        const std::string controllers = line.substr(a + 1, b - a - 1);
        const std::string group = line.substr(b + 1);
        if (line.compare(0, a, "0") == 0 && controllers.empty()) {
            if (v2) lower(*v2, group, kV2Files);
            continue;
        }
        std::istringstream list(controllers);
        for (std::string c; std::getline(list, c, ',');) {
            if (c == "memory" && v1) lower(*v1, group, kV1Files);
        }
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

std::optional<MemoryRoom> spareMemory() {
    std::optional<MemoryRoom> room = readMemoryRoom("/");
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
    double const b = static_cast<double>(bytes);
    char buf[32];
    std::snprintf(buf, sizeof buf, b >= kGB ? "%.1f GB" : "%.1f MB", b >= kGB ? b / kGB : b / kMB);
    return buf;
}

}  // namespace lumora::host
