// Lazy suite fetching for one command: each suite is acquired from the basic
// suite the first time it is asked for and released when the handler goes
// away. A suite the host does not offer throws the host error code
// PF_Err_BAD_CALLBACK_PARAM (516) as an int.
#ifndef LUMORA_SDK_UTIL_AEGP_SUITE_HANDLER_H
#define LUMORA_SDK_UTIL_AEGP_SUITE_HANDLER_H

#include "AE_Effect.h"
#include "AE_EffectSuites.h"
#include "AE_EffectUI.h"
#include "AE_GeneralPlug.h"
#include "SPBasic.h"

#include <cstdint>

class AEGP_SuiteHandler {
public:
    explicit AEGP_SuiteHandler(const SPBasicSuite* pica_basicP);
    ~AEGP_SuiteHandler();
    AEGP_SuiteHandler(AEGP_SuiteHandler const&) = delete;
    AEGP_SuiteHandler& operator=(AEGP_SuiteHandler const&) = delete;

    const SPBasicSuite* Pica() const { return pica_; }

    PF_HandleSuite2* HandleSuite2() const;
    PF_WorldSuite1* WorldSuite1() const;
    PF_WorldSuite2* WorldSuite2() const;
    PF_Iterate8Suite1* Iterate8Suite1() const;
    PF_Sampling8Suite1* Sampling8Suite1() const;
    PF_Sampling16Suite1* Sampling16Suite1() const;
    PF_SamplingFloatSuite1* SamplingFloatSuite1() const;
    PF_WorldTransformSuite1* WorldTransformSuite1() const;
    AEGP_UtilitySuite7* UtilitySuite7() const;
    AEGP_UtilitySuite11* UtilitySuite11() const;
    AEGP_PFInterfaceSuite1* PFInterfaceSuite1() const;
    AEGP_LayerSuite13* LayerSuite13() const;
    PF_ParamUtilsSuite2* ParamUtilsSuite2() const;
    AEGP_StreamSuite9* StreamSuite9() const;
    AEGP_DynamicStreamSuite5* DynamicStreamSuite5() const;
    AEGP_EffectSuite2* EffectSuite2() const;
    AEGP_EffectSuite3* EffectSuite3() const;
    AEGP_MemorySuite1* MemorySuite1() const;
    PF_EffectCustomUISuite1* EffectCustomUISuite1() const;
    PF_EffectCustomUIOverlayThemeSuite1* EffectCustomUIOverlayThemeSuite1() const;

    // Thrown (as an int) when a suite cannot be acquired.
    static constexpr int MissingSuiteError = PF_Err_BAD_CALLBACK_PARAM;

private:
    enum Slot {
        kHandle2,
        kWorld1,
        kWorld2,
        kIterate8_1,
        kSampling8_1,
        kSampling16_1,
        kSamplingFloat_1,
        kWorldTransform1,
        kUtility7,
        kUtility11,
        kPFInterface1,
        kLayer13,
        kParamUtils2,
        kStream9,
        kDynamicStream5,
        kEffect2,
        kEffect3,
        kMemory1,
        kEffectCustomUI1,
        kEffectCustomUIOverlayTheme1,
        kSlotCount
    };
    void* fetch(Slot slot) const;

    const SPBasicSuite* pica_;
    mutable void const* suites_[kSlotCount] = {};
};

#endif
