#include "memory_check.h"

#include "cli_errors.h"
#include "controls.h"
#include "host_text.h"

#include <sys/sysinfo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace lumora::render {

namespace {

// The memory the machine can give the program now, in bytes: the kernel's
// estimate of what can be given without swapping (MemAvailable), less where
// the program's control group, or one above it, leaves less room below its
// limit. Nothing when the machine does not say. Test hook:
// LUMORA_RENDER_MEMORY=N says N bytes.
std::optional<double> availableMemory() {
    if (const char* hook = std::getenv("LUMORA_RENDER_MEMORY"); hook != nullptr) {
        double n = 0;
        if (parseNumber(hook, n) && n >= 0) return n;
    }
    std::optional<double> room;
    std::ifstream meminfo("/proc/meminfo");
    for (std::string line; std::getline(meminfo, line);) {
        std::istringstream fields(line);
        std::string key;
        double kb = 0;
        if (fields >> key >> kb && key == "MemAvailable:") {
            room = kb * 1024;
            break;
        }
    }
    if (!room) {
        struct sysinfo si {};
        if (sysinfo(&si) == 0) {
            room = (static_cast<double>(si.freeram) + static_cast<double>(si.bufferram)) * si.mem_unit;
        }
    }
    auto number = [](const fs::path& file) -> std::optional<double> {
        std::ifstream f(file);
        double v = 0;
        if (f >> v) return v;
        return std::nullopt;  // "max", or no such file
    };
    std::ifstream groups("/proc/self/cgroup");
    for (std::string line; std::getline(groups, line);) {
        if (line.rfind("0::", 0) != 0) continue;
        const fs::path root = "/sys/fs/cgroup";
        const fs::path group = fs::path(line.substr(3)).relative_path();
        for (fs::path dir = group.empty() ? root : root / group;; dir = dir.parent_path()) {
            std::optional<double> const limit = number(dir / "memory.max");
            std::optional<double> const used = number(dir / "memory.current");
            if (limit && used) {
                double const left = std::max(0.0, *limit - *used);
                room = room ? std::min(*room, left) : left;
            }
            if (dir == root || !dir.has_relative_path()) break;
        }
    }
    return room;
}

// Bytes of a world of w x h at `depth` bits, rows padded as the host pads them.
double worldBytes(double w, double h, int depth) {
    double const pixel = depth == 8 ? 4 : depth == 16 ? 8 : 16;
    return std::ceil((w + 2) * pixel / 16) * 16 * h;
}

// What a render needs at once, at most: three worlds of the (downsampled)
// layer at the render depth (the input, the output and one the effect may
// use), a world per layer image at its own size, the largest file as the
// image library may hold it while decoding it, and with --downsample the
// input as float RGBA and resized (16 bytes a pixel each).
double renderNeeds(const ImageInfo& in, const std::vector<ImageInfo>& layers, std::size_t decoded, int depth,
                   int downsample) {
    double const w = std::ceil(static_cast<double>(in.width) / downsample);
    double const h = std::ceil(static_cast<double>(in.height) / downsample);
    double need = 3 * worldBytes(w, h, depth) + static_cast<double>(decoded);
    for (const ImageInfo& l : layers) need += worldBytes(l.width, l.height, depth);
    if (downsample != 1) need += 16 * (static_cast<double>(in.width) * in.height + w * h);
    return need;
}

std::string bytesText(double bytes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, bytes >= 1e9 ? "%.1f GB" : "%.1f MB",
                  bytes >= 1e9 ? bytes / 1e9 : bytes / 1e6);
    return buf;
}

}  // namespace

void checkMemory(const RenderOptions& o, const ImageInfo& in, const std::vector<ImageInfo>& layers,
                 std::size_t decoded, int depth) {
    std::optional<double> const room = availableMemory();
    if (!room) return;
    std::string const what =
        o.input + " (" + std::to_string(in.width) + "x" + std::to_string(in.height) + ")";
    std::string const lacking = ", more than the " + bytesText(*room) + " this machine can give now";
    if (!o.overlay.empty()) {
        double const w = in.width;
        double const h = in.height;
        double const need = 12 * w * h + 8 * std::ceil(w * o.zoom) * std::ceil(h * o.zoom) +
                            static_cast<double>(in.decodedBytes);
        if (need > *room) {
            throw UsageError("not enough memory: drawing the handles over " + what + " at zoom " +
                             num(o.zoom) + " needs about " + bytesText(need) + " at once" + lacking);
        }
    }
    if (o.output.empty()) return;
    double const need = renderNeeds(in, layers, decoded, depth, o.downsample);
    if (need <= *room) return;
    std::string msg = "not enough memory: rendering " + what + " at " + std::to_string(depth) +
                      " bits needs about " + bytesText(need) +
                      " at once (the worlds at that depth and the decoded file)" + lacking;
    for (int lower : {16, 8}) {
        double const less = renderNeeds(in, layers, decoded, lower, o.downsample);
        if (lower < depth && less <= *room) {
            msg += "; --depth " + std::to_string(lower) + " would need about " + bytesText(less);
            break;
        }
    }
    throw UsageError(msg);
}

}  // namespace lumora::render
