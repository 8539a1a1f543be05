// The memory handle table: host records behind PF_Handle, and the C functions the
// in-data utility callbacks and the handle suite share.
#include "host_private.h"

#include <cstdlib>
#include <cstring>

namespace lumora::host {

using detail::callErr;
using detail::callValue;
using detail::ptrArg;

namespace {
// Sizes above 2^40 bytes are refused before the budget is asked: newHandle gives null and
// resizeHandle gives PF_Err_OUT_OF_MEMORY.
constexpr std::size_t kMaxHandleSize = std::size_t{1} << 40;
}  // namespace

PF_Handle HostTables::newHandle(std::size_t size) {
    if (size > kMaxHandleSize) return nullptr;
    // The bytes are taken from the budget here. Every return below, including the failed malloc
    // and new, passes through settle's scope after settle.add.
    if (!admitMemory(size, MemoryRefusal::Kind::Block)) return nullptr;
    SettleOnExit settle(*this);
    settle.add(size);
    // A zero-size handle still gets a one-byte block, so its block pointer is never null. The fill
    // marks bytes not yet written with kUninitialised.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    std::memset(block, kUninitialised, size == 0 ? 1 : size);
    auto* rec = new (std::nothrow) HandleRecord{block, size, 0};
    if (rec == nullptr) {
        std::free(block);
        return nullptr;
    }
    std::lock_guard lock(handleMutex_);
    handles_.insert(rec);
    liveHandleBytes_ += size;
    // The PF_Handle is the record's address, and the memory suite reads the block as *handle, so
    // block must stay the record's first field.
    return reinterpret_cast<PF_Handle>(rec);
}

void* HostTables::lockHandle(PF_Handle h) {
    std::lock_guard lock(handleMutex_);
    auto* rec = reinterpret_cast<HandleRecord*>(h);
    // A handle not in the table, null included, is logged in unknownHandles_ and never
    // dereferenced.
    if (!handles_.count(rec)) {
        unknownHandles_.push_back(h);
        return nullptr;
    }
    // The count only stops resizeHandle. Every lock gives the same block pointer.
    ++rec->locks;
    return rec->block;
}

void HostTables::unlockHandle(PF_Handle h) {
    std::lock_guard lock(handleMutex_);
    auto* rec = reinterpret_cast<HandleRecord*>(h);
    if (!handles_.count(rec)) {
        unknownHandles_.push_back(h);
        return;
    }
    if (rec->locks > 0) --rec->locks;
}

void HostTables::disposeHandle(PF_Handle h) {
    std::lock_guard lock(handleMutex_);
    auto* rec = reinterpret_cast<HandleRecord*>(h);
    // Null is checked before the lookup, so unlike lock, unlock and size, disposing null is not
    // logged as unknown. A live block is freed whatever its lock count.
    if (h == nullptr) return;  // disposing null is a no-op
    if (!handles_.erase(rec)) {
        unknownHandles_.push_back(h);
        return;
    }
    // Only liveHandleBytes_ changes here, which lowers heldBytes(). The budget itself is not told.
    liveHandleBytes_ -= rec->size;
    std::free(rec->block);
    delete rec;
}

// An unknown handle gives 0, the same as an empty one; isLiveHandle() tells the two apart.
std::size_t HostTables::handleSize(PF_Handle h) {
    std::lock_guard lock(handleMutex_);
    auto* rec = reinterpret_cast<HandleRecord*>(h);
    if (!handles_.count(rec)) {
        unknownHandles_.push_back(h);
        return 0;
    }
    return rec->size;
}

PF_Err HostTables::resizeHandle(std::size_t size, PF_Handle* hp) {
    if (hp == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    std::lock_guard lock(handleMutex_);
    auto* rec = reinterpret_cast<HandleRecord*>(*hp);
    if (!handles_.count(rec)) {
        unknownHandles_.push_back(*hp);
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (rec->locks > 0) return PF_Err_BAD_CALLBACK_PARAM;  // a locked block must not move
    if (size > kMaxHandleSize) return PF_Err_OUT_OF_MEMORY;
    SettleOnExit settle(*this);
    // Only growth is asked of the budget, and only the difference: going from 100 to 250 bytes
    // asks for 150. Shrinking is never refused.
    if (size > rec->size) {
        if (!admitMemory(size - rec->size, MemoryRefusal::Kind::Block)) return PF_Err_OUT_OF_MEMORY;
        settle.add(size - rec->size);
    }
    void* block = std::realloc(rec->block, size == 0 ? 1 : size);
    // A failed realloc leaves the old block and the record as they were, so the handle stays valid
    // at its old size.
    if (block == nullptr) return PF_Err_OUT_OF_MEMORY;
    if (size > rec->size)
        std::memset(static_cast<char*>(block) + rec->size, kUninitialised, size - rec->size);
    rec->block = block;
    // Moves the live total by the new size less the old one. The old size must be read before
    // rec->size is overwritten below.
    liveHandleBytes_ += size;
    liveHandleBytes_ -= rec->size;
    rec->size = size;
    return PF_Err_NONE;
}

bool HostTables::isLiveHandle(PF_Handle h) const {
    std::lock_guard lock(handleMutex_);
    return handles_.count(reinterpret_cast<HandleRecord*>(h)) != 0;
}

int HostTables::lockCount(PF_Handle h) const {
    std::lock_guard lock(handleMutex_);
    auto* rec = reinterpret_cast<HandleRecord*>(h);
    return handles_.count(rec) ? rec->locks : -1;
}

long HostTables::liveHandles() const {
    std::lock_guard lock(handleMutex_);
    return static_cast<long>(handles_.size());
}

std::vector<const void*> HostTables::unknownHandles() const {
    std::lock_guard lock(handleMutex_);
    return unknownHandles_;
}

// Gives the bytes from p to the end of the block that holds it: p ten bytes into a 64-byte block
// gives 54. A zero-size handle never matches.
std::size_t HostTables::bytesLeftInHandleBlock(const void* p) const {
    std::lock_guard lock(handleMutex_);
    auto a = reinterpret_cast<std::uintptr_t>(p);
    for (const HandleRecord* r : handles_) {
        auto b = reinterpret_cast<std::uintptr_t>(r->block);
        if (a >= b && a < b + r->size) return r->size - (a - b);
    }
    return 0;
}

// Frees every block whatever its lock count, without telling the budget. Any handle used after
// this is unknown to the table.
void HostTables::releaseHandles() {
    std::lock_guard lock(handleMutex_);
    for (HandleRecord* r : handles_) {
        std::free(r->block);
        delete r;
    }
    handles_.clear();
    liveHandleBytes_ = 0;
}

// ---- C functions of the table

PF_Handle hostNewHandle(A_u_longlong size) {
    return callValue<PF_Handle>("host_new_handle", nullptr, {static_cast<long long>(size)}, {},
                                [&](HostTables& h) { return h.newHandle(static_cast<std::size_t>(size)); });
}

void* hostLockHandle(PF_Handle hd) {
    return callValue<void*>("host_lock_handle", nullptr, {ptrArg(hd)}, {},
                            [&](HostTables& h) { return h.lockHandle(hd); });
}

void hostUnlockHandle(PF_Handle hd) {
    // Unlock and dispose give nothing back, so callValue is given an int result of 0, which is
    // dropped.
    callValue<int>("host_unlock_handle", 0, {ptrArg(hd)}, {}, [&](HostTables& h) {
        h.unlockHandle(hd);
        return 0;
    });
}

void hostDisposeHandle(PF_Handle hd) {
    callValue<int>("host_dispose_handle", 0, {ptrArg(hd)}, {}, [&](HostTables& h) {
        h.disposeHandle(hd);
        return 0;
    });
}

A_u_longlong hostGetHandleSize(PF_Handle hd) {
    return callValue<A_u_longlong>("host_get_handle_size", 0, {ptrArg(hd)}, {}, [&](HostTables& h) {
        return static_cast<A_u_longlong>(h.handleSize(hd));
    });
}

PF_Err hostResizeHandle(A_u_longlong size, PF_Handle* hp) {
    // The argument list reads *hp only when hp is non-null; resizeHandle rejects a null hp itself.
    return callErr("host_resize_handle", {static_cast<long long>(size), ptrArg(hp ? *hp : nullptr)}, {},
                   [&](HostTables& h) { return h.resizeHandle(static_cast<std::size_t>(size), hp); });
}

}  // namespace lumora::host
