// lumora-render: the command-line host. Finds effect modules, lists them,
// shows what they say about themselves, and renders image files through them.
#include "controls.h"
#include "dialog_controls.h"
#include "image_io.h"
#include "sequence.h"
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "lumora_host/overlay.h"

#include <dlfcn.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace lumora::host;
using namespace lumora::render;

namespace {

const char* const kUsage =
    "usage: lumora-render [--module-dir DIR]... COMMAND [ARGS]\n"
    "       lumora-render [--module-dir DIR]... NAME -i IN -o OUT [RENDER OPTIONS]\n"
    "       lumora-render [--module-dir DIR]... NAME -i IN --overlay OUT [--window comp|layer] [--zoom Z]\n"
    "                     [RENDER OPTIONS]\n"
    "\n"
    "commands:\n"
    "  list          every module found: file, names, category, version, out flags\n"
    "  about NAME    the about text of effect NAME\n"
    "  params NAME [--set CONTROL=VALUE]...\n"
    "                every control of effect NAME on a 1920x1080 layer, and whether it is\n"
    "                shown and enabled once the effect's UI rules have run for the values given\n"
    "  NAME          render the image IN through effect NAME into OUT\n"
    "\n"
    "render options:\n"
    "  -i IN                   input image (PNG, TIFF, OpenEXR, JPEG, ... as OpenImageIO reads)\n"
    "  -o OUT                  output image; the format follows the extension\n"
    "  --set CONTROL=VALUE     set a control by exact name or index (repeatable):\n"
    "                          popup item text or number, checkbox on/off, numbers,\n"
    "                          angle in degrees, point x,y in layer pixels,\n"
    "                          colour #RRGGBB or r,g,b (0..255, or 0..1 with a decimal point),\n"
    "                          a control with a dialog (\"Custom Channel\") takes its text there\n"
    "  --key CONTROL=VALUE@SECONDS[,VALUE@SECONDS...]\n"
    "                          key a control that can animate (repeatable); linear between\n"
    "                          keys, popups and checkboxes hold, the ends hold outside them\n"
    "  --layer CONTROL=FILE    set a layer control to an image of its own size (repeatable)\n"
    "  --depth 8|16|32         render depth (default: the input file's)\n"
    "  --time SECONDS          render the frame at this time (default 0)\n"
    "  --frames FIRST-LAST     render frames FIRST..LAST; OUT then needs a run of # for the\n"
    "                          frame number (out.####.png); IN and --layer files may have one\n"
    "                          too, else one image serves every frame\n"
    "  --fps N                 frames per second (default 30; 23.976, 29.97, ... allowed)\n"
    "  --downsample N          render at 1/N resolution (default 1)\n"
    "  --threads N             worker threads of the host and the image library (1..1024)\n"
    "  --overlay OUT           write the effect's on-screen handles over IN as a window shows\n"
    "                          them (8 bits); no render unless -o is also given\n"
    "  --window comp|layer     the window of --overlay (default comp: the layer fills its\n"
    "                          composition)\n"
    "  --zoom Z                the window's zoom for --overlay (0.01..16, default 1)\n"
    "\n"
    "exit codes: 0 done, 1 module, host, render or write failure,\n"
    "            2 bad command line, effect name, value, input image or output path\n"
    "\n"
    "Modules (*.so) are searched in this order, the first of a name wins:\n"
    "  folders given with --module-dir, folders in LUMORA_MODULE_PATH (colon-separated),\n"
    "  the build's module folder (" LUMORA_BUILD_MODULE_DIR
    ")\n"
    "  and the installed module folder (" LUMORA_INSTALLED_MODULE_DIR ").\n";

// The zooms --zoom takes.
constexpr double kMinZoom = 0.01;
constexpr double kMaxZoom = 16;

struct Found {
    std::string name;  // file stem
    std::string path;
};

std::vector<std::string> searchDirs(const std::vector<std::string>& given) {
    std::vector<std::string> dirs = given;
    if (const char* env = std::getenv("LUMORA_MODULE_PATH")) {
        std::stringstream ss(env);
        std::string d;
        while (std::getline(ss, d, ':')) {
            if (!d.empty()) dirs.push_back(d);
        }
    }
    dirs.push_back(LUMORA_BUILD_MODULE_DIR);
    dirs.push_back(LUMORA_INSTALLED_MODULE_DIR);
    return dirs;
}

std::vector<Found> findModules(const std::vector<std::string>& dirs) {
    std::vector<Found> found;
    for (const std::string& d : dirs) {
        std::error_code ec;
        std::vector<fs::path> files;
        for (fs::directory_iterator it(d, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code ec2;
            if (it->path().extension() == ".so" && it->is_regular_file(ec2)) files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            std::string stem = f.stem().string();
            bool seen =
                std::any_of(found.begin(), found.end(), [&](const Found& x) { return x.name == stem; });
            if (!seen) found.push_back({stem, f.string()});
        }
    }
    return found;
}

std::string hex(uint32_t w) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", w);
    return buf;
}

std::string fixed(PF_Fixed f) {
    std::ostringstream os;
    os << fromFixed(f);
    return os.str();
}

std::string num(double v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

std::string color(PF_Pixel p) {
    return "(A " + std::to_string(p.alpha) + ", R " + std::to_string(p.red) + ", G " +
           std::to_string(p.green) + ", B " + std::to_string(p.blue) + ")";
}

std::string flagNames(long v, const std::vector<std::pair<long, const char*>>& names) {
    std::string s;
    for (auto& [bit, n] : names) {
        if (v & bit) {
            s += s.empty() ? "" : " | ";
            s += n;
            v &= ~bit;
        }
    }
    if (v != 0) s += (s.empty() ? "" : " | ") + hex(static_cast<uint32_t>(v));
    return s.empty() ? "NONE" : s;
}

// As the effect controls show a control: shown or hidden, enabled or
// greyed out.
std::string uiState(const ParamUI& ui) {
    return std::string(ui.hidden ? "hidden" : "shown") + ", " +
           ((ui.flags & PF_PUI_DISABLED) ? "disabled" : "enabled");
}

void printParam(int index, const PF_ParamDef& d, const ParamUI& ui) {
    std::cout << "[" << index << "] " << d.name << "  (" << kindName(d.param_type) << ", id " << d.uu.id
              << ")\n";
    const PF_ParamDefUnion& u = d.u;
    switch (d.param_type) {
        case PF_Param_SLIDER:
            std::cout << "    default: " << u.sd.dephault << "\n    valid range: " << u.sd.valid_min << ".."
                      << u.sd.valid_max << "\n    slider range: " << u.sd.slider_min << ".."
                      << u.sd.slider_max << "\n";
            break;
        case PF_Param_FLOAT_SLIDER:
            std::cout << "    default: " << num(u.fs_d.dephault)
                      << "\n    valid range: " << num(u.fs_d.valid_min) << ".." << num(u.fs_d.valid_max)
                      << "\n    slider range: " << num(u.fs_d.slider_min) << ".." << num(u.fs_d.slider_max)
                      << "\n    precision: " << u.fs_d.precision
                      << (u.fs_d.display_flags & PF_ValueDisplayFlag_PERCENT ? ", shown as percent" : "")
                      << (u.fs_d.display_flags & PF_ValueDisplayFlag_PIXEL ? ", shown as pixels" : "")
                      << "\n";
            break;
        case PF_Param_ANGLE:
            std::cout << "    default: " << fixed(u.ad.dephault) << " degrees\n";
            if (u.ad.valid_min < u.ad.valid_max) {
                std::cout << "    valid range: " << fixed(u.ad.valid_min) << ".." << fixed(u.ad.valid_max)
                          << "\n";
            }
            break;
        case PF_Param_CHECKBOX:
            std::cout << "    default: " << (u.bd.dephault ? "on" : "off") << "\n";
            if (u.bd.u.nameptr && u.bd.u.nameptr[0]) std::cout << "    label: " << u.bd.u.nameptr << "\n";
            break;
        case PF_Param_COLOR: std::cout << "    default: " << color(u.cd.dephault) << "\n"; break;
        case PF_Param_POINT:
            std::cout << "    default: (" << fixed(u.td.x_dephault) << "%, " << fixed(u.td.y_dephault)
                      << "%) of the layer size\n";
            break;
        case PF_Param_POPUP: {
            std::vector<std::string> items = popupItems(u.pd.u.namesptr);
            std::cout << "    default: " << u.pd.dephault;
            if (u.pd.dephault >= 1 && static_cast<std::size_t>(u.pd.dephault) <= items.size()) {
                std::cout << " (" << items[static_cast<std::size_t>(u.pd.dephault - 1)] << ")";
            }
            std::cout << "\n    choices: " << u.pd.num_choices << "\n";
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (isSeparator(items[i])) {
                    std::cout << "      " << (i + 1) << ". --------\n";
                } else {
                    std::cout << "      " << (i + 1) << ". " << items[i] << "\n";
                }
            }
            break;
        }
        case PF_Param_LAYER:
            std::cout << "    default: " << (u.ld.dephault == PF_LayerDefault_MYSELF ? "this layer" : "none")
                      << "\n";
            break;
        case PF_Param_ARBITRARY_DATA:
            std::cout << "    arbitrary id: " << u.arb_d.id
                      << ", default handle: " << (u.arb_d.dephault ? "set" : "none") << "\n";
            break;
        default: break;
    }
    std::cout << "    flags: "
              << flagNames(d.flags, {{PF_ParamFlag_CANNOT_TIME_VARY, "CANNOT_TIME_VARY"},
                                     {PF_ParamFlag_CANNOT_INTERP, "CANNOT_INTERP"},
                                     {PF_ParamFlag_COLLAPSE_TWIRLY, "COLLAPSE_TWIRLY"},
                                     {PF_ParamFlag_SUPERVISE, "SUPERVISE"}})
              << "\n    ui flags: "
              << flagNames(d.ui_flags, {{PF_PUI_TOPIC, "TOPIC"},
                                        {PF_PUI_CONTROL, "CONTROL"},
                                        {PF_PUI_STD_CONTROL_ONLY, "STD_CONTROL_ONLY"},
                                        {PF_PUI_NO_ECW_UI, "NO_ECW_UI"},
                                        {PF_PUI_ECW_SEPARATOR, "ECW_SEPARATOR"},
                                        {PF_PUI_DISABLED, "DISABLED"}})
              << "\n    state: " << uiState(ui) << "\n";
}

// What a control that draws itself shows.
void printShown(EffectInstance& inst, int index) {
    if (inst.definition(index).param_type != PF_Param_ARBITRARY_DATA) return;
    ShownText const shown = shownText(inst, index);
    if (!shown.drawn) return;
    std::cout << "    shows: \"" << shown.text << "\"" << (shown.dimmed ? " (dimmed: not usable)" : "")
              << "\n";
}

int cmdList(Host& host, const std::vector<Found>& found) {
    int loaded = 0;
    for (const Found& f : found) {
        try {
            auto m = Module::load(host, f.path);
            m->globalSetup();
            const PropertyList& pl = m->properties();
            std::cout << f.name << "\n"
                      << "  file:        " << f.path << "\n"
                      << "  name:        " << pl.name << "\n"
                      << "  match name:  " << pl.matchName << "\n"
                      << "  category:    " << pl.category << "\n"
                      << "  version:     " << versionText(pl.version) << "\n"
                      << "  out flags:   " << hex(pl.outFlags) << "\n"
                      << "  out flags 2: " << hex(pl.outFlags2) << "\n";
            ++loaded;
        } catch (const std::exception& e) {
            std::cerr << "lumora-render: " << e.what() << "\n";
        }
    }
    if (loaded == 0) {
        std::cerr << "lumora-render: no module could be loaded\n";
        return 1;
    }
    return 0;
}

const Found& lookup(const std::vector<Found>& found, const std::string& name) {
    for (const Found& f : found) {
        if (f.name == name) return f;
    }
    std::vector<std::string> names;
    for (const Found& f : found) names.push_back(f.name);
    std::string msg = "unknown effect '" + name + "'";
    std::string guess = closestName(name, names);
    if (!guess.empty()) msg += "; did you mean '" + guess + "'?";
    msg += " Modules found:";
    if (found.empty()) msg += " none";
    for (const Found& f : found) msg += " " + f.name;
    throw UsageError(msg);
}

// The image library, loaded on first use: listing and inspecting modules
// never pays for OpenImageIO and the libraries it brings.
// It is looked up by path beside the program's folder (not by the program's
// run path, which dlopen does not consult when a sanitizer runtime calls it).
const ImageFiles& imageFiles() {
    static const ImageFiles* files = [] {
        std::error_code ec;
        const fs::path bin = fs::read_symlink("/proc/self/exe", ec).parent_path();
        std::string tried;
        void* lib = nullptr;
        for (const char* relative : {LUMORA_BUILD_LIB_FROM_BIN, LUMORA_INSTALLED_LIB_FROM_BIN}) {
            const std::string path = (bin / relative / "liblumora_render_io.so").lexically_normal().string();
            lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (lib != nullptr) break;
            tried += std::string("\n  ") + dlerror();
        }
        if (lib == nullptr) throw RenderError("cannot load the image library:" + tried);
        auto entry = reinterpret_cast<const ImageFiles* (*)()>(dlsym(lib, "lumoraImageFiles"));
        if (entry == nullptr) throw RenderError("the image library lacks lumoraImageFiles");
        return entry();
    }();
    return *files;
}

const char* errName(PF_Err err) {
    switch (err) {
        case PF_Err_NONE: return "PF_Err_NONE";
        case PF_Err_OUT_OF_MEMORY: return "PF_Err_OUT_OF_MEMORY";
        case PF_Err_INTERNAL_STRUCT_DAMAGED: return "PF_Err_INTERNAL_STRUCT_DAMAGED";
        case PF_Err_INVALID_INDEX: return "PF_Err_INVALID_INDEX";
        case PF_Err_UNRECOGNIZED_PARAM_TYPE: return "PF_Err_UNRECOGNIZED_PARAM_TYPE";
        case PF_Err_INVALID_CALLBACK: return "PF_Err_INVALID_CALLBACK";
        case PF_Err_BAD_CALLBACK_PARAM: return "PF_Err_BAD_CALLBACK_PARAM";
        case PF_Interrupt_CANCEL: return "PF_Interrupt_CANCEL";
        case PF_Err_CANNOT_PARSE_KEYFRAME_TEXT: return "PF_Err_CANNOT_PARSE_KEYFRAME_TEXT";
        default: return "unknown error";
    }
}

std::string errText(PF_Err err) { return "error " + std::to_string(err) + " (" + errName(err) + ")"; }

struct RenderOptions {
    std::string effect;
    std::string input;
    std::string output;
    std::vector<std::string> sets;
    std::vector<std::string> keys;
    std::vector<std::string> layers;
    std::optional<int> depth;
    std::optional<double> seconds;
    std::optional<FrameRange> frames;
    FrameRate rate;
    int downsample = 1;
    std::optional<int> threads;
    std::string overlay;
    PF_WindowType window = PF_Window_COMP;
    double zoom = 1;
};

long long integerOption(const std::string& option, const std::string& text, long long lo, long long hi) {
    long long v = 0;
    if (!parseInteger(text, v) || v < lo || v > hi) {
        throw UsageError(option + " needs an integer in " + std::to_string(lo) + ".." + std::to_string(hi) +
                         ", got '" + text + "'");
    }
    return v;
}

// The host's time word: a frame's time value (frame x step) must fit it.
constexpr double kMaxTimeValue = 2147483647.0;

// The frame a single render shows: round(seconds x frames per second), whose
// time value must fit the host's time word.
long long frameAt(double seconds, const FrameRate& rate) {
    double const frames = seconds * static_cast<double>(rate.scale) / static_cast<double>(rate.step);
    if (!(std::fabs(frames) * static_cast<double>(rate.step) <= kMaxTimeValue)) {
        std::ostringstream range;
        range.precision(10);
        range << kMaxTimeValue / static_cast<double>(rate.scale);
        throw UsageError("--time is out of range: seconds from -" + range.str() + " to " + range.str());
    }
    return roundToLong(frames);
}

// The last frame of a sequence must have a time value the host can hold.
void checkFrameTimes(const FrameRange& frames, const FrameRate& rate) {
    if (static_cast<double>(frames.last) * static_cast<double>(rate.step) > kMaxTimeValue) {
        throw UsageError("--frames ends at frame " + std::to_string(frames.last) +
                         ", past the last frame the host's time can hold at this --fps (" +
                         std::to_string(static_cast<long long>(kMaxTimeValue) / rate.step) + ")");
    }
}

PF_PixelFormat formatOfDepth(int depth) {
    return depth == 8 ? PF_PixelFormat_ARGB32 : depth == 16 ? PF_PixelFormat_ARGB64 : PF_PixelFormat_ARGB128;
}

// ---- memory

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

// Refuses, before any world is made, a run that needs more memory than the
// machine can give: the render (see renderNeeds) and the drawing of
// --overlay (the layer as an 8-bit world, a picture and a drawing surface, 12
// bytes a pixel; the window as a picture and a drawing surface, 8 bytes a
// pixel; and the decoded input).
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

// A layer control and the image, or the frame-numbered images, it shows.
struct LayerSource {
    int index = 0;
    FramePattern file;
    std::unique_ptr<InputImage> image;  // the first frame's, opened
};

// Every --set in order; answers the instance's controls.
ControlList applySets(EffectInstance& inst, const std::vector<std::string>& sets) {
    ControlList defs;
    for (int i = 1; i < inst.paramCount(); ++i) defs.push_back(inst.definition(i));
    for (const std::string& s : sets) {
        Assignment a = splitAssignment(s);
        int index = findControl(defs, a.control);
        if (defs[static_cast<std::size_t>(index - 1)].param_type == PF_Param_ARBITRARY_DATA) {
            for (const std::string& w : typeIntoControl(inst, index, a.value)) {
                std::cerr << "lumora-render: warning: " << w << "\n";
            }
            continue;
        }
        applyValue(inst, index, parseValue(defs[static_cast<std::size_t>(index - 1)], a.value));
    }
    return defs;
}

// Every key of every --key, checked before any pixel is read.
void applyKeys(EffectInstance& inst, const ControlList& defs, const std::vector<std::string>& keys) {
    for (const std::string& text : keys) {
        KeySpec const spec = parseKeys(text);
        int const index = findControl(defs, spec.control);
        const PF_ParamDef& def = defs[static_cast<std::size_t>(index - 1)];
        for (const KeyedValue& k : spec.keys) {
            Time const at{static_cast<A_long>(std::lround(k.seconds * KEY_TIME_SCALE)), KEY_TIME_SCALE};
            applyValue(inst, index, parseValue(def, k.value), at);
        }
    }
}

std::string sizeText(const ImageInfo& i) { return std::to_string(i.width) + "x" + std::to_string(i.height); }

// An input frame's image, which must have the first frame's size.
std::unique_ptr<InputImage> openInputFrame(const ImageFiles& io, const FramePattern& files, long long k,
                                           const ImageInfo& first) {
    std::unique_ptr<InputImage> image = io.openImage(files.frame(k), "input image");
    if (image->info().width != first.width || image->info().height != first.height) {
        throw UsageError(files.frame(k) + " is " + sizeText(image->info()) + ", the first frame was " +
                         sizeText(first));
    }
    return image;
}

// Reads an opened layer image into a world of its size and hands it to the control.
void setLayerImage(Host& host, EffectInstance& inst, int index, std::unique_ptr<InputImage> image,
                   PF_PixelFormat format) {
    const ImageInfo& li = image->info();
    World pixels(host, li.width, li.height, format);
    image->read(*pixels.get(), format);
    image.reset();
    inst.setLayer(index, std::move(pixels));
}

// Reads an opened input image into the instance's input world.
void fillInput(EffectInstance& inst, std::unique_ptr<InputImage> image, PF_PixelFormat format,
               int downsample) {
    World& in = inst.input(format);
    if (downsample == 1) {
        image->read(*in.get(), format);
    } else {
        image->readResized(*in.get(), format);
    }
}

// The same failure, its message prefixed with the frame it happened on.
[[noreturn]] void rethrowForFrame(long long frame) {
    std::string const where = "frame " + std::to_string(frame) + ": ";
    try {
        throw;
    } catch (const UsageError& e) {
        throw UsageError(where + e.what());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw RenderError(where + e.what());
    }
}

// The frame with the effect's handles drawn over it as the window shows them,
// over the input image read at 8 bits.
void writeOverlay(Host& host, EffectInstance& inst, const RenderOptions& o, InputImage& image) {
    inst.setView(o.window, WindowView{o.zoom, {}});
    EventResult const r = inst.drawOverlay(o.window);
    if (r.err != PF_Err_NONE) {
        throw RenderError(o.effect + ": drawing the handles failed with " + errText(r.err) +
                          "; nothing written");
    }
    const ImageInfo& info = image.info();
    World pixels(host, info.width, info.height, PF_PixelFormat_ARGB32);
    image.read(*pixels.get(), PF_PixelFormat_ARGB32);
    Picture layer(info.width, info.height);
    for (int y = 0; y < info.height; ++y) {
        for (int x = 0; x < info.width; ++x) {
            const PF_Pixel& p = *pixels.pixel<PF_Pixel>(x, y);
            std::uint8_t* q = layer.pixel(x, y);
            q[0] = p.red;
            q[1] = p.green;
            q[2] = p.blue;
            q[3] = p.alpha;
        }
    }
    Picture window = windowPicture(inst, o.window, layer);
    paintDrawing(r.drawing, window);
    World out(host, window.width, window.height, PF_PixelFormat_ARGB32);
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            const std::uint8_t* q = window.pixel(x, y);
            *out.pixel<PF_Pixel>(x, y) = PF_Pixel{q[3], q[0], q[1], q[2]};
        }
    }
    imageFiles().prepareOutput(o.overlay)->write(*out.get(), PF_PixelFormat_ARGB32, Layout{});
}

// Everything is checked before any pixel is read: the output path of every
// frame, the effect, the header of every input and layer file of every
// frame, every control, value and key. Then each image is read once,
// straight into its world, and every frame is written as a single render is.
int render(const RenderOptions& o, const std::vector<std::string>& search) {
    if (o.input.empty() || (o.output.empty() && o.overlay.empty())) {
        throw UsageError("rendering needs -i IN and -o OUT, or --overlay OUT");
    }
    if (!o.overlay.empty() && o.frames)
        throw UsageError("--overlay draws one frame; it does not go with --frames");
    if (o.output.empty() && o.frames) throw UsageError("--frames needs -o OUT");
    if (o.frames && o.seconds) throw UsageError("--time renders one frame and --frames a sequence; give one");
    bool const sequence = o.frames.has_value();
    // A single frame takes its names as they are.
    FramePattern const out(o.output, sequence);
    FramePattern const inFiles(o.input, sequence);
    if (sequence && !out.isPattern()) {
        throw UsageError("with --frames, -o needs a frame-number pattern such as out.####.png, got '" +
                         o.output + "'");
    }
    if (sequence) checkFrameTimes(*o.frames, o.rate);
    long long const single = sequence ? 0 : frameAt(o.seconds.value_or(0), o.rate);
    long long const first = sequence ? o.frames->first : single;
    long long const last = sequence ? o.frames->last : single;

    const ImageFiles& io = imageFiles();
    io.setImageThreads(o.threads.value_or(0));
    for (long long k = first; k <= last && !o.output.empty(); ++k) {
        try {
            io.prepareOutput(out.frame(k));
        } catch (...) {
            if (!sequence) throw;
            rethrowForFrame(k);
        }
    }
    if (!o.overlay.empty()) io.prepareOutput(o.overlay);

    std::vector<Found> found = findModules(search);
    const Found& f = lookup(found, o.effect);

    std::unique_ptr<InputImage> src = io.openImage(inFiles.frame(first), "input image");
    const ImageInfo info = src->info();
    std::vector<LayerSource> layers;
    std::vector<std::string> layerControls;
    // Each layer's largest image over the frames, and the largest file decoded.
    std::vector<ImageInfo> layerLargest;
    std::size_t decoded = info.decodedBytes;
    auto largest = [&](ImageInfo& kept, const ImageInfo& other) {
        if (static_cast<double>(other.width) * other.height > static_cast<double>(kept.width) * kept.height)
            kept = other;
        decoded = std::max(decoded, other.decodedBytes);
    };
    for (const std::string& s : o.layers) {
        Assignment a = splitAssignment(s, "--layer");
        FramePattern file(a.value, sequence);
        std::unique_ptr<InputImage> image = io.openImage(file.frame(first), "layer image");
        layerLargest.push_back(image->info());
        largest(layerLargest.back(), image->info());
        layers.push_back({0, std::move(file), std::move(image)});
        layerControls.push_back(a.control);
    }
    // The other frames' files: there, readable and of the right size.
    for (long long k = first + 1; k <= last; ++k) {
        try {
            if (inFiles.isPattern())
                decoded = std::max(decoded, openInputFrame(io, inFiles, k, info)->info().decodedBytes);
            for (std::size_t i = 0; i < layers.size(); ++i) {
                if (layers[i].file.isPattern())
                    largest(layerLargest[i], io.openImage(layers[i].file.frame(k), "layer image")->info());
            }
        } catch (...) {
            rethrowForFrame(k);
        }
    }
    const int depth = o.depth.value_or(info.depth);
    const PF_PixelFormat format = formatOfDepth(depth);

    Host host;
    host.log().setEnabled(false);
    if (o.threads) host.setThreads(*o.threads);
    auto m = Module::load(host, f.path);
    m->globalSetup();
    EffectInstance inst(*m, LayerSpec{info.width, info.height, AEGP_ObjectType_AV});
    if (PF_Err err = inst.paramsSetup(); err != PF_Err_NONE) {
        throw RenderError(f.path + ": parameter setup failed with " + errText(err));
    }

    ControlList const defs = applySets(inst, o.sets);
    applyKeys(inst, defs, o.keys);
    for (std::size_t i = 0; i < layers.size(); ++i)
        layers[i].index = findLayerControl(defs, layerControls[i]);
    // The render does not depend on the controls' UI state: say so, and go on.
    if (PF_Err uiErr = inst.lastUIUpdate(); uiErr != PF_Err_NONE) {
        std::cerr << "lumora-render: warning: " << o.effect << ": the parameter-UI update failed with "
                  << errText(uiErr) << "\n";
    }

    // Before any world is made: what cannot fit is refused, and so is a file
    // without pixel data (its first rows are read, and kept for its read).
    checkMemory(o, info, layerLargest, decoded, depth);
    src->readFirstBand(format, o.downsample != 1);
    for (LayerSource& l : layers) l.image->readFirstBand(format, false);

    if (!o.overlay.empty()) {
        inst.setTime(static_cast<A_long>(first * o.rate.step), o.rate.step, o.rate.scale);
        writeOverlay(host, inst, o, *io.openImage(inFiles.frame(first), "input image"));
        if (o.output.empty()) return 0;
    }

    inst.setDownsample({1, static_cast<A_u_long>(o.downsample)}, {1, static_cast<A_u_long>(o.downsample)});

    Progress progress(last - first + 1);
    for (long long k = first; k <= last; ++k) {
        try {
            for (LayerSource& l : layers) {
                if (k == first) {
                    setLayerImage(host, inst, l.index, std::move(l.image), format);
                } else if (l.file.isPattern()) {
                    setLayerImage(host, inst, l.index, io.openImage(l.file.frame(k), "layer image"), format);
                }
            }
            Layout layout{info.gray, info.alpha};
            if (k == first) {
                fillInput(inst, std::move(src), format, o.downsample);
            } else if (inFiles.isPattern()) {
                std::unique_ptr<InputImage> image = openInputFrame(io, inFiles, k, info);
                layout = Layout{image->info().gray, image->info().alpha};
                fillInput(inst, std::move(image), format, o.downsample);
            }
            inst.setTime(static_cast<A_long>(k * o.rate.step), o.rate.step, o.rate.scale);
            EffectInstance::FrameResult fr = inst.renderFrame();
            if (fr.err != PF_Err_NONE) {
                throw RenderError(o.effect + ": the render failed with " + errText(fr.err) +
                                  "; nothing written");
            }
            io.prepareOutput(out.frame(k))->write(*inst.output().get(), format, layout);
            progress.frameDone(k);
        } catch (...) {
            progress.finish();
            if (!sequence) throw;
            rethrowForFrame(k);
        }
    }
    progress.finish();
    // Measurement hook (bench/cli_bench.sh): the pixel memory of the worlds alive at once, at most.
    if (const char* stats = std::getenv("LUMORA_RENDER_WORLD_BYTES"); stats != nullptr && stats[0] == '1') {
        std::cerr << "lumora-render: worlds: " << host.peakWorldBytes() << " bytes alive at once at most\n";
    }
    return 0;
}

// The value of an option given as "--opt VALUE" or "--opt=VALUE".
bool optionValue(const std::vector<std::string>& argv, std::size_t& i, const std::string& name,
                 std::string& value) {
    const std::string& a = argv[i];
    if (a == name) {
        if (i + 1 >= argv.size()) throw UsageError(name + " needs a value");
        value = argv[++i];
        return true;
    }
    if (name.size() > 2 && a.rfind(name + "=", 0) == 0) {
        value = a.substr(name.size() + 1);
        return true;
    }
    return false;
}

int run(const std::vector<std::string>& argv) {
    std::vector<std::string> dirs;
    std::vector<std::string> args;
    RenderOptions ro;
    bool renderOptions = false;
    std::set<std::string> given;
    auto once = [&](const std::string& option) {
        if (!given.insert(option).second) throw UsageError(option + " is given more than once");
    };
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        std::string v;
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (optionValue(argv, i, "--module-dir", v)) {
            dirs.push_back(v);
        } else if (optionValue(argv, i, "-i", v)) {
            once("-i");
            ro.input = v;
            renderOptions = true;
        } else if (optionValue(argv, i, "-o", v)) {
            once("-o");
            ro.output = v;
            renderOptions = true;
        } else if (optionValue(argv, i, "--set", v)) {
            ro.sets.push_back(v);
        } else if (optionValue(argv, i, "--layer", v)) {
            ro.layers.push_back(v);
            renderOptions = true;
        } else if (optionValue(argv, i, "--depth", v)) {
            once("--depth");
            if (v != "8" && v != "16" && v != "32")
                throw UsageError("--depth must be 8, 16 or 32, got '" + v + "'");
            ro.depth = std::stoi(v);
            renderOptions = true;
        } else if (optionValue(argv, i, "--key", v)) {
            ro.keys.push_back(v);
            renderOptions = true;
        } else if (optionValue(argv, i, "--time", v)) {
            once("--time");
            double seconds = 0;
            if (!parseNumber(v, seconds))
                throw UsageError("--time needs a number of seconds, got '" + v + "'");
            ro.seconds = seconds;
            renderOptions = true;
        } else if (optionValue(argv, i, "--frames", v)) {
            once("--frames");
            ro.frames = parseFrameRange(v);
            renderOptions = true;
        } else if (optionValue(argv, i, "--fps", v)) {
            once("--fps");
            ro.rate = parseFrameRate(v);
            renderOptions = true;
        } else if (optionValue(argv, i, "--downsample", v)) {
            once("--downsample");
            ro.downsample = static_cast<int>(integerOption("--downsample", v, 1, 32768));
            renderOptions = true;
        } else if (optionValue(argv, i, "--threads", v)) {
            once("--threads");
            ro.threads = static_cast<int>(integerOption("--threads", v, 1, 1024));
            renderOptions = true;
        } else if (optionValue(argv, i, "--overlay", v)) {
            once("--overlay");
            ro.overlay = v;
            renderOptions = true;
        } else if (optionValue(argv, i, "--window", v)) {
            once("--window");
            if (v != "comp" && v != "layer")
                throw UsageError("--window must be comp or layer, got '" + v + "'");
            ro.window = v == "comp" ? PF_Window_COMP : PF_Window_LAYER;
            renderOptions = true;
        } else if (optionValue(argv, i, "--zoom", v)) {
            once("--zoom");
            double zoom = 0;
            if (!parseNumber(v, zoom) || !(zoom >= kMinZoom && zoom <= kMaxZoom)) {
                throw UsageError("--zoom needs a number in 0.01..16, got '" + v + "'");
            }
            ro.zoom = zoom;
            renderOptions = true;
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError("unknown option '" + a + "'");
        } else {
            args.push_back(a);
        }
    }
    if (args.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string& cmd = args[0];
    const bool info = cmd == "list" || cmd == "about" || cmd == "params";
    if (!info) {
        if (args.size() != 1) throw UsageError("unexpected argument '" + args[1] + "'");
        ro.effect = cmd;
        for (const char* option : {"--window", "--zoom"}) {
            if (ro.overlay.empty() && given.count(option) != 0) {
                throw UsageError(std::string(option) +
                                 " sets the window of --overlay OUT; without --overlay it would do nothing");
            }
        }
        return render(ro, searchDirs(dirs));
    }
    if (renderOptions) throw UsageError("render options go with an effect name, not with '" + cmd + "'");
    if (!ro.sets.empty() && cmd != "params") {
        throw UsageError("--set goes with an effect name or with params, not with '" + cmd + "'");
    }
    std::size_t want = cmd == "list" ? 1 : 2;
    if (args.size() != want) throw UsageError("bad command line");

    std::vector<std::string> search = searchDirs(dirs);
    std::vector<Found> found = findModules(search);
    Host host;
    host.log().setEnabled(false);
    if (cmd == "list") {
        if (found.empty()) {
            std::cerr << "lumora-render: no modules found in:";
            for (auto& d : search) std::cerr << " " << d;
            std::cerr << "\n";
            return 1;
        }
        return cmdList(host, found);
    }
    const Found* f = &lookup(found, args[1]);
    auto m = Module::load(host, f->path);
    m->globalSetup();
    if (cmd == "about") {
        std::string text = m->about();
        std::replace(text.begin(), text.end(), '\r', '\n');
        std::cout << text << "\n";
        return 0;
    }
    EffectInstance inst(*m, LayerSpec{1920, 1080, AEGP_ObjectType_AV});
    PF_Err err = inst.paramsSetup();
    if (err != PF_Err_NONE) {
        std::cerr << "lumora-render: " << f->path << ": parameter setup failed with " << errText(err) << "\n";
        return 1;
    }
    applySets(inst, ro.sets);
    if (PF_Err uiErr = inst.lastUIUpdate(); uiErr != PF_Err_NONE) {
        std::cerr << "lumora-render: " << f->path << ": the parameter-UI update failed with "
                  << errText(uiErr) << "\n";
        return 1;
    }
    std::cout << f->name << ": " << inst.paramCount() - 1 << " controls\n";
    std::cout << "[0] Layer  (Layer, the input layer)\n";
    for (int i = 1; i < inst.paramCount(); ++i) {
        printParam(i, inst.definition(i), inst.ui(i));
        printShown(inst, i);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "lumora-render: " << e.what() << "\n";
        return 2;
    } catch (const std::bad_alloc&) {
        std::cerr << "lumora-render: out of memory; nothing written\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "lumora-render: " << e.what() << "\n";
        return 1;
    }
}
