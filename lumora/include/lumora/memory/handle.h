// Scoped use of host handles through the in-data utility callbacks.
#pragma once

#include "AE_Effect.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>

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

// n value-initialised values of T for one scope, in a block of the host's
// memory: scratch that grows with the image, and with the threads that each
// take one, is counted by the host with the rest of the render's memory and
// refused where the machine has not got it. Throws std::bad_alloc when the
// host refuses it. Without the host's callbacks (null `utils`) the block
// comes from the C++ heap.
template <class T>
class HostArray {
    static_assert(std::is_trivially_destructible_v<T>, "the block is given back without destructors");

public:
    HostArray(PF_UtilCallbacks* utils, std::size_t n) : size_(n) {
        if (n == 0) return;
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        if (utils == nullptr) {
            heap_ = std::make_unique<T[]>(n);
            data_ = heap_.get();
            return;
        }
        owner_.emplace(utils, utils->host_new_handle(n * sizeof(T)));
        if (owner_->get() == nullptr) throw std::bad_alloc();
        lock_.emplace(utils, owner_->get());
        if (lock_->block() == nullptr) throw std::bad_alloc();
        data_ = static_cast<T*>(lock_->block());
        for (std::size_t i = 0; i < n; ++i) ::new (static_cast<void*>(data_ + i)) T{};
    }
    HostArray(HostArray const&) = delete;
    HostArray& operator=(HostArray const&) = delete;

    T* data() const { return data_; }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) const { return data_[i]; }

private:
    std::size_t size_;
    T* data_ = nullptr;
    std::unique_ptr<T[]> heap_;
    // Unlocked before it is disposed.
    std::optional<HandleOwner> owner_;
    std::optional<HandleLock> lock_;
};

}  // namespace Lumora
