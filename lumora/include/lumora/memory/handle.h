// Scoped use of host handles through the in-data utility callbacks.
#pragma once

#include "AE_Effect.h"

namespace Lumora {

// Keeps a handle locked for one scope; block() is null when the handle is
// null or cannot be locked (and nothing is unlocked then).
class HandleLock {
public:
    HandleLock(PF_UtilCallbacks* utils, PF_Handle h) : utils_(utils), h_(h) {
        block_ = h != nullptr ? utils->host_lock_handle(h) : nullptr;
    }
    ~HandleLock() {
        if (block_ != nullptr) utils_->host_unlock_handle(h_);
    }
    HandleLock(HandleLock const&) = delete;
    HandleLock& operator=(HandleLock const&) = delete;

    void* block() const { return block_; }

private:
    PF_UtilCallbacks* utils_;
    PF_Handle h_;
    void* block_;
};

// Disposes a handle at the end of a scope (a null handle is left alone).
class HandleOwner {
public:
    HandleOwner(PF_UtilCallbacks* utils, PF_Handle h) : utils_(utils), h_(h) {}
    ~HandleOwner() {
        if (h_ != nullptr) utils_->host_dispose_handle(h_);
    }
    HandleOwner(HandleOwner const&) = delete;
    HandleOwner& operator=(HandleOwner const&) = delete;

    PF_Handle get() const { return h_; }

private:
    PF_UtilCallbacks* utils_;
    PF_Handle h_;
};

}  // namespace Lumora
