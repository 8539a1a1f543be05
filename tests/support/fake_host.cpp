#include "support/fake_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace lumora::test {

namespace {
FakeHost* g_current = nullptr;
}

struct FakeHost::Handle {
    void* block;  // must stay first: a handle points at its master pointer
    std::vector<unsigned char> bytes;
    int locks = 0;
};

struct FakeHostCallbacks {
    static FakeHost& host() { return *g_current; }

    static PF_Err add_param(PF_ProgPtr, PF_ParamIndex index, PF_ParamDefPtr def) {
        FakeHost& h = host();
        h.added.push_back(*def);
        h.addIndices.push_back(index);
        if (h.failAddAt == static_cast<int>(h.added.size())) return h.failAddErr;
        return h.addResult;
    }
    static PF_Err checkout_param(PF_ProgPtr, PF_ParamIndex index, A_long time, A_long, A_u_long,
                                 PF_ParamDef* def) {
        FakeHost& h = host();
        h.checkouts.push_back(index);
        h.checkoutTimes.push_back(time);
        if (h.failCheckoutAt == static_cast<int>(h.checkouts.size())) return h.failCheckoutErr;
        auto it = h.values.find(index);
        if (it == h.values.end()) return PF_Err_INVALID_INDEX;
        *def = it->second;
        return PF_Err_NONE;
    }
    static PF_Err checkin_param(PF_ProgPtr, PF_ParamDef*) {
        ++host().checkins;
        return PF_Err_NONE;
    }
    static A_char* strcpy_(A_char* dst, const A_char* src) {
        std::size_t const n = strnlen(src, 255);
        std::memcpy(dst, src, n);
        dst[n] = '\0';
        return dst;
    }
    static int sprintf_(A_char* dst, const A_char* format, ...) {
        va_list args;
        va_start(args, format);
        int const n = std::vsnprintf(dst, 256, format, args);
        va_end(args);
        return n;
    }
    static PF_Handle new_handle(A_u_longlong size) {
        FakeHost& h = host();
        if (h.failNewHandle) return nullptr;
        auto rec = std::make_unique<FakeHost::Handle>();
        rec->bytes.assign(size, 0xCD);
        rec->block = rec->bytes.data();
        auto key = reinterpret_cast<PF_Handle>(&rec->block);
        h.handles_[key] = std::move(rec);
        return key;
    }
    static FakeHost::Handle* find(PF_Handle handle) {
        auto it = host().handles_.find(handle);
        return it == host().handles_.end() ? nullptr : it->second.get();
    }
    static void* lock(PF_Handle handle) {
        FakeHost::Handle* rec = find(handle);
        if (rec == nullptr) return nullptr;
        ++rec->locks;
        return rec->block;
    }
    static void unlock(PF_Handle handle) {
        if (FakeHost::Handle* rec = find(handle)) --rec->locks;
    }
    static void dispose(PF_Handle handle) { host().handles_.erase(handle); }
    static A_u_longlong size(PF_Handle handle) {
        FakeHost::Handle* rec = find(handle);
        return rec == nullptr ? 0 : rec->bytes.size();
    }
};

FakeHost::FakeHost() {
    g_current = this;
    in_data.inter.add_param = FakeHostCallbacks::add_param;
    in_data.inter.checkout_param = FakeHostCallbacks::checkout_param;
    in_data.inter.checkin_param = FakeHostCallbacks::checkin_param;
    utils.ansi.strcpy = FakeHostCallbacks::strcpy_;
    utils.ansi.sprintf = FakeHostCallbacks::sprintf_;
    utils.host_new_handle = FakeHostCallbacks::new_handle;
    utils.host_lock_handle = FakeHostCallbacks::lock;
    utils.host_unlock_handle = FakeHostCallbacks::unlock;
    utils.host_dispose_handle = FakeHostCallbacks::dispose;
    utils.host_get_handle_size = FakeHostCallbacks::size;
    in_data.utils = &utils;
    in_data.effect_ref = reinterpret_cast<PF_ProgPtr>(this);
    in_data.current_time = 7;
    in_data.time_step = 1;
    in_data.time_scale = 30;
}

FakeHost::~FakeHost() { g_current = nullptr; }

FakeHost* FakeHost::current() { return g_current; }

int FakeHost::liveHandles() const { return static_cast<int>(handles_.size()); }

int FakeHost::lockCount(PF_Handle h) const {
    auto it = handles_.find(h);
    return it == handles_.end() ? -1 : it->second->locks;
}

}  // namespace lumora::test
