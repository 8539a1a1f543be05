// The callback handed to the host's iterate-generic call ("PF Iterate8 Suite"
// v1, iterate_generic(PF_Iterations_ONCE_PER_PROCESSOR, &refcon,
// iterate_generic_func<T>)): it runs filter(i, n) of the filter the refcon
// names. Nothing thrown may leave it, since the host calls it from C.
#pragma once

#include "AEGP_SuiteHandler.h"
#include "AE_Effect.h"
#include "AE_EffectSuites.h"

#include <new>

namespace Lumora {

template <class T>
struct IterateRefcon {
    PF_InData* in_data = nullptr;
    T* filter = nullptr;
};

// Answers filter(i, n) of refcon's filter; the thread index is not used. An
// exception becomes a host error: std::bad_alloc 4 (out of memory), a thrown
// int that int, anything else 512 (internal structure damaged). A refcon
// without a filter answers 516.
template <class T>
PF_Err iterate_generic_func(void* refcon, A_long thread, A_long i, A_long n) noexcept {
    (void)thread;
    try {
        auto const* r = static_cast<IterateRefcon<T> const*>(refcon);
        if (r == nullptr || r->filter == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        return r->filter->filter(i, n);
    } catch (std::bad_alloc const&) {
        return PF_Err_OUT_OF_MEMORY;
    } catch (int err) {
        return err;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

// Runs `filter` once per processor through the host's iterate-generic call
// and answers the call's result.
template <class T>
PF_Err iterate(PF_InData* in_data, AEGP_SuiteHandler& suites, T& filter) {
    IterateRefcon<T> refcon{in_data, &filter};
    return suites.Iterate8Suite1()->iterate_generic(PF_Iterations_ONCE_PER_PROCESSOR, &refcon,
                                                    iterate_generic_func<T>);
}

}  // namespace Lumora
