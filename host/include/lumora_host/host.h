// The process-wide host: basic suite and suite registry, handle table, world
// table, call log and fault injection.
//
// The suite functions the basic suite hands out take no context, so exactly
// one Host may be live in a process at a time; Host::current() finds it.
#pragma once

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectSuites.h"
#include "AE_GeneralPlug.h"
#include "SPBasic.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace lumora::host {

class EffectInstance;
class ScriptEngine;    // lumora_host/script_engine.h
class ReferenceTable;  // the host's own: effect and stream references

// Raised when a module cannot be loaded or disagrees with itself.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised by the host for misuse of its own API (bad values, wrong order).
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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

// Host record behind a PF_Handle. The first member is the block pointer, so
// `*h` is the block as the interface promises.
struct HandleRecord {
    void* block = nullptr;
    std::size_t size = 0;
    int locks = 0;
};

// Host record behind PF_EffectWorld::reserved0.
struct WorldRecord {
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    const void* owner = nullptr;  // effect_ref of the allocating instance, or null
    void* storage = nullptr;
    std::size_t bytes = 0;
    bool view = false;  // shares another world's pixels (layer checkouts); owns none
};

// Pixel size in bytes of a format, 0 for an unknown one.
std::size_t pixelSize(PF_PixelFormat format);

class ThreadPool;

class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The live host, or null. Inline: the sampling suites ask per sample.
    static Host* current() { return current_.load(std::memory_order_acquire); }

    const SPBasicSuite* basicSuite() const { return &basic_; }
    PF_UtilCallbacks* utilCallbacks() { return &utils_; }

    // ---- suite registry
    void registerSuite(const std::string& name, int32_t version, const void* table);
    void hideSuite(const std::string& name, int32_t version);
    void restoreSuite(const std::string& name, int32_t version);
    // Null when the suite is unknown or hidden.
    const void* findSuite(const std::string& name, int32_t version) const;
    long liveAcquisitions() const;
    long liveAcquisitions(const std::string& name, int32_t version) const;

    CallLog& log() { return log_; }
    Faults& faults() { return faults_; }

    // ---- threads ("PF Iterate8 Suite")
    // Worker threads of the pool iterate_generic runs on; default
    // std::thread::hardware_concurrency(), at least 1. n must be >= 1
    // (HostError otherwise). Changing it joins the current pool; call it only
    // while no iteration runs.
    void setThreads(int n);
    int threads() const;
    // The pool, started on first use and joined in ~Host.
    ThreadPool& pool();
    // Calls of the abort interaction callback so far (from any thread).
    long abortPolls() const { return abortPolls_.load(); }
    void countAbortPoll() { ++abortPolls_; }

    // ---- handles (one table for the handle suite and the in-data callbacks)
    PF_Handle newHandle(std::size_t size);
    void* lockHandle(PF_Handle h);
    void unlockHandle(PF_Handle h);
    void disposeHandle(PF_Handle h);
    std::size_t handleSize(PF_Handle h);
    PF_Err resizeHandle(std::size_t size, PF_Handle* h);
    bool isLiveHandle(PF_Handle h) const;
    int lockCount(PF_Handle h) const;  // -1 for a handle that is not live
    long liveHandles() const;
    // Handle pointers the host did not know, in the order they were passed.
    std::vector<const void*> unknownHandles() const;
    // Bytes from p to the end of the live handle block containing p, 0 if none.
    std::size_t bytesLeftInHandleBlock(const void* p) const;

    // ---- worlds
    PF_Err newWorld(A_long width, A_long height, PF_PixelFormat format, bool clear, const void* owner,
                    PF_EffectWorld* world);
    PF_Err disposeWorld(PF_EffectWorld* world);
    // A world sharing the pixels of `parent` inside `rect` (clipped to the
    // parent), registered like a host world so its format can be asked;
    // disposeWorld refuses it, disposeView ends it.
    PF_Err newView(const PF_EffectWorld& parent, PF_Rect rect, PF_EffectWorld* view);
    PF_Err disposeView(PF_EffectWorld* view);
    // The record of a host world, or null for anything else.
    const WorldRecord* worldRecord(const PF_EffectWorld* world) const;
    long liveWorlds() const;
    // Changes whenever a world is made or given back: what was learnt about a
    // world pointer stays true while it is unchanged.
    std::uint64_t worldGeneration() const { return worldGeneration_.load(std::memory_order_acquire); }

    // ---- checkouts, counted over all instances
    long liveParamCheckouts() const { return paramCheckouts_; }
    long liveLayerCheckouts() const { return layerCheckouts_; }
    void addParamCheckouts(long d) { paramCheckouts_ += d; }
    void addLayerCheckouts(long d) { layerCheckouts_ += d; }

    // ---- plug-in registration ("AEGP Utility Suite")
    AEGP_PluginID registerPlugin(const std::string& name);
    std::vector<std::string> registeredPlugins() const;
    // The installed-effect key of a match name: 1, 2, ... in order of first use.
    AEGP_InstalledEffectKey installedEffectKey(const std::string& matchName);

    // ---- the script engine that runs modules' scripts ("AEGP Utility Suite" 11)
    ScriptEngine& scripts() { return *scripts_; }

    // ---- AEGP effect and stream references handed to modules, and the
    // arbitrary-data values handed out in stream values, until given back
    ReferenceTable& references() { return *references_; }
    long liveEffectRefs() const;
    long liveStreamRefs() const;
    long liveStreamValues() const;

    // ---- instances: effect_ref and layer handles lead back to them
    void attach(EffectInstance* inst);
    void detach(EffectInstance* inst);
    EffectInstance* instanceFor(PF_ProgPtr effect_ref) const;
    EffectInstance* instanceForLayer(AEGP_LayerH layer) const;

    // The out data of the command running now (bounds sprintf into return_msg).
    void setCurrentOutData(PF_OutData* out) { currentOut_ = out; }
    PF_OutData* currentOutData() const { return currentOut_; }

    // Records a call and applies any fault set for it. Returns the error to
    // answer (0 to go on); an injected bad_alloc is raised as InjectedFault.
    PF_Err enter(const char* name, std::vector<long long> args = {}, std::string text = {});

    struct InjectedFault {};

private:
    static inline std::atomic<Host*> current_{nullptr};

    SPBasicSuite basic_{};
    PF_UtilCallbacks utils_{};
    CallLog log_;
    Faults faults_;

    mutable std::mutex suiteMutex_;
    std::map<std::pair<std::string, int32_t>, const void*> suites_;
    std::set<std::pair<std::string, int32_t>> hidden_;
    std::map<std::pair<std::string, int32_t>, long> acquired_;

    mutable std::mutex handleMutex_;
    std::unordered_set<HandleRecord*> handles_;
    std::vector<const void*> unknownHandles_;
    void releaseHandles();

    mutable std::shared_mutex worldMutex_;
    std::unordered_set<WorldRecord*> worlds_;
    std::atomic<std::uint64_t> worldGeneration_{0};
    // Pixel memory of disposed worlds, by size, for reuse.
    static constexpr std::size_t kStorageCacheBytes = std::size_t{1} << 30;
    std::multimap<std::size_t, void*> storageCache_;
    std::size_t cachedBytes_ = 0;
    void* takeCachedStorage(std::size_t bytes);
    void cacheStorage(void* storage, std::size_t bytes);
    void releaseCachedStorage();
    void releaseWorlds();

    mutable std::mutex poolMutex_;
    int threads_ = 1;
    std::unique_ptr<ThreadPool> pool_;
    std::atomic<long> abortPolls_{0};

    long paramCheckouts_ = 0;
    long layerCheckouts_ = 0;

    mutable std::mutex pluginMutex_;
    std::vector<std::string> plugins_;
    std::vector<std::string> installedEffects_;

    std::unique_ptr<ScriptEngine> scripts_;
    std::unique_ptr<ReferenceTable> references_;

    std::unordered_set<EffectInstance*> instances_;
    PF_OutData* currentOut_ = nullptr;

    friend struct SuiteFunctions;
};

// A host world owned by C++ code; disposed with the object.
class World {
public:
    World() = default;
    World(Host& host, A_long width, A_long height, PF_PixelFormat format, bool clear = false,
          const void* owner = nullptr);
    ~World();
    World(World&& o) noexcept;
    World& operator=(World&& o) noexcept;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    explicit operator bool() const { return host_ != nullptr; }
    PF_EffectWorld* get() { return &world_; }
    const PF_EffectWorld* get() const { return &world_; }
    PF_PixelFormat format() const;

    template <class Pixel>
    Pixel* pixel(A_long x, A_long y) {
        return reinterpret_cast<Pixel*>(reinterpret_cast<char*>(world_.data) +
                                        static_cast<std::ptrdiff_t>(y) * world_.rowbytes) +
               x;
    }

private:
    void reset();
    Host* host_ = nullptr;
    PF_EffectWorld world_{};
};

// ---- number conversions shared by the host code

// Rounds half away from zero and saturates to int32; NaN gives 0.
inline A_long roundToLong(double v) {
    if (v != v) return 0;
    if (v >= 2147483646.5) return 2147483647;
    if (v <= -2147483647.5) return -2147483647 - 1;
    // Half away from zero, as std::round, without the library call: the
    // fraction v - trunc(v) is exact in this range.
    auto t = static_cast<long long>(v);
    double const f = v - static_cast<double>(t);
    if (f >= 0.5) ++t;
    else if (f <= -0.5) --t;
    return static_cast<A_long>(t);
}
// v as 16.16 fixed point, rounded half away from zero, saturated; NaN gives 0.
inline PF_Fixed toFixed(double v) { return roundToLong(v * 65536.0); }
inline double fromFixed(PF_Fixed f) { return static_cast<double>(f) / 65536.0; }

}  // namespace lumora::host
