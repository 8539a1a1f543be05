// lumora-render: the command-line host. Finds effect modules, lists them and
// shows what they say about themselves.
#include "lumora_host/instance.h"
#include "lumora_host/module.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace lumora::host;

namespace {

const char* const kUsage =
    "usage: lumora-render [--module-dir DIR]... COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  list          every module found: file, names, category, version, out flags\n"
    "  about NAME    the about text of effect NAME\n"
    "  params NAME   every control of effect NAME on a 1920x1080 layer\n"
    "\n"
    "Modules (*.so) are searched in this order, the first of a name wins:\n"
    "  folders given with --module-dir, folders in LUMORA_MODULE_PATH (colon-separated),\n"
    "  the build's module folder (" LUMORA_BUILD_MODULE_DIR ")\n"
    "  and the installed module folder (" LUMORA_INSTALLED_MODULE_DIR ").\n";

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
            bool seen = std::any_of(found.begin(), found.end(), [&](const Found& x) { return x.name == stem; });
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
    return "(A " + std::to_string(p.alpha) + ", R " + std::to_string(p.red) + ", G " + std::to_string(p.green) +
           ", B " + std::to_string(p.blue) + ")";
}

const char* kindName(PF_ParamType t) {
    switch (t) {
        case PF_Param_LAYER: return "Layer";
        case PF_Param_SLIDER: return "Slider";
        case PF_Param_FIX_SLIDER: return "Fixed Slider";
        case PF_Param_ANGLE: return "Angle";
        case PF_Param_CHECKBOX: return "Checkbox";
        case PF_Param_COLOR: return "Color";
        case PF_Param_POINT: return "Point";
        case PF_Param_POPUP: return "Popup";
        case PF_Param_CUSTOM: return "Custom";
        case PF_Param_NO_DATA: return "No Data";
        case PF_Param_FLOAT_SLIDER: return "Float Slider";
        case PF_Param_ARBITRARY_DATA: return "Arbitrary Data";
        case PF_Param_PATH: return "Path";
        case PF_Param_GROUP_START: return "Group Start";
        case PF_Param_GROUP_END: return "Group End";
        default: return "Unknown";
    }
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

std::vector<std::string> popupItems(const char* names) {
    std::vector<std::string> items;
    if (names == nullptr) return items;
    std::string all(names, strnlen(names, 1 << 16));
    std::stringstream ss(all);
    std::string item;
    while (std::getline(ss, item, '|')) items.push_back(item);
    if (!all.empty() && all.back() == '|') items.push_back("");
    return items;
}

void printParam(int index, const PF_ParamDef& d) {
    std::cout << "[" << index << "] " << d.name << "  (" << kindName(d.param_type) << ", id " << d.uu.id << ")\n";
    const PF_ParamDefUnion& u = d.u;
    switch (d.param_type) {
        case PF_Param_SLIDER:
            std::cout << "    default: " << u.sd.dephault << "\n    valid range: " << u.sd.valid_min << ".."
                      << u.sd.valid_max << "\n    slider range: " << u.sd.slider_min << ".." << u.sd.slider_max << "\n";
            break;
        case PF_Param_FLOAT_SLIDER:
            std::cout << "    default: " << num(u.fs_d.dephault) << "\n    valid range: " << num(u.fs_d.valid_min)
                      << ".." << num(u.fs_d.valid_max) << "\n    slider range: " << num(u.fs_d.slider_min) << ".."
                      << num(u.fs_d.slider_max) << "\n    precision: " << u.fs_d.precision
                      << (u.fs_d.display_flags & PF_ValueDisplayFlag_PERCENT ? ", shown as percent" : "")
                      << (u.fs_d.display_flags & PF_ValueDisplayFlag_PIXEL ? ", shown as pixels" : "") << "\n";
            break;
        case PF_Param_ANGLE:
            std::cout << "    default: " << fixed(u.ad.dephault) << " degrees\n";
            if (u.ad.valid_min < u.ad.valid_max) {
                std::cout << "    valid range: " << fixed(u.ad.valid_min) << ".." << fixed(u.ad.valid_max) << "\n";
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
                if (items[i].rfind("(-", 0) == 0) {
                    std::cout << "      " << (i + 1) << ". --------\n";
                } else {
                    std::cout << "      " << (i + 1) << ". " << items[i] << "\n";
                }
            }
            break;
        }
        case PF_Param_ARBITRARY_DATA:
            std::cout << "    arbitrary id: " << u.arb_d.id << ", default handle: "
                      << (u.arb_d.dephault ? "set" : "none") << "\n";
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

const Found* lookup(const std::vector<Found>& found, const std::string& name) {
    for (const Found& f : found) {
        if (f.name == name) return &f;
    }
    std::cerr << "lumora-render: unknown effect '" << name << "'; modules found:";
    if (found.empty()) std::cerr << " none";
    for (const Found& f : found) std::cerr << " " << f.name;
    std::cerr << "\n";
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> dirs;
        std::vector<std::string> args;
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            if (a == "--help" || a == "-h") {
                std::cout << kUsage;
                return 0;
            }
            if (a == "--module-dir") {
                if (i + 1 >= argc) {
                    std::cerr << "lumora-render: --module-dir needs a folder\n" << kUsage;
                    return 2;
                }
                dirs.push_back(argv[++i]);
            } else if (a.rfind("--module-dir=", 0) == 0) {
                dirs.push_back(a.substr(13));
            } else if (a.rfind("--", 0) == 0) {
                std::cerr << "lumora-render: unknown option '" << a << "'\n" << kUsage;
                return 2;
            } else {
                args.push_back(a);
            }
        }
        if (args.empty()) {
            std::cerr << kUsage;
            return 2;
        }
        const std::string& cmd = args[0];
        std::size_t want = cmd == "list" ? 1 : 2;
        if ((cmd != "list" && cmd != "about" && cmd != "params") || args.size() != want) {
            std::cerr << "lumora-render: bad command line\n" << kUsage;
            return 2;
        }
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
        const Found* f = lookup(found, args[1]);
        if (f == nullptr) return 1;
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
            std::cerr << "lumora-render: " << f->path << ": parameter setup failed with error " << err << "\n";
            return 1;
        }
        std::cout << f->name << ": " << inst.paramCount() - 1 << " controls\n";
        std::cout << "[0] Layer  (Layer, the input layer)\n";
        for (int i = 1; i < inst.paramCount(); ++i) printParam(i, inst.definition(i));
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "lumora-render: " << e.what() << "\n";
        return 1;
    }
}
