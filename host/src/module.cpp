// Loading a module and sending it commands; the plug-ins registered with the
// host ("AEGP Utility Suite").
#include "lumora_host/module.h"

#include "host_private.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

namespace lumora::host {

namespace {

// Formats a 32-bit word as "0x" and eight uppercase hex digits, so 255 becomes "0x000000FF". The
// ten characters and the terminator fit the 16-byte buffer. globalSetup's mismatch messages print
// both sides with it.
std::string hex(uint32_t w) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", w);
    return buf;
}

}  // namespace

// The stem is the file name without its directory or extension, so "/x/Blur.so" gives "Blur". load
// requires the property list's name and match name to equal it.
Module::Module(Host& host, std::string path) : host_(host), path_(std::move(path)) {
    stem_ = std::filesystem::path(path_).stem().string();
}

// The Module is created before any check. If a later step throws, the unique_ptr destroys it, and
// the destructor closes whatever dlopen opened. setUp_ is still false at that point, so no setdown
// is sent.
std::unique_ptr<Module> Module::load(Host& host, const std::string& path) {
    std::unique_ptr<Module> m(new Module(host, path));
    // Every failure below is thrown as a LoadError whose message starts with the module path.
    auto bad = [&](const std::string& what) { return LoadError(path + ": " + what); };

    std::error_code ec;
    // With the error_code overload, a missing or unreadable path gives false here instead of
    // throwing a filesystem error.
    if (!std::filesystem::is_regular_file(path, ec)) throw bad("no such module file");
    // RTLD_NOW resolves all undefined symbols at open, so a missing dependency fails here rather
    // than in a later command. RTLD_LOCAL keeps this module's symbols from resolving references in
    // modules loaded later.
    m->dl_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m->dl_ == nullptr) {
        const char* e = dlerror();
        throw bad(std::string("cannot open the module: ") + (e ? e : "unknown error"));
    }

    // LuPropertyList is read as data: a 4-byte size word in native byte order, then that many
    // bytes of property list.
    void* sym = dlsym(m->dl_, "LuPropertyList");
    if (sym == nullptr) throw bad("the module does not export its property list (LuPropertyList)");
    Dl_info info{};
    void* symEntry = nullptr;
    // With RTLD_DL_SYMENT, dladdr1 also yields the ELF symbol table entry, whose st_size is the
    // object's byte size. That size bounds every read of the list below.
    if (dladdr1(sym, &info, &symEntry, RTLD_DL_SYMENT) == 0 || symEntry == nullptr) {
        throw bad("cannot find the size of LuPropertyList");
    }
    std::size_t symSize = static_cast<const ElfW(Sym)*>(symEntry)->st_size;
    if (symSize < 4)
        throw bad("LuPropertyList is " + std::to_string(symSize) + " bytes, too small for its size word");
    uint32_t listSize = 0;
    // memcpy is used because the symbol's address need not be aligned for a direct uint32_t read.
    std::memcpy(&listSize, sym, 4);
    if (listSize > kMaxPropertyListSize) {
        throw bad("property list claims " + std::to_string(listSize) + " bytes, more than 64 KiB");
    }
    // Widening before adding 4 keeps the sum from wrapping. For example, a 20-byte symbol holds at
    // most 16 list bytes, so a claim of 17 is refused.
    if (4 + static_cast<std::size_t>(listSize) > symSize) {
        throw bad("property list claims " + std::to_string(listSize) +
                  " bytes but LuPropertyList holds only " + std::to_string(symSize - 4));
    }
    // Parser errors arrive as runtime_error and are rethrown as LoadError, so callers see one
    // exception type carrying the path.
    try {
        m->props_ = parsePropertyList(static_cast<const uint8_t*>(sym) + 4, listSize);
    } catch (const std::runtime_error& e) {
        throw bad(e.what());
    }
    const PropertyList& pl = m->props_;
    if (pl.name != m->stem_)
        throw bad("property list name '" + pl.name + "' does not match the file name '" + m->stem_ + "'");
    if (pl.matchName != m->stem_) {
        throw bad("property list match name '" + pl.matchName + "' does not match the file name '" +
                  m->stem_ + "'");
    }
    if (pl.category != "Lumora")
        throw bad("property list category is '" + pl.category + "', expected 'Lumora'");
    // LuPluginInfo is only required to exist; its address is not kept.
    if (dlsym(m->dl_, "LuPluginInfo") == nullptr) throw bad("the module does not export LuPluginInfo");
    // The entry point's symbol name comes from the parsed property list, not from a fixed name.
    void* ep = dlsym(m->dl_, pl.entryPoint.c_str());
    if (ep == nullptr)
        throw bad("entry point '" + pl.entryPoint + "' named by the property list is not exported");
    m->entry_ = reinterpret_cast<PF_EffectEntryFunc>(ep);
    return m;
}

// GLOBAL_SETDOWN goes only to a module whose global setup got past its error check. Exceptions are
// swallowed because a destructor must not throw. dlclose comes last, so no module code runs after
// unloading.
Module::~Module() {
    if (setUp_) {
        try {
            send(PF_Cmd_GLOBAL_SETDOWN);
        } catch (...) {
        }
        setUp_ = false;
    }
    if (dl_ != nullptr) dlclose(dl_);
}

// Builds the in data that every command starts from: high quality, whole frames, 1:1 downsampling
// and pixel aspect, and time step 1 at scale 30. The callback tables and the basic suite come from
// the host tables, and no effect reference is set.
PF_InData baseInData(HostTables& host, PF_Handle globalData) {
    PF_InData in{};
    in.utils = host.utilCallbacks();
    in.effect_ref = nullptr;
    in.quality = PF_Quality_HI;
    in.version = PF_SpecVersion{13, 28};
    in.appl_id = 0x4C554D52;  // 'LUMR'
    in.time_step = 1;
    in.local_time_step = 1;
    in.time_scale = 30;
    in.field = PF_Field_FRAME;
    in.downsample_x = PF_RationalScale{1, 1};
    in.downsample_y = PF_RationalScale{1, 1};
    in.pixel_aspect_ratio = PF_RationalScale{1, 1};
    in.global_data = globalData;
    // const_cast is needed because pica_basicP is a non-const pointer while the host tables hand
    // out a const suite.
    in.pica_basicP = const_cast<SPBasicSuite*>(host.basicSuite());
    return in;
}

PF_InData Module::baseInData() const { return lumora::host::baseInData(tablesOf(host_), globalData_); }

// Each call gets fresh in data and zeroed out data. Only global data carries over from earlier
// commands.
PF_Err Module::send(PF_Cmd cmd, PF_ParamDef* params[], PF_LayerDef* output, void* extra) {
    PF_InData in = baseInData();
    PF_OutData out{};
    return send(cmd, in, out, params, output, extra);
}

// Both sides get the current global data, so a module that never touches out.global_data keeps its
// handle. The out data is published in the host tables during the call so callbacks made from
// inside the entry point can reach it. Restoring the previous pointer afterwards lets sends nest.
PF_Err Module::send(PF_Cmd cmd, PF_InData& in, PF_OutData& out, PF_ParamDef* params[], PF_LayerDef* output,
                    void* extra) {
    in.global_data = globalData_;
    out.global_data = globalData_;
    PF_OutData* saved = tablesOf(host_).currentOutData();
    tablesOf(host_).setCurrentOutData(&out);
    PF_Err err = PF_Err_NONE;
    try {
        err = entry_(cmd, &in, &out, params, output, extra);
    } catch (...) {
        tablesOf(host_).log().record("exception_escaped_entry", {cmd}, stem_);
        err = PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    tablesOf(host_).setCurrentOutData(saved);
    // The fixed-size strings are terminated by force, so about() and the error messages can read
    // them as C strings even if the module filled them to the end.
    out.return_msg[sizeof(out.return_msg) - 1] = '\0';
    out.name[sizeof(out.name) - 1] = '\0';
    // The global data the module leaves in out becomes the handle for the next command. lastOut_
    // keeps the whole out data of the last command.
    globalData_ = out.global_data;
    lastOut_ = out;
    return err;
}

// Once setup has succeeded, later calls return at once.
void Module::globalSetup() {
    if (setUp_) return;
    PF_InData in = baseInData();
    PF_OutData out{};
    HostTables& tables = tablesOf(host_);
    // The refusal count taken before the send lets throwIfRefused tell whether the host refused a
    // callback during this command.
    std::uint64_t const refusals = tables.refusalCount();
    PF_Err err = send(PF_Cmd_GLOBAL_SETUP, in, out, nullptr, nullptr, nullptr);
    tables.throwIfRefused(err, refusals);
    if (err != PF_Err_NONE) {
        throw LoadError(path_ + ": global setup failed with error " + std::to_string(err) +
                        (out.return_msg[0] ? std::string(" (") + out.return_msg + ")" : std::string()));
    }
    setUp_ = true;  // from here on the module gets its setdown
    auto mismatch = [&](const char* what, uint32_t listed, uint32_t answered) {
        return LoadError(path_ + ": global setup answers " + what + " " + hex(answered) +
                         " but the property list says " + hex(listed));
    };
    // The answered out flags, out flags 2 and version must equal the property list's exactly. They
    // are compared and printed as unsigned 32-bit words.
    if (static_cast<uint32_t>(out.out_flags) != props_.outFlags) {
        throw mismatch("out flags", props_.outFlags, static_cast<uint32_t>(out.out_flags));
    }
    if (static_cast<uint32_t>(out.out_flags2) != props_.outFlags2) {
        throw mismatch("out flags 2", props_.outFlags2, static_cast<uint32_t>(out.out_flags2));
    }
    if (out.my_version != props_.version) throw mismatch("version", props_.version, out.my_version);
}

std::string Module::about() {
    PF_InData in = baseInData();
    PF_OutData out{};
    PF_Err err = send(PF_Cmd_ABOUT, in, out, nullptr, nullptr, nullptr);
    if (err != PF_Err_NONE) throw HostError(path_ + ": about failed with error " + std::to_string(err));
    // return_msg was already terminated by send, so it converts to a string directly.
    return out.return_msg;
}

// ---- plug-in registration

AEGP_PluginID HostTables::registerPlugin(const std::string& name) {
    // IDs are 1-based positions in registration order, so the first plug-in gets 1. Registering
    // the same name twice gives two IDs.
    std::lock_guard lock(pluginMutex_);
    plugins_.push_back(name);
    return static_cast<AEGP_PluginID>(plugins_.size());
}

std::vector<std::string> HostTables::registeredPlugins() const {
    // Returns a copy taken under the lock, so callers iterate without holding it.
    std::lock_guard lock(pluginMutex_);
    return plugins_;
}

}  // namespace lumora::host
