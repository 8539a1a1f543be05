// Base of every pixel filter. A render builds one filter object, hands it to
// the host's iterate-generic call (see utility/iterate_generic.h), which calls
// filter(i, n) once per processor, and destroys it afterwards.
#pragma once

#include "AEGP_SuiteHandler.h"
#include "AE_Effect.h"
#include "lumora/world/bpc.h"

namespace Lumora::Filter {

class FilterBase {
public:
    FilterBase() = default;
    FilterBase(FilterBase const&) = delete;
    FilterBase& operator=(FilterBase const&) = delete;
    virtual ~FilterBase() = default;

    // Iteration i of n; answers a host error code (0 = success).
    virtual int filter(int i, int n) = 0;
};

// The render context every filter reads: none of it is owned and none of it
// changes while the bands run.
template <class P>
class FilterWithParameters : public FilterBase {
public:
    PF_InData* in_data = nullptr;
    AEGP_SuiteHandler* suites = nullptr;
    Bpc bpc = BPC_8;
    PF_LayerDef* input = nullptr;
    PF_LayerDef* output = nullptr;
    P* parameters = nullptr;

protected:
    FilterWithParameters() = default;
    FilterWithParameters(PF_InData* in, AEGP_SuiteHandler* s, Bpc depth, PF_LayerDef* inWorld,
                         PF_LayerDef* outWorld, P* params)
        : in_data(in), suites(s), bpc(depth), input(inWorld), output(outWorld), parameters(params) {}
};

}  // namespace Lumora::Filter
