#include "memory_check.h"

#include "cli_errors.h"
#include "controls.h"
#include "host_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace lumora::render {

using host::MemoryBound;
using host::MemoryRefusal;
using host::MemoryRoom;

namespace {

constexpr int kDepths[] = {8, 16, 32};

// What a run takes of the address space beside its worlds (measured with
// OpenImageIO 2.4 on Debian 12, VmSize): loading the image library and the
// libraries behind it maps 429 MB; each thread's stack, 8 MB; the second
// malloc arena (two serve every thread under a limit), 64 MB; the image
// library's first read of a file, about 64 MB; and a little more to render.
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kLibraryAddressSpace = 430 * kMiB;
constexpr double kThreadAddressSpace = 8 * kMiB;
constexpr double kArenaAddressSpace = 64 * kMiB;
constexpr double kFirstReadAddressSpace = 64 * kMiB;
constexpr double kRenderAddressSpace = 64 * kMiB;

// Bytes of a pixel at `depth` bits.
double pixelBytes(int depth) { return static_cast<double>(host::pixelSize(formatOfDepth(depth))); }

// Bytes of a world of w x h at `depth` bits, rows padded as the host pads them.
double worldBytes(double w, double h, int depth) {
    double const pixel = pixelBytes(depth);
    return std::ceil((w + 2) * pixel / 16) * 16 * h;
}

// What reading a file takes beside its world: the file as the image library
// may hold it while decoding it and, resized, the image as float RGBA before
// and after (16 bytes a pixel each).
double readNeeds(const ImageInfo& file, int downsample) {
    double need = static_cast<double>(file.decodedBytes);
    if (downsample != 1) {
        double const w = std::ceil(static_cast<double>(file.width) / downsample);
        double const h = std::ceil(static_cast<double>(file.height) / downsample);
        need += 16 * (static_cast<double>(file.width) * file.height + w * h);
    }
    return need;
}

// What a render needs at once, at most: a world per layer image at its own
// size, and the more of: a world of the (downsampled) layer at the render
// depth with the largest file as the image library may hold it while
// decoding it (with --downsample also the input as float RGBA and resized,
// 16 bytes a pixel each) and what the readers of the files open at once
// `held` already: the files are read one by one, each into its world; or
// three such worlds (the input, the output and one the effect may use) with
// the writing of the output: the render, and its file written.
double renderNeeds(const ImageInfo& in, const std::vector<ImageInfo>& layers, std::size_t decoded,
                   std::size_t held, int depth, int downsample, const OutputFile* output) {
    double const w = std::ceil(static_cast<double>(in.width) / downsample);
    double const h = std::ceil(static_cast<double>(in.height) / downsample);
    std::size_t const writing =
        output != nullptr ? output->writingBytes(static_cast<int>(w), static_cast<int>(h), depth) : 0;
    double const world = worldBytes(w, h, depth);
    double layerWorlds = 0;
    for (const ImageInfo& l : layers) layerWorlds += worldBytes(l.width, l.height, depth);
    double reading = static_cast<double>(decoded + held);
    if (downsample != 1) reading += readNeeds(in, downsample) - static_cast<double>(in.decodedBytes);
    return layerWorlds + std::max(world + reading, 3 * world + static_cast<double>(writing));
}

std::string bytesText(double bytes) { return host::memoryText(static_cast<std::uint64_t>(bytes)); }

// How the room reads at the end of "more than the 1.2 GB ...".
std::string roomText(const MemoryRoom& room) {
    std::string const bytes = bytesText(static_cast<double>(room.bytes));
    switch (room.bound) {
        case MemoryBound::ControlGroup:
            return bytes + " the memory limit of this process's control group leaves now";
        case MemoryBound::AddressSpace: return bytes + " this process's address-space limit leaves";
        case MemoryBound::DataSize: return bytes + " this process's data-size limit leaves";
        case MemoryBound::Figure: return bytes + " this machine can give now (as LUMORA_RENDER_MEMORY says)";
        case MemoryBound::Machine: break;
    }
    return bytes + " this machine can give now";
}

// What bounded the room, in words: the host was given the figure of
// LUMORA_RENDER_MEMORY.
const char* boundWords(const MemoryRoom& room) {
    return room.bound == MemoryBound::Figure ? "as LUMORA_RENDER_MEMORY says"
                                             : host::memoryBoundText(room.bound);
}

}  // namespace

std::optional<std::uint64_t> memoryFigure() {
    const char* hook = std::getenv("LUMORA_RENDER_MEMORY");
    double n = 0;
    if (hook == nullptr || !parseNumber(hook, n) || !(n >= 0)) return std::nullopt;
    constexpr double kMost = 1.8e19;  // below 2^64
    return static_cast<std::uint64_t>(std::min(n, kMost));
}

std::optional<MemoryRoom> renderRoom() {
    if (std::optional<std::uint64_t> figure = memoryFigure()) return MemoryRoom{*figure, MemoryBound::Figure};
    return host::spareMemory();
}

std::string refusalText(const MemoryRefusal& r) {
    std::string text = host::describeRefusal(r, boundWords(r.room));
    if (r.worldBytes > 0)
        text += ", with " + bytesText(static_cast<double>(r.worldBytes)) + " in worlds already";
    if (r.kind == MemoryRefusal::Kind::Block) return text;
    // The worlds so far and this one, at a lower depth, in what there was.
    double const pixel = static_cast<double>(host::pixelSize(r.format));
    double const worlds = static_cast<double>(r.worldBytes) + static_cast<double>(r.bytes);
    double const have = static_cast<double>(r.worldBytes) + static_cast<double>(r.room.bytes);
    for (auto lower = std::rbegin(kDepths); lower != std::rend(kDepths); ++lower) {
        if (pixelBytes(*lower) >= pixel) continue;
        double const need = worlds * pixelBytes(*lower) / pixel;
        if (need <= have) {
            text += "; --depth " + std::to_string(*lower) + " would need about " + bytesText(need) +
                    " for the worlds so far";
            break;
        }
    }
    return text;
}

void checkStartRoom(int hostThreads, int imageThreads, bool loaded) {
    std::optional<std::uint64_t> const left = host::addressSpaceLeft();
    if (!left) return;
    double const threads = static_cast<double>(hostThreads) + static_cast<double>(imageThreads);
    double const need = (loaded ? 0.0 : kLibraryAddressSpace) + kArenaAddressSpace + kFirstReadAddressSpace +
                        threads * kThreadAddressSpace + kRenderAddressSpace;
    if (static_cast<double>(*left) >= need) return;
    throw UsageError(
        std::string("not enough address space: this process's address-space limit (ulimit -v) "
                    "leaves ") +
        bytesText(static_cast<double>(*left)) + (loaded ? " once the image library is loaded" : "") +
        ", and " + (loaded ? "" : "loading the image library, ") + "starting " + std::to_string(hostThreads) +
        (hostThreads == 1 ? " worker thread" : " worker threads") + " and the image library's " +
        std::to_string(imageThreads) + ", and reading and writing a picture need about " + bytesText(need) +
        "; raise the limit by " + bytesText(need - static_cast<double>(*left)) + ", or give fewer --threads");
}

double checkMemory(const RenderOptions& o, const ImageInfo& in, const std::vector<ImageInfo>& layers,
                   std::size_t decoded, std::size_t held, int depth, const OutputFile* output,
                   const OutputFile* overlay) {
    double const need =
        o.output.empty() ? 0.0 : renderNeeds(in, layers, decoded, held, depth, o.downsample, output);
    std::optional<MemoryRoom> const reading = renderRoom();
    if (!reading) return need;
    double const room = static_cast<double>(reading->bytes);
    std::string const what =
        o.input + " (" + std::to_string(in.width) + "x" + std::to_string(in.height) + ")";
    std::string const lacking = ", more than the " + roomText(*reading);
    if (!o.overlay.empty()) {
        double const w = in.width;
        double const h = in.height;
        double const ww = std::ceil(w * o.zoom);
        double const wh = std::ceil(h * o.zoom);
        double const writing =
            overlay != nullptr
                ? static_cast<double>(overlay->writingBytes(static_cast<int>(ww), static_cast<int>(wh), 8))
                : 0;
        double const drawing =
            12 * w * h + 8 * ww * wh + std::max(static_cast<double>(in.decodedBytes), writing);
        if (drawing > room) {
            throw UsageError("not enough memory: drawing the handles over " + what + " at zoom " +
                             num(o.zoom) + " needs about " + bytesText(drawing) + " at once" + lacking);
        }
    }
    if (o.output.empty() || need <= room) return need;
    std::string msg =
        "not enough memory: rendering " + what + " at " + std::to_string(depth) + " bits needs about " +
        bytesText(need) +
        " at once (its worlds at that depth, with the decoding of its files or the writing of its output)" +
        lacking;
    for (auto lower = std::rbegin(kDepths); lower != std::rend(kDepths); ++lower) {
        double const less = renderNeeds(in, layers, decoded, held, *lower, o.downsample, output);
        if (*lower < depth && less <= room) {
            msg += "; --depth " + std::to_string(*lower) + " would need about " + bytesText(less);
            break;
        }
    }
    throw UsageError(msg);
}

namespace {

// Asks the host for `bytes` during the render; where it cannot give them
// (after giving back the blocks it keeps), ends the run with a RenderError
// that starts with `what` and tells the room there was.
template <class What>
void askHost(host::Host& host, std::uint64_t bytes, What what) {
    std::optional<MemoryRefusal> const refused = host.askMemory(bytes);
    if (!refused) return;
    throw RenderError(what() + ", " + bytesText(static_cast<double>(refused->room.bytes)) +
                      " more could be taken (" + boundWords(refused->room) + "); nothing written");
}

}  // namespace

void checkHeaderRead(const std::string& role, const std::string& path, std::size_t bytes, host::Host* host) {
    if (bytes == 0) return;
    auto const reading = [&] {
        return "not enough memory: the header of " + role + " " + path + " is read with the whole file, " +
               bytesText(static_cast<double>(bytes)) + " at once";
    };
    if (host != nullptr) return askHost(*host, bytes, reading);
    std::optional<MemoryRoom> const room = renderRoom();
    if (!room || bytes <= room->bytes) return;
    throw UsageError(reading() + ", more than the " + roomText(*room));
}

void checkRead(host::Host& host, const std::string& path, const ImageInfo& file, int downsample,
               std::size_t held) {
    auto const need =
        static_cast<std::uint64_t>(std::max(readNeeds(file, downsample) - static_cast<double>(held), 0.0));
    askHost(host, need, [&] {
        return "not enough memory to read " + path + " (" + std::to_string(file.width) + "x" +
               std::to_string(file.height) + "): it takes about " + bytesText(static_cast<double>(need)) +
               " beside its world";
    });
}

void checkWrite(host::Host& host, const std::string& path, int width, int height, std::size_t bytes) {
    askHost(host, bytes, [&] {
        return "not enough memory to write " + path + " (" + std::to_string(width) + "x" +
               std::to_string(height) + "): its format's writer takes about " +
               bytesText(static_cast<double>(bytes)) + " beside the render";
    });
}

}  // namespace lumora::render
