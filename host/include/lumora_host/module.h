// A loaded effect module: its property list, entry point and global data.
#pragma once

#include "lumora_host/host.h"
#include "lumora_host/property_list.h"

#include <memory>
#include <string>

namespace lumora::host {

class Module {
public:
    // Opens the shared library, reads and checks its property list, resolves
    // the entry point. Throws LoadError naming the file and the problem.
    static std::unique_ptr<Module> load(Host& host, const std::string& path);
    ~Module();  // global setdown (if setup succeeded), then dlclose
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    Host& host() const { return host_; }
    const std::string& path() const { return path_; }
    const std::string& stem() const { return stem_; }
    const PropertyList& properties() const { return props_; }

    // PF_Cmd_GLOBAL_SETUP; throws LoadError when the module fails or its
    // answer disagrees with the property list, OutOfMemoryError when it
    // fails for memory the host refused it.
    void globalSetup();
    bool isSetUp() const { return setUp_; }
    // PF_Cmd_ABOUT; the module's return_msg. Throws HostError on failure.
    std::string about();

    // Sends one command with in-data for module-level commands (no instance).
    PF_Err send(PF_Cmd cmd, PF_ParamDef* params[] = nullptr, PF_LayerDef* output = nullptr,
                void* extra = nullptr);
    // Sends one command with in-data and out-data the caller built; sets
    // in.global_data and catches anything thrown out of the entry point.
    PF_Err send(PF_Cmd cmd, PF_InData& in, PF_OutData& out, PF_ParamDef* params[], PF_LayerDef* output,
                void* extra);

    PF_Handle globalData() const { return globalData_; }
    // Out data of the last command sent (the arbitrary-data callbacks the
    // host makes on its own leave it as it was).
    const PF_OutData& lastOut() const { return lastOut_; }

    // In-data every command starts from (time, size, callbacks).
    PF_InData baseInData() const;

private:
    friend class EffectInstance;
    Module(Host& host, std::string path);

    Host& host_;
    std::string path_;
    std::string stem_;
    void* dl_ = nullptr;
    PF_EffectEntryFunc entry_ = nullptr;
    PropertyList props_;
    PF_Handle globalData_ = nullptr;
    bool setUp_ = false;
    PF_OutData lastOut_{};
};

}  // namespace lumora::host
