// Wrappers for the bodies of host functions called from modules: record the
// call, apply injected faults, and keep C++ exceptions from leaving.
#pragma once

#include "lumora_host/host.h"

#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace lumora::host::detail {

// For functions answering PF_Err / A_Err / SPErr. A fault answers its error.
template <class F>
PF_Err callErr(const char* name, std::vector<long long> args, std::string text, F&& body) {
    Host* h = Host::current();
    if (h == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    bool inject = false;
    try {
        PF_Err e = h->enter(name, std::move(args), std::move(text));
        if (e != PF_Err_NONE) return e;
        return body(*h);
    } catch (const Host::InjectedFault&) {
        inject = true;
    } catch (const std::bad_alloc&) {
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
    Host* h = Host::current();
    if (h == nullptr) return fallback;
    bool inject = false;
    try {
        if (h->enter(name, std::move(args), std::move(text)) != PF_Err_NONE) return fallback;
        return body(*h);
    } catch (const Host::InjectedFault&) {
        inject = true;
    } catch (...) {
        return fallback;
    }
    if (inject) throw std::bad_alloc();
    return fallback;
}

inline long long ptrArg(const void* p) { return static_cast<long long>(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace lumora::host::detail
