// A small recording host for unit tests of framework functions that talk to
// the host through PF_InData callbacks alone. Effect modules are tested
// through the real host (lumora_host) instead.
#pragma once

#include "AE_Effect.h"

#include <map>
#include <memory>
#include <vector>

namespace lumora::test {

class FakeHost {
public:
    FakeHost();
    ~FakeHost();
    FakeHost(FakeHost const&) = delete;
    FakeHost& operator=(FakeHost const&) = delete;

    PF_InData in_data{};
    PF_UtilCallbacks utils{};

    // add_param: every definition received, with the index it was added at.
    std::vector<PF_ParamDef> added;
    std::vector<PF_ParamIndex> addIndices;
    PF_Err addResult = PF_Err_NONE;
    // failAddAt (1-based call number) makes that one add answer failAddErr.
    int failAddAt = 0;
    PF_Err failAddErr = PF_Err_INTERNAL_STRUCT_DAMAGED;

    // checkout_param answers from `values` (index -> definition); a missing
    // index is PF_Err_INVALID_INDEX. failCheckoutAt (1-based call number)
    // makes that call fail with failCheckoutErr.
    std::map<PF_ParamIndex, PF_ParamDef> values;
    std::vector<PF_ParamIndex> checkouts;
    std::vector<A_long> checkoutTimes;
    int checkins = 0;
    int failCheckoutAt = 0;
    PF_Err failCheckoutErr = PF_Err_INTERNAL_STRUCT_DAMAGED;

    // Handles: failNewHandle makes host_new_handle answer null.
    bool failNewHandle = false;
    int liveHandles() const;
    int lockCount(PF_Handle h) const;

    static FakeHost* current();

private:
    struct Handle;
    std::map<PF_Handle, std::unique_ptr<Handle>> handles_;
    friend struct FakeHostCallbacks;
};

}  // namespace lumora::test
