/*
 * Implements the recording host's callbacks as free functions that reach the live FakeHost through
 * a file-scope pointer, which the constructor sets and the destructor clears. Each add or checkout
 * is recorded before the fault rules are consulted, so a failing call still shows in the logs.
 */
#include "support/fake_host.h"

#include <cstring>
#include <new>

namespace lumora::test {

namespace {

// Only one host is current: constructing another points every callback at it.
FakeHost* g_current = nullptr;

// A Throw rule raises std::bad_alloc, a Fail rule returns its error, and anything else succeeds.
PF_Err answer(char const* name) {
    host::Faults::Outcome const o = g_current->faults.hit(name);
    if (o.action == host::Faults::Action::Throw) throw std::bad_alloc();
    return o.action == host::Faults::Action::Fail ? o.err : PF_Err_NONE;
}

PF_Err addParam(PF_ProgPtr, PF_ParamIndex index, PF_ParamDefPtr def) {
    FakeHost& h = *g_current;
    h.added.push_back(*def);
    h.addIndices.push_back(index);
    return answer("add_param");
}

PF_Err checkoutParam(PF_ProgPtr, PF_ParamIndex index, A_long time, A_long, A_u_long, PF_ParamDef* def) {
    FakeHost& h = *g_current;
    h.checkouts.push_back(index);
    h.checkoutTimes.push_back(time);
    if (PF_Err err = answer("checkout_param")) return err;
    auto it = h.values.find(index);
    if (it == h.values.end()) return PF_Err_INVALID_INDEX;
    *def = it->second;
    return PF_Err_NONE;
}

PF_Err checkinParam(PF_ProgPtr, PF_ParamDef*) {
    ++g_current->checkins;
    return PF_Err_NONE;
}

A_char* copyText(A_char* dst, const A_char* src) {
    // Copies at most 255 characters and always terminates, so dst needs 256 bytes.
    std::size_t const n = strnlen(src, 255);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
    return dst;
}

}  // namespace

FakeHost::FakeHost() {
    g_current = this;
    in_data.inter.add_param = addParam;
    in_data.inter.checkout_param = checkoutParam;
    in_data.inter.checkin_param = checkinParam;
    utils.ansi.strcpy = copyText;
    in_data.utils = &utils;
    in_data.effect_ref = reinterpret_cast<PF_ProgPtr>(this);
    in_data.current_time = 7;
    in_data.time_step = 1;
    in_data.time_scale = 30;
}

FakeHost::~FakeHost() { g_current = nullptr; }

}  // namespace lumora::test
