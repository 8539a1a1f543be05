// "PF Iterate8 Suite" v1: iterate_generic on the host's worker pool.
#include "host_private.h"

#include <new>
#include <optional>
#include <vector>

namespace lumora::host {

using detail::callErr;

namespace {

// Bands per worker thread of a once-per-processor call. A filter's work is
// seldom spread evenly over its bands (a stretch region in a few rows, a turned
// world's empty corners), and workers take the next band as they finish, so
// smaller bands keep every worker busy to the end. One thread gets one band.
constexpr A_long kBandsPerThread = 4;

A_long oncePerProcessorCount(HostTables const* host) {
    A_long const threads = host ? host->threads() : 1;
    return threads > 1 ? threads * kBandsPerThread : 1;
}

PF_Err iterateGeneric(A_long iterations, void* refcon, PF_IterateGenericFunc fn) {
    HostTables* cur = HostTables::current();
    A_long n = iterations == PF_Iterations_ONCE_PER_PROCESSOR ? oncePerProcessorCount(cur) : iterations;
    return callErr("iterate_generic", {iterations, n}, {}, [&](HostTables& h) -> PF_Err {
        if (fn == nullptr || iterations < PF_Iterations_ONCE_PER_PROCESSOR) return PF_Err_BAD_CALLBACK_PARAM;
        if (n <= 0) return PF_Err_NONE;
        std::vector<PF_Err> errs(static_cast<std::size_t>(n), PF_Err_NONE);
        // Memory the host refused a band that failed (a handle block on a
        // worker thread), told to the thread that called, as if it had asked
        // itself: the lowest such band's.
        std::vector<std::optional<MemoryRefusal>> refusals(static_cast<std::size_t>(n));
        ThreadPool::Task band = [&](long i, int thread) {
            std::uint64_t const before = h.refusalCount();
            PF_Err e;
            try {
                e = fn(refcon, thread, static_cast<A_long>(i), n);
            } catch (const std::bad_alloc&) {
                e = PF_Err_OUT_OF_MEMORY;
            } catch (...) {
                e = PF_Err_INTERNAL_STRUCT_DAMAGED;
            }
            errs[static_cast<std::size_t>(i)] = e;
            if (e != PF_Err_NONE && h.refusalCount() != before)
                refusals[static_cast<std::size_t>(i)] = h.lastRefusal();
        };
        h.pool().run(n, band);
        for (const std::optional<MemoryRefusal>& r : refusals) {
            if (r) {
                h.recordRefusal(*r);  // the lowest band refused
                break;
            }
        }
        for (PF_Err e : errs) {
            if (e != PF_Err_NONE) return e;  // the lowest band index wins
        }
        return PF_Err_NONE;
    });
}

const PF_Iterate8Suite1 kIterate8Suite1 = {iterateGeneric};

}  // namespace

void installIterateSuite(HostTables& host) {
    host.registerSuite(kPFIterate8Suite, kPFIterate8SuiteVersion1, &kIterate8Suite1);
}

}  // namespace lumora::host
