// The tables of the live host that its suites and callbacks reach, and the
// state behind them: suite registry, handle and world tables, worker pool,
// checkout counts, plug-in registrations, references, live instances, the
// call log and fault rules. Drivers see the host's verbs (lumora_host/host.h)
// and tests its probes (lumora_host/probes.h); only the host's own files see
// this.
#pragma once

#include "lumora_host/host.h"
#include "lumora_host/memory.h"
#include "lumora_host/probes.h"
#include "memory_budget.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace lumora::host {

class EffectInstance;  // lumora_host/instance.h
class ThreadPool;      // host_private.h
class ReferenceTable;  // references.h

// Host record behind a PF_Handle. The first member is the block pointer, so
// `*h` is the block as the interface promises.
struct HandleRecord {
    void* block = nullptr;
    std::size_t size = 0;
    int locks = 0;
};

class HostTables {
public:
    // HostError when another host is live.
    explicit HostTables(Host& face);
    ~HostTables();
    HostTables(const HostTables&) = delete;
    HostTables& operator=(const HostTables&) = delete;

    // The live host's tables, or null. Inline: the sampling suites ask per
    // sample.
    static HostTables* current() { return current_.load(std::memory_order_acquire); }
    // The driver's face of this host.
    Host& face() const { return face_; }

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
    // The pool, started on first use and joined in ~HostTables.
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
    // Bytes of pixel memory kept from disposed worlds for reuse.
    std::size_t cachedWorldBytes() const;
    // Pixel bytes of the host worlds alive at once, at most, since the host
    // was made (views own none).
    std::size_t peakWorldBytes() const;
    // Changes whenever a world is made or given back: what was learnt about a
    // world pointer stays true while it is unchanged.
    std::uint64_t worldGeneration() const { return worldGeneration_.load(std::memory_order_acquire); }

    // ---- memory (memory_budget.cpp)
    MemoryBudget& memory() { return memory_; }
    // Whether `bytes` of fresh memory may be taken now, for a world, a copy
    // of `width` x `height` pixels of `format` or a handle block; granted
    // bytes are in flight until settleMemory(bytes), once they are filled
    // (or were not allocated after all). The kept blocks of disposed worlds
    // are given back first when they stand in the way; a refusal is recorded
    // with the memory there was. Never call it holding the world table's
    // lock.
    bool admitMemory(std::uint64_t bytes, MemoryRefusal::Kind kind, A_long width = 0, A_long height = 0,
                     PF_PixelFormat format = PF_PixelFormat_INVALID);
    void settleMemory(std::uint64_t bytes);
    // The same ask, taking the bytes or only asking whether they fit;
    // the refusal, or nothing when they fit.
    std::optional<MemoryRefusal> askMemory(std::uint64_t bytes, bool take, MemoryRefusal::Kind kind,
                                           A_long width = 0, A_long height = 0,
                                           PF_PixelFormat format = PF_PixelFormat_INVALID);
    // Refusals so far on the calling thread, and its last one.
    std::uint64_t refusalCount() const;
    std::optional<MemoryRefusal> lastRefusal() const;
    // Records a refusal made on another thread (a worker's, in an iteration)
    // as the calling thread's last.
    void recordRefusal(const MemoryRefusal& refusal);
    // Throws OutOfMemoryError for a call that failed (with PF_Err_OUT_OF_MEMORY
    // or with the error a module makes of a null handle) after a refusal on
    // this thread since refusalCount() was `before`.
    void throwIfRefused(PF_Err err, std::uint64_t before) const;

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
    static inline std::atomic<HostTables*> current_{nullptr};

    Host& face_;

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
    // Bytes of the live handle blocks.
    std::atomic<std::uint64_t> liveHandleBytes_{0};
    std::vector<const void*> unknownHandles_;
    void releaseHandles();

    mutable std::shared_mutex worldMutex_;
    std::unordered_set<WorldRecord*> worlds_;
    std::atomic<std::uint64_t> worldGeneration_{0};
    std::size_t liveWorldBytes_ = 0;  // under worldMutex_
    std::size_t peakWorldBytes_ = 0;
    // Pixel memory of disposed worlds for reuse: blocks by size, oldest first
    // within a size (see worlds.cpp).
    struct CachedBlock {
        std::size_t capacity;
        void* storage;
        std::uint64_t age;
    };
    std::vector<CachedBlock> storageCache_;
    std::size_t cachedBytes_ = 0;
    std::uint64_t cacheAge_ = 0;
    void* takeCachedStorage(std::size_t bytes, std::size_t& capacity);
    void cacheStorage(void* storage, std::size_t capacity, std::size_t neededBytes);
    void releaseCachedStorage();
    void releaseWorlds();

    MemoryBudget memory_;
    // Pixel bytes of the live worlds and the cache, and the live handle blocks.
    std::uint64_t heldBytes() const;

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

// The tables behind a host.
HostTables& tablesOf(Host& host);

}  // namespace lumora::host
