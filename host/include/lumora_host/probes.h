// What tests and fuzz targets look at and pull on in a live host, beside the
// driver's verbs: the call log, injected faults, the suites as a module finds
// them, and the counts of what is live (handles, worlds, checkouts,
// references). Reached as host.probes() and instance.probes(); a driver needs
// none of it.
#pragma once

#include "lumora_host/host.h"
#include "lumora_host/instance.h"

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lumora::host {

// Every host callback and suite function records one Call.
class CallLog {
public:
    struct Call {
        std::string name;
        std::vector<long long> args;
        std::string text;
    };

    std::vector<Call> calls() const;
    std::size_t count(const std::string& name) const;
    void clear();
    void setEnabled(bool on);
    bool enabled() const;

    void record(const char* name, std::vector<long long> args, std::string text);

    // Sampling calls are too many to record by default; tests may turn them on.
    void setSampleRecording(bool on) { samples_.store(on, std::memory_order_relaxed); }
    bool sampleRecording() const { return samples_.load(std::memory_order_relaxed); }

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    bool enabled_ = true;
    std::atomic<bool> samples_{false};
};

// Makes chosen host functions fail. A rule counts the calls of its name from
// the moment it is set; nth is 1-based, 0 means every call.
class Faults {
public:
    void fail(const std::string& name, int nth, PF_Err err);
    void throwBadAlloc(const std::string& name, int nth);
    void clear();

    enum class Action { None, Fail, Throw };
    struct Outcome {
        Action action = Action::None;
        PF_Err err = PF_Err_NONE;
    };
    // Counts one call of `name` and tells what to do with it. Thread-safe: with
    // calls from several threads the nth call is the nth to take the lock.
    Outcome hit(const std::string& name);
    // False while no rule is set: lets hot paths skip hit() with one load.
    bool active() const { return active_.load(std::memory_order_acquire); }

private:
    struct Rule {
        int nth;
        Action action;
        PF_Err err;
        int seen = 0;
        bool spent = false;
    };
    std::mutex mutex_;
    std::multimap<std::string, Rule> rules_;
    std::atomic<bool> active_{false};
};

// Host record behind PF_EffectWorld::reserved0.
struct WorldRecord {
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    const void* owner = nullptr;  // effect_ref of the allocating instance, or null
    void* storage = nullptr;
    std::size_t bytes = 0;     // what the world uses
    std::size_t capacity = 0;  // the block's size (a reused block may be larger)
    bool view = false;         // shares another world's pixels (layer checkouts); owns none
};

// The probes of a host; a view, valid while the host lives.
class HostProbes {
public:
    // The live host, or null.
    static Host* liveHost();

    // ---- call log and injected faults
    CallLog& log() const;
    Faults& faults() const;

    // ---- the suites as a module finds them
    const SPBasicSuite* basicSuite() const;
    PF_UtilCallbacks* utilCallbacks() const;
    // Null when the suite is unknown or hidden.
    const void* findSuite(const std::string& name, int32_t version) const;
    // Puts `table` in place of a suite (a stand-in), or hides a suite from
    // modules until it is restored.
    void registerSuite(const std::string& name, int32_t version, const void* table) const;
    void hideSuite(const std::string& name, int32_t version) const;
    void restoreSuite(const std::string& name, int32_t version) const;
    long liveAcquisitions() const;
    long liveAcquisitions(const std::string& name, int32_t version) const;
    // Calls of the abort interaction callback so far (from any thread).
    long abortPolls() const;
    std::vector<std::string> registeredPlugins() const;

    // ---- handles (the table the handle suite and the in-data callbacks share)
    PF_Handle newHandle(std::size_t size) const;
    void disposeHandle(PF_Handle h) const;
    std::size_t handleSize(PF_Handle h) const;
    bool isLiveHandle(PF_Handle h) const;
    int lockCount(PF_Handle h) const;  // -1 for a handle that is not live
    long liveHandles() const;
    // Handle pointers the host did not know, in the order they were passed.
    std::vector<const void*> unknownHandles() const;

    // ---- worlds
    // The record of a host world, or null for anything else.
    const WorldRecord* worldRecord(const PF_EffectWorld* world) const;
    PF_Err disposeWorld(PF_EffectWorld* world) const;
    // A world sharing the pixels of `parent` inside `rect` (clipped to the
    // parent), as layer checkouts make them; disposeView ends it.
    PF_Err newView(const PF_EffectWorld& parent, PF_Rect rect, PF_EffectWorld* view) const;
    PF_Err disposeView(PF_EffectWorld* view) const;
    long liveWorlds() const;
    // Bytes of pixel memory kept from disposed worlds for reuse.
    std::size_t cachedWorldBytes() const;
    // Pixel bytes of the host worlds alive at once, at most, since the host
    // was made (views own none).
    std::size_t peakWorldBytes() const;

    // ---- checkouts over all instances, and references handed to modules
    long liveParamCheckouts() const;
    long liveLayerCheckouts() const;
    long liveEffectRefs() const;
    long liveStreamRefs() const;
    long liveStreamValues() const;

private:
    friend class Host;
    explicit HostProbes(HostTables& tables) : t_(tables) {}
    HostTables& t_;
};

// The probes of an instance: what its module sees of it, and what it holds.
class InstanceProbes {
public:
    // In-data for the next command, as the module gets it.
    PF_InData makeInData() const { return inst_.makeInData(); }
    PF_ProgPtr effectRef() const { return inst_.effectRef(); }
    AEGP_LayerH layerHandle() const { return inst_.layerHandle(); }
    // The callbacks of a smart render's extra, as the module gets them; they
    // refuse outside a smart render of this instance.
    PF_SmartRenderCallbacks smartRenderCallbacks() const { return inst_.smartRenderCallbacks(); }
    // The custom UI the module registered.
    const std::vector<PF_CustomUIInfo>& customUI() const { return inst_.customUI(); }
    long liveParamCheckouts() const { return inst_.liveParamCheckouts(); }
    // The effect as the AEGP suites see it: its name in the layer and flags.
    const std::u16string& effectName() const { return inst_.effectName(); }
    void setEffectName(std::u16string name) const { inst_.setEffectName(std::move(name)); }
    AEGP_EffectFlags effectFlags() const { return inst_.effectFlags(); }

private:
    friend class EffectInstance;
    explicit InstanceProbes(EffectInstance& inst) : inst_(inst) {}
    EffectInstance& inst_;
};

}  // namespace lumora::host
