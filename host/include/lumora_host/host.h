// The process-wide host as a driver sees it: made, given a thread count, and
// handed to the modules and instances it loads and drives (module.h,
// instance.h). Its tables, the suites modules acquire and the callbacks they
// call are the host's own (host/src/host_tables.h); tests reach counts, the
// call log and fault rules through probes() (probes.h).
//
// The suite functions the basic suite hands out take no context, so exactly
// one Host may be live in a process at a time.
#pragma once

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectSuites.h"
#include "AE_GeneralPlug.h"
#include "SPBasic.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace lumora::host {

class HostProbes;      // lumora_host/probes.h
class HostTables;      // the host's own: what its suites reach
struct MemoryRefusal;  // lumora_host/memory.h
class ScriptEngine;    // lumora_host/script_engine.h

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

// Raised where the system will not start all the worker threads asked for
// (its thread or address-space limits): how many were asked for, how many
// had started (and were stopped again), and the system's reason.
class ThreadStartError : public HostError {
public:
    ThreadStartError(int wanted, int started, const std::string& reason);
    int wanted() const { return wanted_; }
    int started() const { return started_; }

private:
    int wanted_;
    int started_;
};

// Pixel size in bytes of a format, 0 for an unknown one.
std::size_t pixelSize(PF_PixelFormat format);

class Host {
public:
    // HostError when another host is live.
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Worker threads of the pool iterate_generic and the world transforms
    // run on; default std::thread::hardware_concurrency(), at least 1. n must
    // be >= 1 (HostError otherwise). Changing it joins the current pool; call
    // it only while no iteration runs.
    void setThreads(int n);
    int threads() const;
    // Starts the worker threads now, which otherwise start at the first call
    // that needs them, so that a driver learns at once where the system
    // cannot start them all (ThreadStartError).
    void startThreads();

    // Before it takes fresh memory for a world, a copy of one or a handle
    // block, the host asks what the process can still get
    // (lumora_host/memory.h) and refuses what cannot fit with
    // PF_Err_OUT_OF_MEMORY. By default it reads the system; a figure says
    // instead that the process has `bytes` for the host's worlds and the
    // blocks it keeps of disposed ones (a test's stand-in for a small machine).
    void setMemoryFigure(std::optional<std::uint64_t> bytes);
    // Whether the driver can take `bytes` now for buffers of its own beside
    // the worlds (a file being decoded, a resize): as before a world, the
    // kept blocks of disposed worlds are given back where they stand in the
    // way. Nothing when the bytes fit (they are not counted as taken), else
    // what there was (lumora_host/memory.h).
    std::optional<MemoryRefusal> askMemory(std::uint64_t bytes);

    // The script engine that runs modules' scripts ("AEGP Utility Suite" 11).
    ScriptEngine& scripts();

    // What tests look at and pull on (lumora_host/probes.h).
    HostProbes probes();

private:
    std::unique_ptr<HostTables> tables_;  // host/src/host_tables.h
    friend HostTables& tablesOf(Host& host);
};

// A host world owned by C++ code; disposed with the object. Making one
// throws OutOfMemoryError (lumora_host/memory.h) where the memory is not
// there, HostError for other refusals.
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
