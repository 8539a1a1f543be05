// "AEGP Memory Suite": memory handles, kept in the host's handle table (so
// they are counted and checked like every handle), and the memory handles
// the host itself hands out with a result in them.
#include "host_private.h"

#include <cstring>

namespace lumora::host {

using detail::callErr;
using detail::ptrArg;

namespace {

// The cast changes only the type: the pointer is the HandleRecord address that newHandle returned.
PF_Handle handleOf(AEGP_MemHandle h) { return reinterpret_cast<PF_Handle>(h); }

A_Err newMemHandle(AEGP_PluginID id, const A_char* what, AEGP_MemSize size, AEGP_MemFlag flags,
                   AEGP_MemHandle* out) {
    return callErr("AEGP_NewMemHandle", {id, static_cast<long long>(size), flags}, what ? what : "",
                   [&](HostTables& h) -> PF_Err {
                       // *out is set to null first, so every failure below leaves it null.
                       if (out == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
                       *out = nullptr;
                       // Null here covers the size cap, a budget refusal and a failed allocation
                       // alike.
                       PF_Handle handle = h.newHandle(size);
                       if (handle == nullptr) return PF_Err_OUT_OF_MEMORY;
                       // *handle is the block. Without CLEAR, the bytes keep newHandle's
                       // kUninitialised fill.
                       if (flags & AEGP_MemFlag_CLEAR) std::memset(*handle, 0, size);
                       *out = reinterpret_cast<AEGP_MemHandle>(handle);
                       return PF_Err_NONE;
                   });
}

A_Err freeMemHandle(AEGP_MemHandle mem) {
    return callErr("AEGP_FreeMemHandle", {ptrArg(mem)}, {}, [&](HostTables& h) -> PF_Err {
        // isLiveHandle is checked first, so an unknown handle is refused with an error and not
        // logged in unknownHandles_, as disposeHandle would log it.
        if (mem == nullptr || !h.isLiveHandle(handleOf(mem))) return PF_Err_BAD_CALLBACK_PARAM;
        h.disposeHandle(handleOf(mem));  // locked or not
        return PF_Err_NONE;
    });
}

A_Err lockMemHandle(AEGP_MemHandle mem, void** ptr) {
    return callErr("AEGP_LockMemHandle", {ptrArg(mem)}, {}, [&](HostTables& h) -> PF_Err {
        if (ptr == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *ptr = nullptr;
        if (mem == nullptr || !h.isLiveHandle(handleOf(mem))) return PF_Err_BAD_CALLBACK_PARAM;
        *ptr = h.lockHandle(handleOf(mem));
        return PF_Err_NONE;
    });
}

A_Err unlockMemHandle(AEGP_MemHandle mem) {
    return callErr("AEGP_UnlockMemHandle", {ptrArg(mem)}, {}, [&](HostTables& h) -> PF_Err {
        // Unlocking a handle with no locks still succeeds.
        if (mem == nullptr || !h.isLiveHandle(handleOf(mem))) return PF_Err_BAD_CALLBACK_PARAM;
        h.unlockHandle(handleOf(mem));
        return PF_Err_NONE;
    });
}

A_Err getMemHandleSize(AEGP_MemHandle mem, AEGP_MemSize* size) {
    return callErr("AEGP_GetMemHandleSize", {ptrArg(mem)}, {}, [&](HostTables& h) -> PF_Err {
        if (size == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *size = 0;
        // *size stays 0 for a null or unknown handle.
        if (mem == nullptr || !h.isLiveHandle(handleOf(mem))) return PF_Err_BAD_CALLBACK_PARAM;
        *size = h.handleSize(handleOf(mem));
        return PF_Err_NONE;
    });
}

const AEGP_MemorySuite1 kMemorySuite1 = {newMemHandle, freeMemHandle, lockMemHandle, unlockMemHandle,
                                         getMemHandleSize};

}  // namespace

// Copies `size` bytes into a new handle, or gives null when newHandle refuses. With size 0,
// nothing is read from bytes.
AEGP_MemHandle newMemHandleWith(HostTables& h, const void* bytes, std::size_t size) {
    PF_Handle handle = h.newHandle(size);
    if (handle == nullptr) return nullptr;
    if (size != 0) std::memcpy(*handle, bytes, size);
    return reinterpret_cast<AEGP_MemHandle>(handle);
}

// kMemorySuite1 is a namespace-scope constant, so the registered pointer stays valid for the life
// of the program.
void installMemorySuite(HostTables& host) {
    host.registerSuite(kAEGPMemorySuite, kAEGPMemorySuiteVersion1, &kMemorySuite1);
}

}  // namespace lumora::host
