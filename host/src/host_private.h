// What the host's own files share and drivers never see: the functions that
// install the suites and callbacks, the C functions of the handle table, the
// world format and clip helpers, the guard wrappers every C entry point runs
// its body in, the worker pool, and the callback records of an instance.
//
// The per-pixel kernels are not here: sample_kernels.h and transfer_modes.h
// hold them inline for the few files that run them.
#pragma once

#include "AE_EffectUI.h"
#include "lumora_host/drawbot.h"
#include "host_tables.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace lumora::host {

// Fill of memory the host hands out unwritten (handle blocks, uncleared
// worlds), so code that reads what it never wrote shows up in tests.
inline constexpr unsigned char kUninitialised = 0xCD;

// ---- suite_registry.cpp, suites.cpp, utilities.cpp and the suite files:
// what the host's constructor installs
SPBasicSuite makeBasicSuite();
void installUtilCallbacks(PF_UtilCallbacks& utils);
// Every suite the host offers; each suite file installs its own.
void installSuites(HostTables& host);
void installIterateSuite(HostTables& host);
void installSamplingSuites(HostTables& host);
void installWorldTransformSuite(HostTables& host);
void installParamUtilsSuite(HostTables& host);
void installMemorySuite(HostTables& host);
void installEffectSuites(HostTables& host);
void installStreamSuites(HostTables& host);
void installDrawbotSuites(HostTables& host);

// ---- memory_suite.cpp: a new memory handle holding a copy of `size` bytes
// (null when none can be made)
AEGP_MemHandle newMemHandleWith(HostTables& h, const void* bytes, std::size_t size);

// ---- script_suite.cpp: AEGP_ExecuteScript, in the utility suite's table
A_Err executeScript(AEGP_PluginID id, const A_char* script, A_Boolean platformEncoding,
                    AEGP_MemHandle* resultPH0, AEGP_MemHandle* errorPH0);

// ---- drawbot.cpp: while a DrawScope lives, the drawing reference of
// `context` leads to `drawing` and the Drawbot suites record into it (one
// draw event at a time).
class DrawScope {
public:
    DrawScope(PF_ContextH context, Drawing& drawing);
    ~DrawScope();
    DrawScope(const DrawScope&) = delete;
    DrawScope& operator=(const DrawScope&) = delete;

private:
    void* state_ = nullptr;
};

// ---- effect_suites.cpp: AEGP_GetNewEffectForEffect, in the PF interface
// suite's table
A_Err getNewEffectForEffect(AEGP_PluginID id, PF_ProgPtr effect_ref, AEGP_EffectRefH* effect);

// ---- memory_handles.cpp: the handle table's C functions, shared by the in-data
// utility callbacks and the handle suite
PF_Handle hostNewHandle(A_u_longlong size);
void* hostLockHandle(PF_Handle h);
void hostUnlockHandle(PF_Handle h);
void hostDisposeHandle(PF_Handle h);
A_u_longlong hostGetHandleSize(PF_Handle h);
PF_Err hostResizeHandle(A_u_longlong size, PF_Handle* h);

// ---- memory_budget.cpp: fresh memory a host function was granted is in
// flight until it leaves; by then the memory is filled (a world is in the
// table) or was given back.
class SettleOnExit {
public:
    explicit SettleOnExit(HostTables& host) : host_(host) {}
    ~SettleOnExit() { host_.settleMemory(bytes_); }
    SettleOnExit(const SettleOnExit&) = delete;
    SettleOnExit& operator=(const SettleOnExit&) = delete;
    // Bytes granted since the guard was made.
    void add(std::uint64_t bytes) { bytes_ += bytes; }

private:
    HostTables& host_;
    std::uint64_t bytes_ = 0;
};

// ---- worlds.cpp
// Pixel format of a world: the host's record, else 16-bit for DEEP worlds and
// 8-bit otherwise (a foreign float world cannot be recognised).
PF_PixelFormat formatOf(const HostTables& h, const PF_EffectWorld* w);
// r clipped to the world's pixels {0, 0, width, height}.
PF_Rect clipTo(PF_Rect r, const PF_EffectWorld* w);

// ---- transfer_rect.cpp: utils->transfer_rect, also slot one of the world
// transform suite
PF_Err transferRect(PF_ProgPtr effect_ref, PF_Quality quality, PF_ModeFlags m_flags, PF_Field field,
                    const PF_Rect* src_rect, const PF_EffectWorld* src, const PF_CompositeMode* mode,
                    const PF_MaskWorld* mask, A_long dest_x, A_long dest_y, PF_EffectWorld* dst);

// ---- resample.cpp: utils->copy between rectangles of different sizes
// Resamples rectangle s of src into rectangle d of dst (both of format f).
PF_Err scaledCopy(HostTables& h, const PF_EffectWorld* src, PF_Rect s, PF_EffectWorld* dst, PF_Rect d,
                  PF_PixelFormat f);

// ---- module.cpp
// In-data every command starts from (time, size, callbacks), for a module's
// global data; an instance without a module passes null.
PF_InData baseInData(HostTables& host, PF_Handle globalData);

// ---- instance_callbacks.cpp: the C callbacks an instance hands its module.
// They find the instance through effect_ref.
PF_InteractCallbacks interactCallbacks();
// window_events.cpp: the conversion callbacks of `inst`'s custom-UI events.
PF_EventCallbacks eventCallbacks(EffectInstance* inst);
PF_PreRenderCallbacks preRenderCallbacks();
PF_SmartRenderCallbacks smartRenderCallbacks();

// ---- thread_pool.cpp: the host's persistent worker threads

// Runs body(first, last) over the row range [0, rows) in pieces on the host's
// workers when the work is large enough to pay for it (`bytes` in all),
// else on the calling thread. The body must not throw.
void forRowRanges(HostTables& host, long long rows, std::size_t bytes,
                  const std::function<void(long long first, long long last)>& body);

class ThreadPool {
public:
    using Task = std::function<void(long index, int thread)>;

    explicit ThreadPool(int threads);
    ~ThreadPool();  // lets the workers finish and joins them
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int size() const { return static_cast<int>(workers_.size()); }

    // Calls task(i, thread) for i = 0..n-1 on the workers (thread is the
    // worker's number, 0..size()-1) and returns when every call has returned.
    // The task must not throw. One job runs at a time; a second caller waits.
    // Called from one of this pool's workers, the calls run inline on that
    // worker, in index order, so nesting never deadlocks.
    void run(long n, const Task& task);

private:
    void work(int index);

    std::vector<std::thread> workers_;
    std::mutex runMutex_;  // one job at a time

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const Task* task_ = nullptr;
    long n_ = 0;
    std::atomic<long> next_{0};
    long finished_ = 0;
    int busy_ = 0;  // workers inside the current job
    unsigned long generation_ = 0;
    bool stop_ = false;
};

// ---- guard wrappers for the bodies of host functions called from modules:
// record the call, apply injected faults, and keep C++ exceptions from leaving.
namespace detail {

// For functions answering PF_Err / A_Err / SPErr. A fault answers its error.
template <class F>
PF_Err callErr(const char* name, std::vector<long long> args, std::string text, F&& body) {
    HostTables* h = HostTables::current();
    if (h == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    bool inject = false;
    try {
        PF_Err e = h->enter(name, std::move(args), std::move(text));
        if (e != PF_Err_NONE) return e;
        return body(*h);
    } catch (const HostTables::InjectedFault&) {
        inject = true;
    } catch (const std::bad_alloc&) {
        return PF_Err_OUT_OF_MEMORY;
    } catch (const OutOfMemoryError&) {
        return PF_Err_OUT_OF_MEMORY;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    if (inject) throw std::bad_alloc();  // deliberate: tests that modules catch it
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
}

// For functions answering a value; a fault or an exception answers `fallback`.
template <class R, class F>
R callValue(const char* name, R fallback, std::vector<long long> args, std::string text, F&& body) {
    HostTables* h = HostTables::current();
    if (h == nullptr) return fallback;
    bool inject = false;
    try {
        if (h->enter(name, std::move(args), std::move(text)) != PF_Err_NONE) return fallback;
        return body(*h);
    } catch (const HostTables::InjectedFault&) {
        inject = true;
    } catch (...) {
        return fallback;
    }
    if (inject) throw std::bad_alloc();
    return fallback;
}

inline long long ptrArg(const void* p) { return static_cast<long long>(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace detail

}  // namespace lumora::host
