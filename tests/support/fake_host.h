// A small recording host for tests of framework functions that add and read
// parameters through the PF_InData callbacks: it keeps every definition
// add_param receives, whole, and answers checkout_param from a table of
// definitions. Our host (support/host_fixture.h) takes parameters only during
// a module's parameter setup, answers checkouts with the values of the
// parameters it holds, and logs an add's index, kind, id and name but not the
// definition; handles, text and everything else tests take from it. Calls
// are made to fail with our host's fault rules, by the names it uses.
#pragma once

#include "AE_Effect.h"
#include "lumora_host/probes.h"

#include <map>
#include <vector>

namespace lumora::test {

class FakeHost {
public:
    FakeHost();
    ~FakeHost();
    FakeHost(FakeHost const&) = delete;
    FakeHost& operator=(FakeHost const&) = delete;

    // In-data with add_param, checkout_param and checkin_param, and
    // utilities with strcpy alone (for parameter names).
    PF_InData in_data{};
    PF_UtilCallbacks utils{};

    // add_param: every definition received, with the index it was added at.
    std::vector<PF_ParamDef> added;
    std::vector<PF_ParamIndex> addIndices;

    // checkout_param answers from `values` (index -> definition); a missing
    // index is PF_Err_INVALID_INDEX. Every call is recorded, a failing one too.
    std::map<PF_ParamIndex, PF_ParamDef> values;
    std::vector<PF_ParamIndex> checkouts;
    std::vector<A_long> checkoutTimes;
    int checkins = 0;

    // Rules for "add_param" and "checkout_param".
    host::Faults faults;
};

}  // namespace lumora::test
